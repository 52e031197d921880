/*
 * Entries fill the open leaf at level 0, and the entry that finds it full goes up as the separator
 * into the open page one level above, which may be full as well and pass it further up. Each level
 * keeps its last completed page in memory instead of writing it, because Finish may still have to
 * share keys between that page and the last one. The Add calls come first, in key order, then
 * Finish once, which closes, evens out and writes what is left.
 */
#include "engine/index/ntx_tree_builder.h"

#include <utility>

using namespace ntx_layout;

TNtxTreeBuilder::TNtxTreeBuilder(const TNtxHeader& Header, std::uint32_t FirstPage, TWrite Write)
    : FHeader(Header), FWrite(std::move(Write)), FNext(FirstPage) {
  FLevels.emplace_back();
}

std::uint32_t TNtxTreeBuilder::Allocate() {
  const std::uint32_t page = FNext;
  FNext += kPageSize;
  return page;
}

void TNtxTreeBuilder::Append(TNtxNode& Node, const std::uint8_t* Key, std::int32_t RecNo) const {
  Node.Keys.append(reinterpret_cast<const char*>(Key), static_cast<std::size_t>(FHeader.KeyLen));
  Node.RecNos.push_back(RecNo);
}

void TNtxTreeBuilder::Add(const std::uint8_t* Key, std::int32_t RecNo) {
  TNtxNode& leaf = FLevels.front().Open;
  if (leaf.Count() < FHeader.MaxKeys)
    Append(leaf, Key, RecNo);
  else
    Complete(0, Key, RecNo);
}

void TNtxTreeBuilder::Hold(TLevel& Level, std::uint32_t Page) {
  // DonePage 0 means nothing is held, so no page may be handed out at offset 0.
  if (Level.DonePage != 0) Write(Level.DonePage, Level.Done);
  Level.Done = std::move(Level.Open);
  Level.DonePage = Page;
  Level.Open = TNtxNode();
}

// With room for 2 keys a page, entries 1 and 2 fill a leaf, 3 goes up beside that leaf's page
// number, and 4 starts the next leaf.
void TNtxTreeBuilder::Complete(std::size_t Level, const std::uint8_t* Key, std::int32_t RecNo) {
  const std::uint32_t page = Allocate();
  Hold(FLevels[Level], page);
  // A new level may move the vector's elements, so the reference to the parent is taken only
  // afterwards.
  if (Level + 1 == FLevels.size()) FLevels.emplace_back();
  TNtxNode& parent = FLevels[Level + 1].Open;
  parent.Children.push_back(page);
  if (parent.Count() < FHeader.MaxKeys)
    Append(parent, Key, RecNo);
  else
    Complete(Level + 1, Key, RecNo);
}

void TNtxTreeBuilder::Balance(TLevel& Level, TNtxNode& Parent) const {
  const std::size_t keyLen = static_cast<std::size_t>(FHeader.KeyLen);
  TNtxNode& left = Level.Done;
  TNtxNode& right = Level.Open;
  // The separator of the two is the parent's last key: the open page is its last child.
  const std::size_t sep = static_cast<std::size_t>(Parent.Count()) - 1;
  TNtxNode all;
  all.Keys = left.Keys + Parent.Keys.substr(sep * keyLen) + right.Keys;
  all.RecNos = left.RecNos;
  all.RecNos.push_back(Parent.RecNos[sep]);
  all.RecNos.insert(all.RecNos.end(), right.RecNos.begin(), right.RecNos.end());
  all.Children = left.Children;
  all.Children.insert(all.Children.end(), right.Children.begin(), right.Children.end());
  // A full left page of 4 keys, the separator and 1 key on the right make 6: keep is 2, so 2 stay
  // left, the third becomes the separator and 3 go right.
  const auto keep = static_cast<std::size_t>((all.Count() - 1) / 2);
  // Leaves still have no children here, since Write adds their zeros later; balancing therefore
  // has to come before writing.
  const bool branch = !all.Children.empty();
  left.Keys = all.Keys.substr(0, keep * keyLen);
  left.RecNos.assign(all.RecNos.begin(), all.RecNos.begin() + static_cast<std::ptrdiff_t>(keep));
  Parent.Keys.replace(sep * keyLen, keyLen, all.Keys, keep * keyLen, keyLen);
  Parent.RecNos[sep] = all.RecNos[keep];
  right.Keys = all.Keys.substr((keep + 1) * keyLen);
  right.RecNos.assign(all.RecNos.begin() + static_cast<std::ptrdiff_t>(keep + 1), all.RecNos.end());
  if (branch) {
    left.Children.assign(all.Children.begin(), all.Children.begin() + static_cast<std::ptrdiff_t>(keep + 1));
    right.Children.assign(all.Children.begin() + static_cast<std::ptrdiff_t>(keep + 1), all.Children.end());
  }
}

// With no entries added, the single empty leaf is written and is the root.
std::uint32_t TNtxTreeBuilder::Finish() {
  // The open pages close bottom-up, each the last child of the one above.
  std::vector<std::uint32_t> pages(FLevels.size());
  for (std::size_t level = 0; level < FLevels.size(); ++level) {
    pages[level] = Allocate();
    if (level + 1 < FLevels.size()) FLevels[level + 1].Open.Children.push_back(pages[level]);
  }
  // Top-down: a parent balanced first has the left neighbour of its last child as the child
  // before it. Every level below the top completed a page, so each has a held neighbour.
  for (std::size_t level = FLevels.size() - 1; level-- > 0;)
    if (FLevels[level].Open.Count() < FHeader.HalfKeys) Balance(FLevels[level], FLevels[level + 1].Open);
  for (std::size_t level = 0; level < FLevels.size(); ++level) {
    if (FLevels[level].DonePage != 0) Write(FLevels[level].DonePage, FLevels[level].Done);
    Write(pages[level], FLevels[level].Open);
  }
  return pages.back();
}

void TNtxTreeBuilder::Write(std::uint32_t Page, TNtxNode& Node) const {
  // Leaves collect no children while they fill.
  if (Node.Children.empty()) Node.Children.assign(static_cast<std::size_t>(Node.Count()) + 1, 0);
  FWrite(Page, Node);
}
