// The path of a TIndexFile's current tag from its root to a leaf entry: nodes loaded, held and written.
#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>

#include "engine/index/index_tree_limits.h"

void TIndexFile::WriteNode(TIndexPage& Page) { WriteNode(Current(), Page); }

void TIndexFile::WriteNode(const TIndexTagSlot& Slot, TIndexPage& Page) {
  if (!Page.Modified || Page.PageNo <= 0) return;
  if (FNodesInPlace) {
    WriteBlock(Page.PageNo, Page.Buffer.data());
  } else {
    FBlockBuffer.resize(static_cast<std::size_t>(FGeometry->BlockSize));
    FFormat->EncodeNode(*this, Slot, Page.PageNo, Page.Buffer.data(), FBlockBuffer.data(), &Page.Counts);
    WriteBlock(Page.PageNo, FBlockBuffer.data());
  }
  Page.Modified = false;
}

TIndexPage TIndexFile::SparePage() {
  TIndexPage page;
  if (!FSpareBuffers.empty()) {
    page.Buffer = std::move(FSpareBuffers.back().Buffer);
    page.Counts = std::move(FSpareBuffers.back().Counts);
    page.Counts.Known = false;
    FSpareBuffers.pop_back();
  }
  return page;
}

void TIndexFile::RecycleBuffer(TIndexPage& Page) {
  if (FSpareBuffers.size() < kMaxDepth && !Page.Buffer.empty())
    FSpareBuffers.push_back({std::move(Page.Buffer), std::move(Page.Counts)});
  Page = TIndexPage();
}

void TIndexFile::WriteSplitNewNode(TIndexTagSlot& Slot) {
  if (Slot.SplitNewPage <= 0) return;
  for (TIndexPage& page : Slot.Chain)
    if (page.PageNo == Slot.SplitNewPage) WriteNode(Slot, page);
  Slot.SplitNewPage = 0;
}

void TIndexFile::FlushChain(TIndexTagSlot& Slot) {
  // A leaf split of this change is written as Split writes one: the new node, the file header
  // that counts it, the path (the parent among it), the shortened node last.
  const bool split = Slot.SplitWaits;
  if (split) {
    WriteSplitNewNode(Slot);
    StoreFreePage();
  }
  for (TIndexPage& page : Slot.Chain) WriteNode(Slot, page);
  if (split) {
    WriteNode(Slot, Slot.Aside);
    RecycleBuffer(Slot.Aside);
    Slot.SplitWaits = false;
  }
}

void TIndexFile::ForgetChain(TIndexTagSlot& Slot) {
  Slot.Chain.clear();
  Slot.Aside = TIndexPage();
  Slot.SplitNewPage = 0;
  Slot.SplitWaits = false;
}

void TIndexFile::TruncateChain(std::size_t Levels) {
  auto& chain = Current().Chain;
  // A split waiting for its writes is written before any node of it leaves the path.
  if (Current().SplitWaits && Levels < chain.size()) FlushChain(Current());
  for (std::size_t i = Levels; i < chain.size(); ++i) WriteNode(chain[i]);
  // The next nodes loaded take their buffers: a descent allocates nothing.
  for (std::size_t i = Levels; i < chain.size(); ++i) RecycleBuffer(chain[i]);
  if (chain.size() > Levels) chain.resize(Levels);
}

void TIndexFile::ResetChain() { TruncateChain(0); }

void TIndexFile::ReadNode(std::int32_t PageNo, std::uint8_t* Node, bool Ahead, TLeafCounts* Counts) {
  if (FNodesInPlace) {
    ReadBlock(PageNo, Node, Ahead);
    return;
  }
  FBlockBuffer.resize(static_cast<std::size_t>(FGeometry->BlockSize));
  ReadBlock(PageNo, FBlockBuffer.data(), Ahead);
  FFormat->DecodeNode(*this, Current(), FBlockBuffer.data(), Node, Counts);
}

void TIndexFile::LoadNode(std::size_t Level, std::int32_t PageNo, bool Ahead) {
  if (Level >= kMaxDepth) Damaged("tree too deep");
  if (Level == 0) Current().LeavesPassed = 0;
  auto& chain = Current().Chain;
  if (chain.size() > Level && chain[Level].PageNo == PageNo) {
    TruncateChain(Level + 1);
    return;
  }
  TruncateChain(Level);
  for (std::size_t i = 0; i < Level; ++i)
    if (chain[i].PageNo == PageNo) Damaged("page used twice in one path");
  TIndexPage page = SparePage();
  // Every byte comes from the block read (or what it decodes into).
  page.Buffer.resize(static_cast<std::size_t>(Current().Nodes.BlockSize));
  ReadNode(PageNo, page.Buffer.data(), Ahead, &page.Counts);
  page.PageNo = PageNo;
  const TNodeView node = View(page);
  // A child's page is checked when the descent follows it (ReadBlock), not all of them on
  // every load: a cached node was checked when it was read.
  if (!node.CountFits()) Damaged(node.IsBranch() ? "branch count" : "leaf count");
  chain.push_back(std::move(page));
}
