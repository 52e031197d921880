/*
 * Keeps an index order as a B-tree: it walks, seeks, inserts, removes, rebuilds, and writes the
 * result back through FIo. Pages are decoded on demand into FNodes, and FPath holds the way from
 * the root to the current key, a page and an index for each level. Insert and Remove change memory
 * only: FDirty names the pages to write, FRawPages holds the images of freed pages, FHeader
 * carries the root and the free chain. WriteChanges then puts them into the file, header last,
 * while Build sends its pages out directly. Reset discards whatever is still unwritten.
 */
#include "engine/index/ntx_tree.h"

#include "engine/index/ntx_tree_builder.h"

#include <algorithm>
#include <cstring>

using namespace ntx_layout;

namespace {

// Deeper than any tree of 2^32 records with two keys a page: a path this long loops.
constexpr std::size_t kMostLevels = 40;

// Gathers pages written at rising offsets into runs written at once; a page behind the pages
// gathered (a branch closed late) is written on its own.
class TPageRuns {
 public:
  explicit TPageRuns(TNtxPageIo& Io) : FIo(Io) {}
  void Write(std::uint32_t Page, const std::uint8_t* Bytes) {
    if (FBytes.empty()) {
      // A change of one page or two writes no runs: the room is taken once they come.
      FBytes.resize(kPages * kPageSize);
      FHeld.assign(kPages, false);
      FBase = Page;
    }
    if (Page < FBase) {
      FIo.WritePage(Page, Bytes);
      return;
    }
    // A page past the window sends out what was gathered and starts a new window at that page.
    // With FBase at 1,024 the window ends at 132,096.
    if (Page >= FBase + kPages * kPageSize) {
      Flush();
      FBase = Page;
    }
    const std::size_t slot = (Page - FBase) / kPageSize;
    std::memcpy(FBytes.data() + slot * kPageSize, Bytes, kPageSize);
    FHeld[slot] = true;
  }
  // Has to be called after the last Write, as no destructor does it. Gaps are left alone: with
  // slots 0, 1 and 3 held, one write of 2,048 bytes and one of 1,024 go out.
  void Flush() {
    for (std::size_t first = 0; first < FHeld.size();) {
      if (!FHeld[first]) {
        ++first;
        continue;
      }
      std::size_t end = first;
      while (end < FHeld.size() && FHeld[end]) FHeld[end++] = false;
      FIo.WriteBytes(FBase + static_cast<std::uint32_t>(first * kPageSize), FBytes.data() + first * kPageSize,
                     static_cast<std::int32_t>((end - first) * kPageSize));
      first = end;
    }
  }

 private:
  static constexpr std::size_t kPages = 128;
  TNtxPageIo& FIo;
  std::uint32_t FBase = 0;
  std::vector<std::uint8_t> FBytes;
  std::vector<bool> FHeld;
};

}  // namespace

TNtxTree::TNtxTree(TNtxPageIo& Io, TNtxHeader& Header, TCompare Compare)
    : FIo(Io), FHeader(Header), FCompare(std::move(Compare)) {
  Reset();
}

// Forgets cached pages and unwritten changes alike, but leaves the header fields as they are. FEnd
// becomes the file size rounded up to whole pages: 2,500 bytes give 3,072, and an empty file gives
// 1,024, so page 0 stays reserved for the header.
void TNtxTree::Reset() {
  FNodes.Clear();
  FDirty.clear();
  FRawPages.clear();
  FHeaderChanged = false;
  FCountedAlone = false;
  FPath.clear();
  FPositioned = false;
  const std::int64_t size = FIo.FileSize();
  FEnd = static_cast<std::uint32_t>(std::max<std::int64_t>((size + kPageSize - 1) / kPageSize * kPageSize, kPageSize));
}

