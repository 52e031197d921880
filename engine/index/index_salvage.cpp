/*
 * Recovers order definitions from the bytes of a damaged index file without walking the trees of
 * its keys. For CDX, the tag directory, itself a small tree, is collected first and each tag
 * header it names is then read; for MDX, the fixed table in the file header leads to the tag
 * headers; for NDX, the file header is the definition. Offsets and lengths taken from the file are
 * checked before they are followed. An order is returned only when its key expression passes
 * PlausibleExpression, so an empty expression serves as the sign of failure between the helpers
 * and their callers.
 */
#include "engine/index/index_salvage.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>

#include "engine/index/cdx_layout.h"
#include "engine/index/index_layout.h"
#include "engine/index/node_view.h"
#include "engine/table/byte_order.h"

namespace {

// Printable text of a key expression: the tag header's zero-terminated field, nothing else.
bool PlausibleExpression(const std::string& Text) {
  // Bytes from 0x80 up pass, so expressions with national letters are kept. The cast matters where
  // char is signed: such bytes would be negative and fail the comparison with 0x20.
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte != 0x7F;
  });
}

// Serves MDX tag headers and the NDX file header. Header is taken by value because it may have to
// be lengthened; Condition stays empty.
TSalvagedOrder OrderOf(std::vector<std::uint8_t> Header, const std::string& Name) {
  // The view reads a whole tag header; a block cut by the file's end reads zeros behind it.
  Header.resize(std::max<std::size_t>(Header.size(), kMdxGeometry.BlockSize), 0);
  const TTagHeaderView view(Header.data());
  TSalvagedOrder order{Name, view.Expression(), {}, {}};
  if (view.Descending()) order.Options.Include(ixDescending);
  if (view.UniqueMode() == iuUnique) order.Options.Include(ixUnique);
  if (view.UniqueMode() == iuDistinct) order.Options.Include(ixPrimary);
  return order;
}

constexpr std::int32_t kDirectoryKeyLen = cdx_header::kDirectoryKeyLen;
// The root has depth 0 and depth 8 is still read, so at most nine levels are followed.
constexpr std::size_t kMaxDirectoryDepth = 8;

// The bits of a mask 2^n - 1; -1 for any other value.
int MaskBits(std::uint64_t Mask) { return (Mask & (Mask + 1)) == 0 ? std::bit_width(Mask) : -1; }

// The name a directory key gives, without its padding.
std::string DirectoryName(const TNodeView& View, std::int32_t Entry) {
  const char* key = reinterpret_cast<const char*>(View.KeyOfEntry(Entry));
  // A key of nothing but padding gives an empty name, which SalvageCdxTags skips.
  std::size_t length = kDirectoryKeyLen;
  while (length > 0 && (key[length - 1] == ' ' || key[length - 1] == '\0')) --length;
  return std::string(key, length);
}

