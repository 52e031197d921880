#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "engine/index/ntx_layout.h"

// Where the pages of an NTX tree come from and go to.
class TNtxPageIo {
 public:
  virtual ~TNtxPageIo() = default;
  // Reads the 1,024 bytes at Offset; false when the file does not hold them.
  virtual bool ReadPage(std::uint32_t Offset, std::uint8_t* Page) = 0;
  virtual void WriteBytes(std::uint32_t Offset, const std::uint8_t* Bytes, std::int32_t Size) = 0;
  void WritePage(std::uint32_t Offset, const std::uint8_t* Page) { WriteBytes(Offset, Page, ntx_layout::kPageSize); }
  virtual std::int64_t FileSize() = 0;
  // The tree is damaged: raises, naming the file.
  [[noreturn]] virtual void Damaged(const std::string& What) = 0;
};

// The decoded pages of a file by their offsets, found by page number.
class TNtxNodes {
 public:
  TNtxNode* Find(std::uint32_t Page) const {
    const std::size_t at = Page / ntx_layout::kPageSize;
    return Page % ntx_layout::kPageSize == 0 && at < FNodes.size() ? FNodes[at].get() : nullptr;
  }
  TNtxNode& Put(std::uint32_t Page, TNtxNode Node) {
    const std::size_t at = Page / ntx_layout::kPageSize;
    if (at >= FNodes.size()) FNodes.resize(at + 1);
    FNodes[at] = std::make_unique<TNtxNode>(std::move(Node));
    return *FNodes[at];
  }
  void Erase(std::uint32_t Page) {
    if (Find(Page) != nullptr) FNodes[Page / ntx_layout::kPageSize].reset();
  }
  void Clear() { FNodes.clear(); }

 private:
  std::vector<std::unique_ptr<TNtxNode>> FNodes;
};

// The B-tree of one NTX file: walks, searches and changes over decoded pages held in memory.
// Keys live in branch pages too, each exactly once: an in-order walk gives the keys of child i,
// then key i, and after the last key the rightmost child. Equal keys stay in the order they
// were inserted. Changes collect in memory until WriteChanges.
class TNtxTree {
 public:
  // Compare answers negative, zero or positive for two keys of Length bytes (Length may be a
  // prefix of the key length).
  using TCompare = std::function<int(const std::uint8_t*, const std::uint8_t*, std::int32_t)>;

  TNtxTree(TNtxPageIo& Io, TNtxHeader& Header, TCompare Compare);

  // Forgets every page held (the file changed under it); the position goes too.
  void Reset();

  // ---- Walks ----
  bool First();
  bool Last();
  bool Next();
  bool Prev();
  // The first entry whose first Length key bytes are not below Key (After: above Key); false
  // when there is none.
  bool Seek(const std::uint8_t* Key, std::int32_t Length, bool After);
  // Positions on the entry of that key and record; false when the tree holds none.
  bool Find(const std::uint8_t* Key, std::int32_t RecNo);
  bool Positioned() const { return FPositioned; }
  const std::uint8_t* CurrentKey();
  std::int32_t CurrentRecNo();
  // Every entry in order: (record, key).
  void ForEach(const std::function<void(std::int32_t, const std::uint8_t*)>& Visit);

  // ---- Changes ----
  // Adds the key behind every equal one.
  void Insert(const std::uint8_t* Key, std::int32_t RecNo);
  // Removes the entry of that key and record; false when there is none.
  bool Remove(const std::uint8_t* Key, std::int32_t RecNo);
  // Empties the tree: one empty leaf at the first page, the file cut behind it by the caller.
  void Clear();
  // Replaces the tree by one laid out bottom-up from the entries Feed hands on in key order
  // (written at once; the header with WriteChanges).
  void Build(const std::function<void(const std::function<void(const std::uint8_t*, std::int32_t)>&)>& Feed);
  bool HasChanges() const { return !FDirty.empty() || !FRawPages.empty() || FHeaderChanged; }
  // Writes changed pages (of a page whose keys moved in place, only the bytes that changed) and
  // then the header with its version counted on. Alone: no other program has the file open, and
  // the version is counted once for the whole time rather than for every change.
  void WriteChanges(const std::function<void()>& WriteHeader, bool Alone);
  // The end of the pages the tree uses (the file grows to it).
  std::uint32_t EndOffset() const { return FEnd; }
  // Adds a line for every fault of the pages: a page below its half count (the root aside),
  // leaves at different depths, a page or free page reached twice.
  void CheckPages(std::vector<std::string>& Problems);

 private:
  struct TStep {
    std::uint32_t Page;
    std::int32_t Index;  // the key on the last step, the child taken on the others
  };

  TNtxNode& Node(std::uint32_t Page);
  // The page is to be written whole.
  TNtxNode& Changed(std::uint32_t Page);
  // Only these byte ranges of the page changed (its keys moved through its slot table).
  void Touched(std::uint32_t Page, std::initializer_list<std::pair<std::size_t, std::size_t>> Ranges);
  const std::uint8_t* KeyAt(const TNtxNode& Node, std::int32_t i) const;
  int CompareAt(const TNtxNode& Node, std::int32_t i, const std::uint8_t* Key, std::int32_t Length) const;
  // The first key of the page not below Key (After: above it), by halving.
  std::int32_t Bound(const TNtxNode& Node, const std::uint8_t* Key, std::int32_t Length, bool After) const;
  void Descend(std::uint32_t Page, bool Leftmost);
  void Push(std::uint32_t Page, std::int32_t Index);
  // From a position past a leaf's keys (or before them), up to the key that follows (precedes).
  bool ClimbForward();
  bool ClimbBackward();
  void CountLeaf();
  std::uint32_t Allocate();
  void Release(std::uint32_t Page);
  void InsertAt(TNtxNode& Node, std::int32_t At, const std::uint8_t* Key, std::int32_t RecNo, std::uint32_t Child);
  void EraseAt(TNtxNode& Node, std::int32_t At);
  void SplitUp();
  void RemoveCurrent();
  void Rebalance(std::size_t Level);
  void CheckPage(std::uint32_t Page, std::int32_t Depth, std::int32_t& LeafDepth, std::set<std::uint32_t>& Seen,
                 std::vector<std::string>& Problems);

  TNtxPageIo& FIo;
  TNtxHeader& FHeader;
  TCompare FCompare;
  TNtxNodes FNodes;
  struct TDirty {
    bool Whole = false;
    std::vector<std::pair<std::size_t, std::size_t>> Ranges;  // from, to
  };
  std::unordered_map<std::uint32_t, TDirty> FDirty;
  bool FCountedAlone = false;
  std::map<std::uint32_t, std::vector<std::uint8_t>> FRawPages;  // free pages to write
  bool FHeaderChanged = false;
  std::uint32_t FEnd = 0;
  std::vector<TStep> FPath;
  bool FPositioned = false;
  std::int64_t FLeavesEntered = 0;
};