// Callers hold several of these references at once (Rebalance keeps a parent and its children), so
// the cache must not move its nodes when another is put in. The code also counts on Damaged not
// returning, since the lines after it take the page as sound.
TNtxNode& TNtxTree::Node(std::uint32_t Page) {
  if (TNtxNode* found = FNodes.Find(Page)) return *found;
  std::vector<std::uint8_t> bytes(kPageSize);
  if (Page < static_cast<std::uint32_t>(kPageSize) || Page % kPageSize != 0 || !FIo.ReadPage(Page, bytes.data()))
    FIo.Damaged("page " + std::to_string(Page) + " lies outside the file");
  TNtxNode node;
  // Pages allocated but not yet written lie beyond the file's size, so links are checked against
  // FEnd when that is larger.
  const std::string problem = DecodeNtxPage(bytes.data(), FHeader, Page, std::max<std::int64_t>(FIo.FileSize(), FEnd), node);
  if (!problem.empty()) FIo.Damaged(problem);
  return FNodes.Put(Page, std::move(node));
}

// Marks the page to be written whole. Ranges noted earlier are dropped because the whole page
// covers them, and Touched adds none from then on.
TNtxNode& TNtxTree::Changed(std::uint32_t Page) {
  TNtxNode& node = Node(Page);
  TDirty& dirty = FDirty[Page];
  dirty.Whole = true;
  dirty.Ranges.clear();
  return node;
}

// Each range is a pair of byte offsets in the page, the second exclusive. The bytes themselves are
// taken from a fresh encoding in WriteChanges, so this suits only a page whose items keep their
// places in the file.
void TNtxTree::Touched(std::uint32_t Page, std::initializer_list<std::pair<std::size_t, std::size_t>> Ranges) {
  TDirty& dirty = FDirty[Page];
  if (!dirty.Whole) dirty.Ranges.insert(dirty.Ranges.end(), Ranges.begin(), Ranges.end());
}

const std::uint8_t* TNtxTree::KeyAt(const TNtxNode& ANode, std::int32_t i) const {
  return reinterpret_cast<const std::uint8_t*>(ANode.Keys.data()) + static_cast<std::size_t>(i) * static_cast<std::size_t>(FHeader.KeyLen);
}

int TNtxTree::CompareAt(const TNtxNode& ANode, std::int32_t i, const std::uint8_t* Key, std::int32_t Length) const {
  return FCompare(KeyAt(ANode, i), Key, Length);
}

// Binary search for the first key not below Key, or with After the first key above it; Count()
// when there is none. In keys 10, 20, 20, 30 a search for 20 gives 1, with After 3. In a branch
// the result is also the child to enter.
std::int32_t TNtxTree::Bound(const TNtxNode& ANode, const std::uint8_t* Key, std::int32_t Length, bool After) const {
  std::int32_t low = 0, high = ANode.Count();
  while (low < high) {
    const std::int32_t middle = low + (high - low) / 2;
    const int c = CompareAt(ANode, middle, Key, Length);
    if (After ? c > 0 : c >= 0)
      high = middle;
    else
      low = middle + 1;
  }
  return low;
}

// In the last step of a positioned path Index names the current key; in the steps above it, the
// child that was entered. A page met twice on the way down would make the descent endless.
void TNtxTree::Push(std::uint32_t Page, std::int32_t Index) {
  if (FPath.size() >= kMostLevels) FIo.Damaged("the tree is deeper than any sound one");
  for (const TStep& step : FPath)
    if (step.Page == Page) FIo.Damaged("page " + std::to_string(Page) + " used twice in one path");
  FPath.push_back({Page, Index});
}

void TNtxTree::CountLeaf() {
  // A walk in one direction enters every leaf once; more means pages linked in from several
  // parents, which could make a walk endless.
  if (++FLeavesEntered > static_cast<std::int64_t>(FEnd / kPageSize) + 1) FIo.Damaged("pages linked in more than once");
}

// Follows the outermost children down to a leaf. An empty leaf entered from the right gets index
// -1, so callers test the count before they use the position.
void TNtxTree::Descend(std::uint32_t Page, bool Leftmost) {
  for (;;) {
    const TNtxNode& node = Node(Page);
    if (node.IsLeaf()) {
      Push(Page, Leftmost ? 0 : node.Count() - 1);
      CountLeaf();
      return;
    }
    const std::int32_t child = Leftmost ? 0 : node.Count();
    Push(Page, child);
    Page = node.Children[static_cast<std::size_t>(child)];
  }
}

