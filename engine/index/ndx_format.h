#pragma once

#include "engine/index/index_format.h"

// NDX files: one order, its tag header the 512-byte file header, nodes of fixed-size entries,
// numeric keys as doubles. Both header forms are read: the key type letter at byte 9 (Xbase64
// and ours) and dBase III's word at bytes 16-17.
class TNdxFormat final : public TIndexFormat {
 public:
  const TIndexGeometry& Geometry() const override { return kNdxGeometry; }
  bool HoldsTags() const override { return false; }

  void Open(TIndexFile& File, bool Created) const override;
  void ReloadTagHeaders(TIndexFile& File) const override;
  void WriteTagHeader(TIndexFile& File, TIndexTagSlot& Slot) const override;
  std::int32_t TagCapacity(const TIndexFile& File) const override { (void)File; return 1; }
  char TagKeyType(TIndexFile& File, TIndexTagSlot& Slot) const override;
  std::int32_t AddTag(TIndexFile& File, const std::string& Name, bool Expression, char KeyType) const override;
  void RemoveTagEntry(TIndexFile& File, std::int32_t Slot) const override { (void)File, (void)Slot; }
  std::string RenameTagEntry(TIndexFile& File, std::int32_t Slot, const std::string& NewName) const override;
  void StoreBaseName(TIndexFile& File, const std::string& NewFileName) const override { (void)File, (void)NewFileName; }
  void StartRebuild(TIndexFile& File) const override { (void)File; }
  void EndRebuild(TIndexFile& File) const override;
  void PlaceRewrittenTag(TIndexFile& File, TPagedFile& Target, std::int32_t Slot, std::int32_t HeaderPage,
                         const std::uint8_t* Header) const override;
  void FinishRewrite(TPagedFile& Target, std::int32_t NextPage) const override { (void)Target, (void)NextPage; }

  std::int32_t NextFreePage(const TIndexFile& File) const override;
  void PageHandedOut(TIndexFile& File, std::int32_t Page) const override;
  void StoreLaidOutEnd(TIndexFile& File, std::int32_t NextPage) const override;

  // The whole header: the root and the next free page change with the tree.
  std::int32_t ChangeStampSize() const override { return kNdxGeometry.HeaderSize; }
  void CountChange(std::uint8_t* FileHeader) const override;
  void BeforeChangeWritten(TIndexFile& File) const override;

  std::int32_t NumericKeyLen() const override;
  // Readers that take byte 9 as the key type know double keys as "F".
  char NumericKeyType() const override { return 'F'; }
};