// A name FoxPro gives a tag: a letter or underscore, then letters, digits and underscores.
bool PlausibleTagName(const std::string& Name) {
  if (Name.empty() || !(std::isalpha(static_cast<unsigned char>(Name[0])) || Name[0] == '_')) return false;
  return std::all_of(Name.begin(), Name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The view works directly on Node's bytes, so Node must outlive it and keep its size. The geometry
// is static and outlives every view.
TNodeView DirectoryView(std::vector<std::uint8_t>& Node) {
  static const TIndexGeometry geometry = CdxNodeGeometry(kDirectoryKeyLen);
  return TNodeView(Node.data(), geometry, EntrySizeFor(kDirectoryKeyLen, cdx_memory::kEntryHeaderSize),
                   cdx_memory::kCapacity);
}

// Decodes a directory page into Node. A leaf that does not decode is tried with its redundant
// fields mended: the bit counts from the masks or the masks from the counts, then the key count
// or the free bytes the other gives. A mended leaf counts only when it names tags as FoxPro does.
bool DecodeDirectoryPage(const std::uint8_t* Page, std::vector<std::uint8_t>& Node) {
  using namespace cdx_node;
  // An empty answer from DecodeCdxNode means success. A page that decodes at once is taken without
  // the check of its names.
  if (DecodeCdxNode(Page, kDirectoryKeyLen, ' ', Node.data()).empty()) return true;
  // Only leaves are mended; a branch that does not decode is given up, and the pages below it with
  // it.
  if ((ReadLE16(Page + kAttributes) & kAttributeLeaf) == 0) return false;
  std::uint8_t block[kBlockSize];
  auto decodes = [&] {
    if (!DecodeCdxNode(block, kDirectoryKeyLen, ' ', Node.data()).empty()) return false;
    const TNodeView view = DirectoryView(Node);
    // With no entries the name check below would pass without testing anything, so an empty leaf
    // is no proof of a good mend.
    if (view.Count() == 0) return false;
    for (std::int32_t i = 0; i < view.Count(); ++i)
      if (!PlausibleTagName(DirectoryName(view, i))) return false;
    return true;
  };
  // The first pass believes the masks, the second the bit counts. Masks 0xFFFF, 0x0F and 0x0F give
  // 16, 4 and 4 bits, which fit an entry of 3 bytes; a pass whose sum does not fit is skipped.
  for (int mend = 0; mend < 2; ++mend) {
    // Each pass starts from the page as it was, because the tries of the pass before have changed
    // the copy.
    std::memcpy(block, Page, kBlockSize);
    const int recBits = mend == 0 ? MaskBits(ReadLE32(block + kRecNoMask)) : block[kRecNoBits];
    const int dupBits = mend == 0 ? MaskBits(block[kDuplicateMask]) : block[kDuplicateBits];
    const int trailBits = mend == 0 ? MaskBits(block[kTrailingMask]) : block[kTrailingBits];
    // Every writer fills the entry's bytes with the three fields.
    if (recBits < 1 || recBits > 32 || dupBits < 0 || dupBits > 8 || trailBits < 0 || trailBits > 8 ||
        recBits + dupBits + trailBits != 8 * block[kEntryBytes])
      continue;
    block[kRecNoBits] = static_cast<std::uint8_t>(recBits);
    block[kDuplicateBits] = static_cast<std::uint8_t>(dupBits);
    block[kTrailingBits] = static_cast<std::uint8_t>(trailBits);
    // Shifted in 64 bits, since recBits may be 32 and a 32-bit shift by that much is undefined.
    WriteLE32(block + kRecNoMask, static_cast<std::uint32_t>((std::uint64_t{1} << recBits) - 1));
    block[kDuplicateMask] = static_cast<std::uint8_t>((1u << dupBits) - 1);
    block[kTrailingMask] = static_cast<std::uint8_t>((1u << trailBits) - 1);
    if (decodes()) return true;
    const std::uint16_t count = ReadLE16(block + kCount);
    // The smallest count that decodes to plausible names wins. The entry size cannot be 0 here, as
    // recBits is at least 1 and the sum matched, so the loop ends.
    for (std::int32_t n = 1; n * block[kEntryBytes] <= kLeafRoom; ++n) {
      WriteLE16(block + kCount, static_cast<std::uint16_t>(n));
      if (decodes()) return true;
    }
    // The page's own count returns before the free bytes are varied, so only one of the two
    // differs from the page in any try.
    WriteLE16(block + kCount, count);
    for (std::int32_t free = 0; free <= kLeafRoom; ++free) {
      WriteLE16(block + kFreeBytes, static_cast<std::uint16_t>(free));
      if (decodes()) return true;
    }
  }
  // Node may hold the remains of a failed try, so a caller must not read it after false.
  return false;
}

void CollectCdxDirectory(const std::vector<std::uint8_t>& File, std::uint32_t Offset, std::size_t Depth,
                         std::set<std::uint32_t>& Seen, std::vector<std::pair<std::string, std::uint32_t>>& Tags) {
  // The insert comes last, so only offsets that passed the other checks are remembered. A page
  // reached a second time is ignored, which ends loops and keeps its tags from being listed twice.
  if (Depth > kMaxDirectoryDepth || Offset % cdx_node::kBlockSize != 0 || Offset < cdx_header::kSize ||
      static_cast<std::size_t>(Offset) + cdx_node::kBlockSize > File.size() || !Seen.insert(Offset).second)
    return;
  std::vector<std::uint8_t> node(static_cast<std::size_t>(CdxNodeGeometry(kDirectoryKeyLen).BlockSize));
  if (!DecodeDirectoryPage(File.data() + Offset, node)) return;
  const TNodeView view = DirectoryView(node);
  if (view.IsBranch()) {
    // ChildPage counts blocks and is turned into a byte offset here, while a leaf's RecNo below is
    // already the byte offset of a tag header.
    for (std::int32_t i = 0; i <= view.Count(); ++i)
      CollectCdxDirectory(File, static_cast<std::uint32_t>(view.ChildPage(i)) * cdx_node::kBlockSize, Depth + 1, Seen, Tags);
    return;
  }
  for (std::int32_t i = 0; i < view.Count(); ++i)
    Tags.emplace_back(DirectoryName(view, i), static_cast<std::uint32_t>(view.RecNo(i)));
}

// The order a CDX tag header defines; no expression when the header is not one.
TSalvagedOrder CdxOrderOf(const std::vector<std::uint8_t>& File, std::uint32_t Offset, const std::string& Name) {
  using namespace cdx_header;
  TSalvagedOrder order{Name, {}, {}, {}};
  if (Offset % cdx_node::kBlockSize != 0 || Offset < kSize || static_cast<std::size_t>(Offset) + kSize > File.size())
    return order;
  const std::uint8_t* header = File.data() + Offset;
  const std::int32_t expressionLength = ReadLE16(header + kKeyExpressionLength);
  const std::int32_t forLength = ReadLE16(header + kForLength);
  // Both lengths include the closing zero, so even an absent condition has length 1. The limit on
  // their sum keeps both reads inside the pool.
  if (expressionLength < 1 || forLength < 1 || expressionLength + forLength > kPoolSize) return order;
  const char* pool = reinterpret_cast<const char*>(header + kPool);
  // The condition starts right behind the expression's zero: for "NAME" the expression length is 5
  // and the condition begins at pool + 5.
  const std::string condition(pool + expressionLength, strnlen(pool + expressionLength, static_cast<std::size_t>(forLength - 1)));
  // A condition gone to garbage would change which records the tag holds.
  if (!condition.empty() && !PlausibleExpression(condition)) return order;
  // Set only after the condition has passed, so an early return leaves the expression empty and
  // the caller rejects the order.
  order.Expression.assign(pool, strnlen(pool, static_cast<std::size_t>(expressionLength - 1)));
  order.Condition = condition;
  const std::uint8_t options = header[kOptions];
  // Candidate takes precedence: with both bits set only ixPrimary is included.
  if ((options & kOptionCandidate) != 0) order.Options.Include(ixPrimary);
  else if ((options & kOptionUnique) != 0) order.Options.Include(ixUnique);
  if (ReadLE16(header + kDescending) == 1) order.Options.Include(ixDescending);
  return order;
}

}  // namespace

std::vector<TSalvagedOrder> SalvageCdxTags(const std::vector<std::uint8_t>& File, std::vector<std::string>* Lost) {
  std::vector<TSalvagedOrder> orders;
  if (File.size() < static_cast<std::size_t>(cdx_header::kSize)) return orders;
  std::vector<std::pair<std::string, std::uint32_t>> tags;
  std::set<std::uint32_t> seen;
  CollectCdxDirectory(File, ReadLE32(File.data() + cdx_header::kRoot), 0, seen, tags);
  for (const auto& [name, offset] : tags) {
    // Once the limit on tags is reached the rest are passed over, and they are not reported in
    // Lost either.
    if (name.empty() || orders.size() >= static_cast<std::size_t>(cdx_header::kMaxTags)) continue;
    TSalvagedOrder order = CdxOrderOf(File, offset, name);
    if (PlausibleExpression(order.Expression))
      orders.push_back(std::move(order));
    else if (Lost != nullptr)
      Lost->push_back(name);
  }
  return orders;
}

std::vector<TSalvagedOrder> SalvageMdxTags(const std::vector<std::uint8_t>& File, std::vector<std::string>* Lost) {
  std::vector<TSalvagedOrder> orders;
  const auto headerSize = static_cast<std::size_t>(kMdxGeometry.HeaderSize);
  if (File.size() < headerSize) return orders;
  std::vector<std::uint8_t> header(File.begin(), File.begin() + static_cast<std::ptrdiff_t>(headerSize));
  const bool level7 = header[mdx_header::kVersion] == mdx_header::kVersionVII;
  std::unique_ptr<TIndexTag> tag = level7 ? std::unique_ptr<TIndexTag>(std::make_unique<TMdx7Tag>())
                                          : std::unique_ptr<TIndexTag>(std::make_unique<TMdx4Tag>());
  // The entry length the header gives, unless damage made it one no layout has.
  std::size_t entryLength = header[mdx_header::kTagEntryLength];
  // The tag object reads its fields at fixed places in the entry, so a shorter length than its own
  // is not believed.
  if (entryLength < static_cast<std::size_t>(tag->EntryLength()) || entryLength > 64)
    entryLength = level7 ? mdx_header::kEntryLengthVII : mdx_header::kEntryLengthIV;
  // The first slot of the table is skipped, and the walk runs to the end of the header instead of
  // trusting the tag count.
  for (std::size_t entry = mdx_header::kTagTableBase + entryLength;
       entry + entryLength <= headerSize && orders.size() < static_cast<std::size_t>(kMaxTags); entry += entryLength) {
    tag->SetTag(header.data() + entry);
    const std::int64_t page = tag->GetHeaderPageNo();
    const std::string name = tag->GetTagName();
    const std::int64_t at = page * kMdxGeometry.PageSize;
    // Page 0 marks an unused entry only behind the count: with a count of 3 and entries of 32
    // bytes, that is from base + 128 on. Within the count such an entry goes on, but yields
    // neither an order nor a lost name.
    if (name.empty() || (page == 0 && entry >= mdx_header::kTagTableBase + entryLength * (1 + header[mdx_header::kTagCount])))
      continue;  // an unused entry
    TSalvagedOrder order;
    // Only the block's start must lie inside the file; a block cut by the end is passed on short
    // and OrderOf fills it with zeros.
    if (page >= kMdxGeometry.FirstPage() && at < static_cast<std::int64_t>(File.size())) {
      const auto end = std::min<std::size_t>(File.size(), static_cast<std::size_t>(at + kMdxGeometry.BlockSize));
      order = OrderOf({File.begin() + at, File.begin() + static_cast<std::ptrdiff_t>(end)}, name);
    }
    if (PlausibleExpression(order.Expression))
      orders.push_back(std::move(order));
    else if (Lost != nullptr && page != 0)
      Lost->push_back(name);
  }
  return orders;
}

std::vector<TSalvagedOrder> SalvageNdxOrder(const std::vector<std::uint8_t>& File) {
  // A file shorter than the header is taken as far as it goes; OrderOf supplies zeros for the
  // rest.
  const std::size_t size = std::min<std::size_t>(File.size(), kNdxGeometry.HeaderSize);
  TSalvagedOrder order = OrderOf({File.begin(), File.begin() + static_cast<std::ptrdiff_t>(size)}, "");
  if (!PlausibleExpression(order.Expression)) return {};
  return {order};
}