// Drops the finished page and then each ancestor whose last child was just left. With 2 keys in a
// branch, coming from child 1 stops at key 1, while coming from child 2 climbs on. An emptied path
// means the walk is over.
bool TNtxTree::ClimbForward() {
  FPath.pop_back();
  while (!FPath.empty()) {
    // Past child j comes key j.
    const TStep& step = FPath.back();
    if (step.Index < Node(step.Page).Count()) return true;
    FPath.pop_back();
  }
  return false;
}

bool TNtxTree::ClimbBackward() {
  FPath.pop_back();
  while (!FPath.empty()) {
    // Before child j comes key j - 1.
    TStep& step = FPath.back();
    if (step.Index > 0) {
      // The step turns from child j into key j - 1, and that same index is the child Prev enters
      // next.
      --step.Index;
      return true;
    }
    FPath.pop_back();
  }
  return false;
}

bool TNtxTree::First() {
  FPath.clear();
  FLeavesEntered = 0;
  Descend(FHeader.Root, true);
  // The root of an empty tree is a leaf without keys: the climb then empties the path and the
  // answer is false.
  FPositioned = Node(FPath.back().Page).Count() > 0 || ClimbForward();
  return FPositioned;
}

bool TNtxTree::Last() {
  FPath.clear();
  FLeavesEntered = 0;
  Descend(FHeader.Root, false);
  FPositioned = Node(FPath.back().Page).Count() > 0 || ClimbBackward();
  return FPositioned;
}

bool TNtxTree::Next() {
  if (!FPositioned) return false;
  // Copied, not referenced: Descend pushes onto FPath, which may move its steps.
  const TStep step = FPath.back();
  const TNtxNode& node = Node(step.Page);
  if (!node.IsLeaf()) {
    // After key i the keys of child i + 1.
    FPath.back().Index = step.Index + 1;
    Descend(node.Children[static_cast<std::size_t>(step.Index + 1)], true);
    FPositioned = Node(FPath.back().Page).Count() > 0 || ClimbForward();
    return FPositioned;
  }
  if (++FPath.back().Index < node.Count()) return true;
  FPositioned = ClimbForward();
  return FPositioned;
}

bool TNtxTree::Prev() {
  if (!FPositioned) return false;
  const TStep step = FPath.back();
  const TNtxNode& node = Node(step.Page);
  if (!node.IsLeaf()) {
    // Before key i the keys of child i.
    Descend(node.Children[static_cast<std::size_t>(step.Index)], false);
    FPositioned = Node(FPath.back().Page).Count() > 0 || ClimbBackward();
    return FPositioned;
  }
  if (--FPath.back().Index >= 0) return true;
  FPositioned = ClimbBackward();
  return FPositioned;
}

// Goes down to a leaf even when a branch key is equal, because further equal keys may stand in the
// child before it. If the leaf has no key at or behind the bound, the climb finds the next one in
// a branch.
bool TNtxTree::Seek(const std::uint8_t* Key, std::int32_t Length, bool After) {
  FPath.clear();
  FLeavesEntered = 0;
  std::uint32_t page = FHeader.Root;
  for (;;) {
    const TNtxNode& node = Node(page);
    const std::int32_t i = Bound(node, Key, Length, After);
    Push(page, i);
    if (node.IsLeaf()) {
      CountLeaf();
      FPositioned = i < node.Count() || ClimbForward();
      return FPositioned;
    }
    page = node.Children[static_cast<std::size_t>(i)];
  }
}

// On success the position stays on the entry, which Remove relies on. The cost grows with the
// number of equal keys standing before the record.
bool TNtxTree::Find(const std::uint8_t* Key, std::int32_t RecNo) {
  // Equal keys stand in insertion order, not by record: the run is searched.
  for (bool found = Seek(Key, FHeader.KeyLen, false); found; found = Next()) {
    if (FCompare(CurrentKey(), Key, FHeader.KeyLen) != 0) return false;
    if (CurrentRecNo() == RecNo) return true;
  }
  return false;
}

