/*
 * Translates NTX header and tree pages between their bytes and the TNtxHeader and TNtxNode
 * structures, working on page buffers and leaving file access to the caller. Decoding checks
 * lengths, counts and offsets and returns a text naming the first fault, or an empty one when the
 * page is usable. A tree page starts with a key count and a table of slots, each giving the place
 * of an item in the page; decoded nodes keep that table so that encoding can put the items back
 * where they were. Free pages use the same format, with the next free page in the first child.
 */
#include "engine/index/ntx_layout.h"

#include <algorithm>
#include <cstring>

#include "engine/table/byte_order.h"

using namespace ntx_layout;

namespace {

// The length is bounded by the field, so text that fills it without a zero is taken whole and
// nothing behind it is read.
std::string ZeroTerminated(const std::uint8_t* Text, std::size_t Size) {
  const auto* chars = reinterpret_cast<const char*>(Text);
  return std::string(chars, strnlen(chars, Size));
}

// Two bytes of key count, then two for each of MaxKeys + 1 slots: with 50 keys the items start at
// 2 + 2 * 51 = 104.
std::size_t ItemsStart(const TNtxHeader& Header) { return 2 + 2 * static_cast<std::size_t>(Header.MaxKeys + 1); }

// Offset 0 is the header page and fails here, which leaves 0 free to mean "no page" in child and
// free-page links.
bool PageOffsetFits(std::uint32_t Offset, std::int64_t FileSize) {
  return Offset >= static_cast<std::uint32_t>(kPageSize) && Offset % kPageSize == 0 &&
         static_cast<std::int64_t>(Offset) + kPageSize <= FileSize;
}

}  // namespace

std::string TNtxHeader::UpdateRefusal() const {
  // Stricter than DecodeNtxHeader, which asks only for the kPlain bits: a file with further,
  // unknown bits can be read but not changed.
  if ((Signature & ~kKnownBits) != 0 || (Signature & kPlain) != kPlain) return "its header signature is unknown";
  if ((Signature & kTemporary) != 0) return "it is a temporary index";
  return {};
}

// Header is filled before the checks run, so after a fault it holds values that must not be used;
// the caller decodes into a temporary.
std::string DecodeNtxHeader(const std::uint8_t* Page, std::int64_t FileSize, TNtxHeader& Header) {
  Header.Signature = ReadLE16(Page + kSignature);
  Header.Version = ReadLE16(Page + kVersion);
  Header.Root = ReadLE32(Page + kRoot);
  Header.FreePage = ReadLE32(Page + kFreePage);
  const std::int32_t itemSize = ReadLE16(Page + kItemSize);
  Header.KeyLen = ReadLE16(Page + kKeyLen);
  Header.Decimals = ReadLE16(Page + kDecimals);
  Header.MaxKeys = ReadLE16(Page + kMaxKeys);
  Header.HalfKeys = ReadLE16(Page + kHalfKeys);
  Header.Expression = ZeroTerminated(Page + kExpression, kExpressionSize);
  Header.Unique = Page[kUnique] != 0;
  Header.Descending = Page[kDescending] == 1;
  Header.ForExpression = (Header.Signature & kConditional) != 0
                             ? ZeroTerminated(Page + kForExpression, kForExpressionSize)
                             : std::string();
  if ((Header.Signature & kPlain) != kPlain) return "the signature " + std::to_string(Header.Signature) + " is no NTX one";
  if (Header.KeyLen < 1 || Header.KeyLen > 256) return "key length " + std::to_string(Header.KeyLen) + " out of range";
  // The stored item size must equal the one computed from the key length, since all later offsets
  // are worked out from the computed one.
  if (itemSize != Header.ItemSize()) return "item size " + std::to_string(itemSize) + " does not fit the key length";
  // Writers use every item a page holds; fewer is no harm, more would run off the page.
  if (Header.MaxKeys < 2 || Header.MaxKeys > MaxKeysFor(itemSize))
    return "maximum key count " + std::to_string(Header.MaxKeys) + " does not fit a page";
  if (Header.HalfKeys < 1 || Header.HalfKeys > Header.MaxKeys / 2)
    return "half page count " + std::to_string(Header.HalfKeys) + " out of range";
  if (Header.Decimals < 0 || Header.Decimals >= Header.KeyLen) return "decimals out of range";
  if (Header.Expression.empty()) return "no key expression";
  if (!PageOffsetFits(Header.Root, FileSize)) return "root page outside the file";
  if (Header.FreePage != 0 && !PageOffsetFits(Header.FreePage, FileSize)) return "free page outside the file";
  return {};
}

