#pragma once

#include <memory>

#include "engine/index/index_format.h"
#include "engine/index/mdx_layout.h"

// dBase IV and VII MDX files: a 2048-byte file header with the tag directory, a 1024-byte
// header block per tag, nodes of fixed-size entries, numeric keys as 12-byte decimals.
class TMdxFormat final : public TIndexFormat {
 public:
  const TIndexGeometry& Geometry() const override { return kMdxGeometry; }
  bool HoldsTags() const override { return true; }

  void Open(TIndexFile& File, bool Created) const override;
  void ReloadTagHeaders(TIndexFile& File) const override;
  void WriteTagHeader(TIndexFile& File, TIndexTagSlot& Slot) const override;
  std::string TagTableProblem(TIndexFile& File) const override;
  std::int32_t TagCapacity(const TIndexFile& File) const override;
  char TagKeyType(TIndexFile& File, TIndexTagSlot& Slot) const override;
  std::int32_t AddTag(TIndexFile& File, const std::string& Name, bool Expression, char KeyType) const override;
  void RemoveTagEntry(TIndexFile& File, std::int32_t Slot) const override;
  std::string RenameTagEntry(TIndexFile& File, std::int32_t Slot, const std::string& NewName) const override;
  void StoreBaseName(TIndexFile& File, const std::string& NewFileName) const override;
  void StartRebuild(TIndexFile& File) const override;
  void EndRebuild(TIndexFile& File) const override { (void)File; }
  void PlaceRewrittenTag(TIndexFile& File, TPagedFile& Target, std::int32_t Slot, std::int32_t HeaderPage,
                         const std::uint8_t* Header) const override;
  void FinishRewrite(TPagedFile& Target, std::int32_t NextPage) const override;

  std::int32_t NextFreePage(const TIndexFile& File) const override;
  void PageHandedOut(TIndexFile& File, std::int32_t Page) const override;
  void StoreLaidOutEnd(TIndexFile& File, std::int32_t NextPage) const override;

  std::int32_t ChangeStampSize() const override { return mdx_header::kChangeStampSize; }
  void CountChange(std::uint8_t* FileHeader) const override;

  std::int32_t NumericKeyLen() const override;
  char NumericKeyType() const override { return 'N'; }

 private:
  static void CreateSkeleton(TIndexFile& File);
  static void CheckCollation(TIndexFile& File);
  static void LoadTags(TIndexFile& File);
  // Some writers link the tag entries into a binary tree by name (the forward bytes lead to the
  // smaller and the greater name, the backward byte to the parent, slots counted from 1); a file
  // that holds one gets it linked anew whenever its tags change, lest its writer miss a tag.
  static void RelinkTagTree(TIndexFile& File);
  static void StampUpdateDate(TIndexFile& File);
  static std::uint8_t* TagEntry(TIndexFile& File, std::int32_t Slot);
  static std::unique_ptr<TIndexTag> TagAccessor(TIndexFile& File, std::int32_t Slot);
};