// Points into the cached node, KeyLen bytes without a terminator of their own; a change to that
// node can invalidate it. Null when there is no position.
const std::uint8_t* TNtxTree::CurrentKey() {
  if (!FPositioned) return nullptr;
  return KeyAt(Node(FPath.back().Page), FPath.back().Index);
}

std::int32_t TNtxTree::CurrentRecNo() {
  if (!FPositioned) return -1;
  return Node(FPath.back().Page).RecNos[static_cast<std::size_t>(FPath.back().Index)];
}

// A Visit that calls Insert ends the walk early, since Insert drops the position.
void TNtxTree::ForEach(const std::function<void(std::int32_t, const std::uint8_t*)>& Visit) {
  for (bool more = First(); more; more = Next()) Visit(CurrentRecNo(), CurrentKey());
}

// ---------------------------------------------------------------- changes

std::uint32_t TNtxTree::Allocate() {
  // Without a free page the tree grows at FEnd; the file itself is extended only when the page is
  // written. The caller has to put a node there and mark it dirty.
  if (FHeader.FreePage == 0) {
    const std::uint32_t page = FEnd;
    FEnd += kPageSize;
    return page;
  }
  const std::uint32_t page = FHeader.FreePage;
  std::vector<std::uint8_t> bytes(kPageSize);
  // A page released since the last write has its link only in FRawPages; the file still holds its
  // former content.
  const auto raw = FRawPages.find(page);
  if (raw != FRawPages.end())
    bytes = raw->second;
  else if (!FIo.ReadPage(page, bytes.data()))
    FIo.Damaged("free page " + std::to_string(page) + " lies outside the file");
  const std::uint32_t next = NextFreeNtxPage(bytes.data(), FHeader);
  if (next != 0 && (next % kPageSize != 0 || next < static_cast<std::uint32_t>(kPageSize) || next >= FEnd || next == page))
    FIo.Damaged("the free page chain leads outside the file");
  FHeader.FreePage = next;
  FHeaderChanged = true;
  FRawPages.erase(page);
  FNodes.Erase(page);
  return page;
}

// The page must leave FNodes and FDirty together, since WriteChanges expects a cached node for
// each dirty page. It becomes the head of the free chain, so the page released last is reused
// first.
void TNtxTree::Release(std::uint32_t Page) {
  FNodes.Erase(Page);
  FDirty.erase(Page);
  std::vector<std::uint8_t> bytes(kPageSize);
  EncodeFreeNtxPage(FHeader.FreePage, FHeader, bytes.data());
  FRawPages[Page] = std::move(bytes);
  FHeader.FreePage = Page;
  FHeaderChanged = true;
}

// Child becomes the child left of the new key, and the former child At moves to its right. Slots
// hold the keys' items, then the rightmost child's, then unused ones: with two keys, a b c d e and
// At 0 become d a b c e. A full page skips the slot step and holds one key too many until SplitUp.
void TNtxTree::InsertAt(TNtxNode& ANode, std::int32_t At, const std::uint8_t* Key, std::int32_t RecNo,
                        std::uint32_t Child) {
  const std::size_t keyLen = static_cast<std::size_t>(FHeader.KeyLen);
  // The new key takes the first unused item; only slot entries move.
  const auto count = static_cast<std::size_t>(ANode.Count());
  if (ANode.Slots.size() == static_cast<std::size_t>(FHeader.MaxKeys) + 1 && count + 1 < ANode.Slots.size()) {
    const std::uint16_t unused = ANode.Slots[count + 1];
    ANode.Slots.erase(ANode.Slots.begin() + static_cast<std::ptrdiff_t>(count) + 1);
    ANode.Slots.insert(ANode.Slots.begin() + At, unused);
  }
  ANode.RecNos.insert(ANode.RecNos.begin() + At, RecNo);
  ANode.Keys.insert(static_cast<std::size_t>(At) * keyLen, reinterpret_cast<const char*>(Key), keyLen);
  ANode.Children.insert(ANode.Children.begin() + At, Child);
}