void EncodeNtxHeader(const TNtxHeader& Header, std::uint8_t* Page) {
  WriteLE16(Page + kSignature, Header.Signature);
  WriteLE16(Page + kVersion, Header.Version);
  WriteLE32(Page + kRoot, Header.Root);
  WriteLE32(Page + kFreePage, Header.FreePage);
  WriteLE16(Page + kItemSize, static_cast<std::uint16_t>(Header.ItemSize()));
  WriteLE16(Page + kKeyLen, static_cast<std::uint16_t>(Header.KeyLen));
  WriteLE16(Page + kDecimals, static_cast<std::uint16_t>(Header.Decimals));
  WriteLE16(Page + kMaxKeys, static_cast<std::uint16_t>(Header.MaxKeys));
  WriteLE16(Page + kHalfKeys, static_cast<std::uint16_t>(Header.HalfKeys));
  std::memset(Page + kExpression, 0, kExpressionSize);
  // At most one byte less than the field is copied; with the zeros set before, the text always
  // ends in a zero and no rest of a longer one stays behind.
  std::memcpy(Page + kExpression, Header.Expression.data(), std::min(Header.Expression.size(), kExpressionSize - 1));
  Page[kUnique] = Header.Unique ? 1 : 0;
  Page[kDescending] = Header.Descending ? 1 : 0;
  std::memset(Page + kForExpression, 0, kForExpressionSize);
  std::memcpy(Page + kForExpression, Header.ForExpression.data(),
              std::min(Header.ForExpression.size(), kForExpressionSize - 1));
  // The condition bit follows the expression rather than the signature handed in, so the two agree
  // in the page; this write replaces the signature stored above.
  std::uint16_t signature = Header.Signature;
  if (Header.ForExpression.empty())
    signature &= static_cast<std::uint16_t>(~kConditional);
  else
    signature |= kConditional;
  WriteLE16(Page + kSignature, signature);
}

TNtxHeader NewNtxHeader(const std::string& Expression, std::int32_t KeyLen, std::int32_t Decimals) {
  TNtxHeader header;
  header.KeyLen = KeyLen;
  header.Decimals = Decimals;
  header.MaxKeys = MaxKeysFor(header.ItemSize());
  header.HalfKeys = header.MaxKeys / 2;
  header.Expression = Expression;
  // The root is the first page after the header page.
  header.Root = kPageSize;
  return header;
}

