#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/index/cdx_layout.h"
#include "engine/index/index_format.h"
#include "engine/index/index_key.h"
#include "engine/table/paged_file.h"

// FoxPro compound index (CDX) files: a tag directory that is itself a compact tree of tag names,
// a 1024-byte header per tag (key and FOR expressions in its pool), compact leaves and interior
// nodes of 512 bytes, order-preserving key bytes compared as unsigned bytes (the machine
// sequence). Nodes are decoded into the fixed-entry layout the shared tree code works on and
// encoded back when written; a tag header is held in the shared form beside its stored bytes.
class TCdxFormat final : public TIndexFormat {
 public:
  const TIndexGeometry& Geometry() const override;
  bool HoldsTags() const override { return true; }
  bool HoldsConditions() const override { return true; }
  std::int32_t MaxKeyLen() const override { return kLongestKeyLen; }
  std::uint64_t ForeignLockBase() const override { return kFoxProLockBase; }
  const char* KeyTooLongMessage() const override { return kMsgCdxKeyTooLong; }

  void Open(TIndexFile& File, bool Created) const override;
  void ReloadTagHeaders(TIndexFile& File) const override;
  void WriteTagHeader(TIndexFile& File, TIndexTagSlot& Slot) const override;
  std::int32_t TagCapacity(const TIndexFile& File) const override;
  char TagKeyType(TIndexFile& File, TIndexTagSlot& Slot) const override;
  std::string KeyLayoutProblem(char KeyType, std::int32_t KeyLen) const override;
  std::int32_t AddTag(TIndexFile& File, const std::string& Name, bool Expression, char KeyType) const override;
  void RemoveTagEntry(TIndexFile& File, std::int32_t Slot) const override;
  std::string RenameTagEntry(TIndexFile& File, std::int32_t Slot, const std::string& NewName) const override;
  void StoreBaseName(TIndexFile& File, const std::string& NewFileName) const override;
  void StartRebuild(TIndexFile& File) const override;
  void EndRebuild(TIndexFile& File) const override;
  void NewTagFilled(TIndexFile& File, TIndexTagSlot& Slot) const override;

  std::int32_t NextFreePage(const TIndexFile& File) const override;
  void PageHandedOut(TIndexFile& File, std::int32_t Page) const override;
  void StoreLaidOutEnd(TIndexFile& File, std::int32_t NextPage) const override;
  std::int32_t TakeListedPage(TIndexFile& File) const override;
  void PageFreed(TIndexFile& File, std::int32_t PageNo) const override;

  std::int32_t ChangeStampSize() const override { return cdx_header::kChangeCounter + 4; }
  void CountChange(std::uint8_t* FileHeader) const override;

  bool NodesInPlace() const override { return false; }
  TIndexGeometry NodeGeometry(std::int32_t KeyLen) const override { return CdxNodeGeometry(KeyLen); }
  void DecodeNode(TIndexFile& File, const TIndexTagSlot& Slot, const std::uint8_t* Block, std::uint8_t* Node,
                  TLeafCounts* Counts) const override;
  void EncodeNode(TIndexFile& File, const TIndexTagSlot& Slot, std::int32_t PageNo, const std::uint8_t* Node,
                  std::uint8_t* Block, const TLeafCounts* Counts) const override;
  bool LaysOutTrees() const override { return true; }
  std::int32_t LayOutTree(TIndexFile& File, TPagedFile& Target, std::int32_t& NextPage, const TTreeEntrySource& Next,
                          std::int32_t FirstPage) const override;
  bool NodeFull(const TIndexFile& File, const TIndexTagSlot& Slot, TIndexPage& Page, const TNodeView& Node) const override;
  void LeafEntryInserted(const TIndexTagSlot& Slot, TIndexPage& Page, std::int32_t At) const override;
  void LeafEntryRemoving(const TIndexTagSlot& Slot, TIndexPage& Page, std::int32_t At) const override;
  std::int32_t SplitCount(const TIndexFile& File, const TIndexTagSlot& Slot, const TNodeView& Node,
                          std::int32_t InsertAt) const override;
  std::int32_t BranchCapacity(const TIndexTagSlot& Slot) const override;
  bool SeparatorsComplete() const override { return true; }
  void NodesSplit(TIndexFile& File, TIndexPage& Left, TIndexPage& Right) const override;
  void NodeUnlinked(TIndexFile& File, const TIndexPage& Node) const override;

  std::uint32_t KeyCaseCodePage(const TIndexFile& File) const override;
  bool KeysCompareAsBytes() const override { return true; }
  bool DeletedStayInTags() const override { return true; }
  bool EncodeKeyValue(char KeyType, std::int32_t KeyLen, double Value, std::uint8_t* Key) const override;
  bool DecodeKeyValue(char KeyType, std::int32_t KeyLen, const std::uint8_t* Key, double& Value) const override;
  std::int32_t NumericKeyLen() const override { return 8; }
  char NumericKeyType() const override { return 'N'; }

 private:
  static void LoadDirectory(TIndexFile& File);
  static void CollectDirectory(TIndexFile& File, std::int32_t PageNo, std::size_t Depth,
                               std::vector<std::pair<std::string, std::int32_t>>& Tags);
  static void ReadTagHeader(TIndexFile& File, TIndexTagSlot& Slot);
  // The shared form of a tag header from its stored bytes.
  static void TakeStoredHeader(TIndexFile& File, TIndexTagSlot& Slot);
  static void CreateSkeleton(TIndexFile& File);
  // The tag directory as one root leaf of every tag's name and header; EDbfError when the names
  // do not fit one node.
  static void WriteDirectory(TIndexFile& File);
  // The stored header of a tag made here, from its shared form.
  static void ComposeStoredHeader(TIndexTagSlot& Slot);
  static void PatchSibling(TIndexFile& File, std::uint32_t PageNo, int Offset, std::uint32_t Value);
};