// Takes out the key together with the child on its left, which in a leaf is 0. With two keys,
// slots a b c d e and At 0 become b c a d e: b is the key left, c the rightmost child's item, a
// the next to be reused.
void TNtxTree::EraseAt(TNtxNode& ANode, std::int32_t At) {
  const std::size_t keyLen = static_cast<std::size_t>(FHeader.KeyLen);
  // The removed key's item becomes the first unused one.
  const auto count = static_cast<std::size_t>(ANode.Count());
  if (ANode.Slots.size() == static_cast<std::size_t>(FHeader.MaxKeys) + 1) {
    const std::uint16_t removed = ANode.Slots[static_cast<std::size_t>(At)];
    ANode.Slots.erase(ANode.Slots.begin() + At);
    ANode.Slots.insert(ANode.Slots.begin() + static_cast<std::ptrdiff_t>(count), removed);
  }
  ANode.RecNos.erase(ANode.RecNos.begin() + At);
  ANode.Keys.erase(static_cast<std::size_t>(At) * keyLen, keyLen);
  ANode.Children.erase(ANode.Children.begin() + At);
}

void TNtxTree::Insert(const std::uint8_t* Key, std::int32_t RecNo) {
  FPath.clear();
  std::uint32_t page = FHeader.Root;
  for (;;) {
    const TNtxNode& node = Node(page);
    // Behind every equal key.
    const std::int32_t i = Bound(node, Key, FHeader.KeyLen, true);
    Push(page, i);
    if (node.IsLeaf()) break;
    page = node.Children[static_cast<std::size_t>(i)];
  }
  const std::int32_t at = FPath.back().Index;
  TNtxNode& leaf = Node(page);
  const std::int32_t count = leaf.Count();
  // Decided before the key goes in: a range write needs a known slot table and room for the key.
  // Otherwise the page is written whole.
  const bool inPlace = leaf.Slots.size() == static_cast<std::size_t>(FHeader.MaxKeys) + 1 && count < FHeader.MaxKeys;
  InsertAt(leaf, at, Key, RecNo, 0);
  if (inPlace) {
    // The count, the slot entries from the new key on and the new key's item.
    const std::size_t item = NtxItemOffset(leaf, FHeader, at);
    // With 5 keys and the new one at 2, slots 2 to 6 have moved, which are bytes 6 to 15. The end
    // is count + 2 because the rightmost child's slot moves along.
    Touched(page, {{0, 2},
                   {kNtxSlotTable + 2 * static_cast<std::size_t>(at), kNtxSlotTable + 2 * static_cast<std::size_t>(count + 2)},
                   {item, item + static_cast<std::size_t>(FHeader.ItemSize())}});
  } else {
    Changed(page);
  }
  SplitUp();
  // A split does not bring FPath up to date, so the position cannot be kept.
  FPositioned = false;
}

// Works from the leaf up along FPath and stops at the first page that is not overfull. With
// MaxKeys 4 and HalfKeys 2, five keys become two on the left, the third moving up and two on the
// right; a branch's six children divide three and three.
void TNtxTree::SplitUp() {
  const std::size_t keyLen = static_cast<std::size_t>(FHeader.KeyLen);
  for (std::size_t level = FPath.size(); level-- > 0;) {
    const std::uint32_t page = FPath[level].Page;
    if (Node(page).Count() <= FHeader.MaxKeys) return;
    TNtxNode& left = Changed(page);
    // The middle key moves up; half the keys stay, the rest go to a new page on its right.
    const auto half = static_cast<std::size_t>(FHeader.HalfKeys);
    TNtxNode right;
    right.RecNos.assign(left.RecNos.begin() + static_cast<std::ptrdiff_t>(half + 1), left.RecNos.end());
    right.Keys = left.Keys.substr((half + 1) * keyLen);
    right.Children.assign(left.Children.begin() + static_cast<std::ptrdiff_t>(half + 1), left.Children.end());
    const std::string middle = left.Keys.substr(half * keyLen, keyLen);
    const std::int32_t middleRecNo = left.RecNos[half];
    left.RecNos.resize(half);
    left.Keys.resize(half * keyLen);
    left.Children.resize(half + 1);
    const std::uint32_t rightPage = Allocate();
    FNodes.Put(rightPage, std::move(right));
    FDirty[rightPage].Whole = true;
    const auto* middleKey = reinterpret_cast<const std::uint8_t*>(middle.data());
    if (level == 0) {
      // Splitting the root is the only way an insert adds a level. The old root keeps its page and
      // becomes the left child.
      const std::uint32_t rootPage = Allocate();
      TNtxNode root;
      root.RecNos = {middleRecNo};
      root.Keys = middle;
      root.Children = {page, rightPage};
      FNodes.Put(rootPage, std::move(root));
      FDirty[rootPage].Whole = true;
      FHeader.Root = rootPage;
      FHeaderChanged = true;
      return;
    }
    TNtxNode& parent = Changed(FPath[level - 1].Page);
    const std::int32_t at = FPath[level - 1].Index;
    // The insert puts page in front of the middle key and pushes its former link to at + 1, which
    // the next line points at the new right page.
    InsertAt(parent, at, middleKey, middleRecNo, page);
    parent.Children[static_cast<std::size_t>(at) + 1] = rightPage;
  }
}