std::string DecodeNtxPage(const std::uint8_t* Page, const TNtxHeader& Header, std::uint32_t PageOffset,
                          std::int64_t FileSize, TNtxNode& Node) {
  const std::int32_t count = ReadLE16(Page);
  if (count > Header.MaxKeys) return "page " + std::to_string(PageOffset) + " holds " + std::to_string(count) + " keys";
  const std::size_t itemSize = static_cast<std::size_t>(Header.ItemSize());
  const std::size_t first = ItemsStart(Header);
  const std::size_t keyLen = static_cast<std::size_t>(Header.KeyLen);
  // A page with 3 keys has 4 children, 3 record numbers and 3 * KeyLen key bytes: child i leads to
  // the entries before key i, the last child to those after the final key.
  Node.Children.assign(static_cast<std::size_t>(count) + 1, 0);
  Node.RecNos.assign(static_cast<std::size_t>(count), 0);
  Node.Keys.resize(static_cast<std::size_t>(count) * keyLen);
  for (std::int32_t i = 0; i <= count; ++i) {
    const std::size_t offset = ReadLE16(Page + 2 + 2 * i);
    if (offset < first || offset + itemSize > static_cast<std::size_t>(kPageSize) || (offset - first) % itemSize != 0)
      return "page " + std::to_string(PageOffset) + " names an item outside its storage";
    const std::uint8_t* item = Page + offset;
    Node.Children[static_cast<std::size_t>(i)] = ReadLE32(item);
    // The item after the last key carries only a child.
    if (i == count) break;
    Node.RecNos[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(ReadLE32(item + 4));
    std::memcpy(Node.Keys.data() + static_cast<std::size_t>(i) * keyLen, item + kItemHeader, keyLen);
  }
  // The slot table is kept when it is a permutation of the item places, as writers leave it.
  Node.Slots.resize(static_cast<std::size_t>(Header.MaxKeys) + 1);
  std::vector<bool> taken(Node.Slots.size(), false);
  for (std::size_t i = 0; i < Node.Slots.size(); ++i) {
    const std::size_t offset = ReadLE16(Page + 2 + 2 * i);
    // With items from 104 on and 18 bytes each, offset 140 is place 2. An offset before the items
    // gets a place past the end, so the subtraction cannot wrap.
    const std::size_t place = offset >= first ? (offset - first) / itemSize : taken.size();
    if (offset < first || (offset - first) % itemSize != 0 || place >= taken.size() || taken[place]) {
      Node.Slots.clear();
      break;
    }
    taken[place] = true;
    Node.Slots[i] = static_cast<std::uint16_t>(offset);
  }
  // A page is a leaf when its children are 0; a branch names a page for every child.
  const bool branch = Node.Children[0] != 0;
  for (const std::uint32_t child : Node.Children) {
    if (!branch && child != 0) return "leaf page " + std::to_string(PageOffset) + " names a child";
    // A page naming itself as a child would send a descent round in a circle.
    if (branch && (!PageOffsetFits(child, FileSize) || child == PageOffset))
      return "page " + std::to_string(PageOffset) + " names a child outside the file";
  }
  // Only a leaf may be empty, as the root of an order without records is.
  if (branch && count == 0) return "branch page " + std::to_string(PageOffset) + " holds no key";
  return {};
}

void EncodeNtxPage(const TNtxNode& Node, const TNtxHeader& Header, std::uint8_t* Page) {
  std::memset(Page, 0, kPageSize);
  const std::size_t keyLen = static_cast<std::size_t>(Header.KeyLen);
  WriteLE16(Page, static_cast<std::uint16_t>(Node.Count()));
  for (std::int32_t i = 0; i <= Header.MaxKeys; ++i) {
    const std::size_t offset = NtxItemOffset(Node, Header, i);
    WriteLE16(Page + 2 + 2 * i, static_cast<std::uint16_t>(offset));
    // Slots past the last child still get their offset, so the table stays complete, but their
    // items remain zero.
    if (i > Node.Count()) continue;
    std::uint8_t* item = Page + offset;
    WriteLE32(item, Node.Children.empty() ? 0 : Node.Children[static_cast<std::size_t>(i)]);
    if (i == Node.Count()) continue;
    WriteLE32(item + 4, static_cast<std::uint32_t>(Node.RecNos[static_cast<std::size_t>(i)]));
    std::memcpy(item + kItemHeader, Node.Keys.data() + static_cast<std::size_t>(i) * keyLen, keyLen);
  }
}

std::size_t NtxItemOffset(const TNtxNode& Node, const TNtxHeader& Header, std::int32_t Slot) {
  // A kept table has exactly MaxKeys + 1 entries; any other size, such as the empty one of a new
  // node, means the items lie in slot order.
  if (Node.Slots.size() == static_cast<std::size_t>(Header.MaxKeys) + 1) return Node.Slots[static_cast<std::size_t>(Slot)];
  return ItemsStart(Header) + static_cast<std::size_t>(Slot) * static_cast<std::size_t>(Header.ItemSize());
}

void EncodeFreeNtxPage(std::uint32_t Next, const TNtxHeader& Header, std::uint8_t* Page) {
  // No keys and a single child: the link to the next free page lands where NextFreeNtxPage looks
  // for it, in the item of the first slot.
  TNtxNode empty;
  empty.Children.assign(1, Next);
  EncodeNtxPage(empty, Header, Page);
}

std::uint32_t NextFreeNtxPage(const std::uint8_t* Page, const TNtxHeader& Header) {
  const std::size_t offset = ReadLE16(Page + 2);
  const std::size_t itemSize = static_cast<std::size_t>(Header.ItemSize());
  // An item that would lie outside the page's storage gives 0, the value that also marks the end
  // of the free list.
  if (offset < ItemsStart(Header) || offset + itemSize > static_cast<std::size_t>(kPageSize)) return 0;
  return ReadLE32(Page + offset);
}
