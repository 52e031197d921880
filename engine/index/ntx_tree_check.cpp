// The soundness walk over the pages of an NTX tree behind `dbftool check`.
#include "engine/index/ntx_tree.h"

using namespace ntx_layout;

// LeafDepth is negative until the first leaf is reached, which sets the depth for the others: with
// the first at 2, a leaf at 3 is reported.
void TNtxTree::CheckPage(std::uint32_t Page, std::int32_t Depth, std::int32_t& LeafDepth, std::set<std::uint32_t>& Seen,
                         std::vector<std::string>& Problems) {
  // Entered before its children are followed, so a link back to a page above ends here instead of
  // recursing.
  if (!Seen.insert(Page).second) {
    Problems.push_back("page " + std::to_string(Page) + " is linked in more than once");
    return;
  }
  if (Depth > 40) {
    Problems.push_back("the tree is deeper than any sound one");
    return;
  }
  // A copy, so the loop over the children does not depend on what nested calls do to the pages
  // held.
  const TNtxNode node = Node(Page);
  if (Page != FHeader.Root && node.Count() < FHeader.HalfKeys)
    Problems.push_back("page " + std::to_string(Page) + " holds " + std::to_string(node.Count()) + " keys, fewer than " +
                       std::to_string(FHeader.HalfKeys));
  if (node.IsLeaf()) {
    if (LeafDepth < 0) LeafDepth = Depth;
    if (LeafDepth != Depth) Problems.push_back("leaf page " + std::to_string(Page) + " lies at another depth than the others");
    return;
  }
  for (const std::uint32_t child : node.Children) CheckPage(child, Depth + 1, LeafDepth, Seen, Problems);
}

void TNtxTree::CheckPages(std::vector<std::string>& Problems) {
  std::set<std::uint32_t> seen;
  std::int32_t leafDepth = -1;
  CheckPage(FHeader.Root, 0, leafDepth, seen, Problems);
  std::vector<std::uint8_t> bytes(kPageSize);
  // Runs after the tree walk has filled seen, so a free page that the tree still links to is
  // found; 0 ends the chain.
  for (std::uint32_t page = FHeader.FreePage; page != 0;) {
    if (!seen.insert(page).second) {
      Problems.push_back("free page " + std::to_string(page) + " is in use or chained twice");
      return;
    }
    if (!FIo.ReadPage(page, bytes.data())) {
      Problems.push_back("free page " + std::to_string(page) + " lies outside the file");
      return;
    }
    page = NextFreeNtxPage(bytes.data(), FHeader);
  }
}