bool TNtxTree::Remove(const std::uint8_t* Key, std::int32_t RecNo) {
  if (!Find(Key, RecNo)) return false;
  RemoveCurrent();
  FPositioned = false;
  return true;
}

// Needs FPath to lead to the key, as Find leaves it.
void TNtxTree::RemoveCurrent() {
  const TStep step = FPath.back();
  const std::size_t keyLen = static_cast<std::size_t>(FHeader.KeyLen);
  if (Node(step.Page).IsLeaf()) {
    TNtxNode& leaf = Node(step.Page);
    const std::int32_t count = leaf.Count();
    // Slots from the removed key up to the old count change, the last of them taking the freed
    // item. The item's own bytes need no write, as no slot in use leads to them.
    const bool inPlace = leaf.Slots.size() == static_cast<std::size_t>(FHeader.MaxKeys) + 1;
    EraseAt(leaf, step.Index);
    if (inPlace)
      Touched(step.Page, {{0, 2},
                          {kNtxSlotTable + 2 * static_cast<std::size_t>(step.Index),
                           kNtxSlotTable + 2 * static_cast<std::size_t>(count + 1)}});
    else
      Changed(step.Page);
    Rebalance(FPath.size() - 1);
    return;
  }
  // A branch key gives way to its in-order predecessor, the last key of a leaf.
  Descend(Node(step.Page).Children[static_cast<std::size_t>(step.Index)], false);
  // The branch's step needs no correction: child i lies left of key i, so its index already names
  // the child entered, as Rebalance requires.
  TNtxNode& leaf = Changed(FPath.back().Page);
  if (leaf.Count() == 0) FIo.Damaged("an empty page below a branch");
  TNtxNode& branch = Changed(step.Page);
  const std::int32_t last = leaf.Count() - 1;
  branch.RecNos[static_cast<std::size_t>(step.Index)] = leaf.RecNos[static_cast<std::size_t>(last)];
  branch.Keys.replace(static_cast<std::size_t>(step.Index) * keyLen, keyLen, leaf.Keys, static_cast<std::size_t>(last) * keyLen, keyLen);
  EraseAt(leaf, last);
  Rebalance(FPath.size() - 1);
}

// Fills up a page that fell below HalfKeys: a sibling with more than HalfKeys lends one key and
// that ends it; otherwise two pages merge and the parent, now a key shorter, is looked at next.
// The root may hold fewer.
void TNtxTree::Rebalance(std::size_t Level) {
  const std::size_t keyLen = static_cast<std::size_t>(FHeader.KeyLen);
  for (; Level > 0; --Level) {
    const std::uint32_t page = FPath[Level].Page;
    if (Node(page).Count() >= FHeader.HalfKeys) return;
    const std::uint32_t parentPage = FPath[Level - 1].Page;
    const std::int32_t p = FPath[Level - 1].Index;
    TNtxNode& parent = Changed(parentPage);
    if (p > parent.Count() || parent.Children[static_cast<std::size_t>(p)] != page) FIo.Damaged("a path that its parent does not lead");
    TNtxNode& node = Changed(page);
    const auto sep = [&](std::int32_t i) { return parent.Keys.substr(static_cast<std::size_t>(i) * keyLen, keyLen); };
    if (p > 0) {
      const std::uint32_t leftPage = parent.Children[static_cast<std::size_t>(p) - 1];
      TNtxNode& left = Changed(leftPage);
      if (left.Count() > FHeader.HalfKeys) {
        // The separator comes down in front, the left sibling's last key goes up.
        const std::int32_t last = left.Count() - 1;
        // Order is kept by passing through the parent: with left 1 2 3, separator 4 and node 5,
        // the result is left 1 2, separator 3, node 4 5. The left page's last child goes along, as
        // its keys lie between 3 and 4.
        InsertAt(node, 0, reinterpret_cast<const std::uint8_t*>(sep(p - 1).data()), parent.RecNos[static_cast<std::size_t>(p) - 1],
                 left.Children.back());
        parent.RecNos[static_cast<std::size_t>(p) - 1] = left.RecNos[static_cast<std::size_t>(last)];
        parent.Keys.replace(static_cast<std::size_t>(p - 1) * keyLen, keyLen, left.Keys, static_cast<std::size_t>(last) * keyLen, keyLen);
        left.Children.pop_back();
        left.RecNos.pop_back();
        left.Keys.resize(static_cast<std::size_t>(last) * keyLen);
        return;
      }
    }
    if (p < parent.Count()) {
      const std::uint32_t rightPage = parent.Children[static_cast<std::size_t>(p) + 1];
      TNtxNode& right = Changed(rightPage);
      if (right.Count() > FHeader.HalfKeys) {
        // The separator comes down behind, the right sibling's first key goes up.
        node.RecNos.push_back(parent.RecNos[static_cast<std::size_t>(p)]);
        node.Keys += sep(p);
        node.Children.push_back(right.Children.front());
        parent.RecNos[static_cast<std::size_t>(p)] = right.RecNos.front();
        parent.Keys.replace(static_cast<std::size_t>(p) * keyLen, keyLen, right.Keys, 0, keyLen);
        right.Children.erase(right.Children.begin());
        right.RecNos.erase(right.RecNos.begin());
        right.Keys.erase(0, keyLen);
        return;
      }
    }
    // Merge with a sibling around their separator; the parent loses the separator.
    std::int32_t at = p > 0 ? p - 1 : p;
    // A parent without keys has a single child and thus no sibling to merge with.
    if (at >= parent.Count()) FIo.Damaged("a branch page without keys");
    const std::uint32_t leftPage = parent.Children[static_cast<std::size_t>(at)];
    const std::uint32_t rightPage = parent.Children[static_cast<std::size_t>(at) + 1];
    TNtxNode& left = Changed(leftPage);
    TNtxNode& right = Changed(rightPage);
    // The short page has at most HalfKeys - 1 keys and the sibling at most HalfKeys, so with the
    // separator the merged page holds no more than twice HalfKeys.
    left.RecNos.push_back(parent.RecNos[static_cast<std::size_t>(at)]);
    left.Keys += sep(at);
    left.RecNos.insert(left.RecNos.end(), right.RecNos.begin(), right.RecNos.end());
    left.Keys += right.Keys;
    left.Children.insert(left.Children.end(), right.Children.begin(), right.Children.end());
    parent.RecNos.erase(parent.RecNos.begin() + at);
    parent.Keys.erase(static_cast<std::size_t>(at) * keyLen, keyLen);
    // The left page takes in everything, so the link to drop is the one behind the separator.
    // EraseAt would drop the one before it.
    parent.Children.erase(parent.Children.begin() + at + 1);
    Release(rightPage);
  }
  // A root branch left without keys hands the root to its only child.
  TNtxNode& root = Node(FHeader.Root);
  // This is how the tree loses a level. The child is read before Release discards the node, and
  // Release marks the header changed, which covers the new root too.
  if (root.Count() == 0 && !root.IsLeaf()) {
    const std::uint32_t old = FHeader.Root;
    FHeader.Root = root.Children[0];
    Release(old);
  }
}

// Starts over with an empty leaf at 1,024 as root and the next new page at 2,048. The file is not
// shortened, and the free chain is given up because its pages will be allocated again from FEnd.
void TNtxTree::Clear() {
  FNodes.Clear();
  FDirty.clear();
  FRawPages.clear();
  FPath.clear();
  FPositioned = false;
  FHeader.Root = kPageSize;
  FHeader.FreePage = 0;
  FEnd = 2 * kPageSize;
  TNtxNode empty;
  empty.Children = {0};
  FNodes.Put(FHeader.Root, std::move(empty));
  FDirty[FHeader.Root].Whole = true;
  FHeaderChanged = true;
}

void TNtxTree::Build(const std::function<void(const std::function<void(const std::uint8_t*, std::int32_t)>&)>& Feed) {
  Clear();
  // The empty root from Clear must go, or WriteChanges would write it over the page built at the
  // same offset. FHeaderChanged stays set, so the next WriteChanges writes the header with the new
  // root.
  FNodes.Clear();
  FDirty.clear();
  std::vector<std::uint8_t> bytes(kPageSize);
  TPageRuns runs(FIo);
  TNtxTreeBuilder builder(FHeader, kPageSize, [&](std::uint32_t Page, const TNtxNode& Built) {
    EncodeNtxPage(Built, FHeader, bytes.data());
    runs.Write(Page, bytes.data());
  });
  Feed([&](const std::uint8_t* Key, std::int32_t RecNo) { builder.Add(Key, RecNo); });
  FHeader.Root = builder.Finish();
  runs.Flush();
  // Pages allocated later follow behind the built ones.
  FEnd = builder.EndOffset();
}

void TNtxTree::WriteChanges(const std::function<void()>& WriteHeader, bool Alone) {
  std::vector<std::uint8_t> bytes(kPageSize);
  // A page is never both here and in FDirty: Release takes it out of the one, Allocate out of the
  // other.
  for (const auto& [page, raw] : FRawPages) FIo.WritePage(page, raw.data());
  TPageRuns runs(FIo);
  // In page order: whole pages next to each other go out in one write.
  std::vector<std::uint32_t> pages;
  pages.reserve(FDirty.size());
  for (const auto& entry : FDirty) pages.push_back(entry.first);
  std::sort(pages.begin(), pages.end());
  for (const std::uint32_t page : pages) {
    TDirty& dirty = FDirty[page];
    // Dirty nodes must still be in the cache, as the result of Find is used without a test.
    TNtxNode& node = *FNodes.Find(page);
    EncodeNtxPage(node, FHeader, bytes.data());
    // What was written is the slot order from now on.
    if (node.Slots.empty())
      for (std::int32_t i = 0; i <= FHeader.MaxKeys; ++i) node.Slots.push_back(static_cast<std::uint16_t>(NtxItemOffset(node, FHeader, i)));
    if (dirty.Whole) {
      runs.Write(page, bytes.data());
      continue;
    }
    // Ranges close together go in one write (the count and the slot entries of most pages).
    std::sort(dirty.Ranges.begin(), dirty.Ranges.end());
    // With ranges 0-2, 6-16 and 600-620 (ends exclusive), the first two go out as 0-16; 600 lies
    // more than 128 bytes behind 16 and gets its own write. The bytes between come from the same
    // encoding.
    for (std::size_t i = 0; i < dirty.Ranges.size();) {
      std::size_t from = dirty.Ranges[i].first, to = dirty.Ranges[i].second;
      for (++i; i < dirty.Ranges.size() && dirty.Ranges[i].first <= to + 128; ++i) to = std::max(to, dirty.Ranges[i].second);
      FIo.WriteBytes(page + static_cast<std::uint32_t>(from), bytes.data() + from, static_cast<std::int32_t>(to - from));
    }
  }
  runs.Flush();
  FRawPages.clear();
  FDirty.clear();
  // A file held alone counts one change for all of that time: nobody reads the counter meanwhile.
  if (Alone && FCountedAlone && !FHeaderChanged) return;
  // The counter has 16 bits and goes from 65,535 back to 0, so it can tell that something changed
  // but not which state is newer. The header follows the pages, so its root and free chain name
  // pages already handed to FIo.
  ++FHeader.Version;
  FHeaderChanged = false;
  FCountedAlone = Alone;
  WriteHeader();
}
