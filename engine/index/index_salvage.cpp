#include "engine/index/index_salvage.h"

#include <algorithm>
#include <memory>

#include "engine/index/index_layout.h"

namespace {

// Printable text of a key expression: the tag header's zero-terminated field, nothing else.
bool PlausibleExpression(const std::string& Text) {
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte != 0x7F;
  });
}

TSalvagedOrder OrderOf(std::vector<std::uint8_t> Header, const std::string& Name) {
  // The view reads a whole tag header; a block cut by the file's end reads zeros behind it.
  Header.resize(std::max<std::size_t>(Header.size(), kMdxGeometry.BlockSize), 0);
  const TTagHeaderView view(Header.data());
  TSalvagedOrder order{Name, view.Expression(), {}};
  if (view.Descending()) order.Options.Include(ixDescending);
  if (view.UniqueMode() == iuUnique) order.Options.Include(ixUnique);
  if (view.UniqueMode() == iuDistinct) order.Options.Include(ixPrimary);
  return order;
}

}  // namespace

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
  if (entryLength < static_cast<std::size_t>(tag->EntryLength()) || entryLength > 64)
    entryLength = level7 ? mdx_header::kEntryLengthVII : mdx_header::kEntryLengthIV;
  for (std::size_t entry = mdx_header::kTagTableBase + entryLength;
       entry + entryLength <= headerSize && orders.size() < static_cast<std::size_t>(kMaxTags); entry += entryLength) {
    tag->SetTag(header.data() + entry);
    const std::int64_t page = tag->GetHeaderPageNo();
    const std::string name = tag->GetTagName();
    const std::int64_t at = page * kMdxGeometry.PageSize;
    if (name.empty() || (page == 0 && entry >= mdx_header::kTagTableBase + entryLength * (1 + header[mdx_header::kTagCount])))
      continue;  // an unused entry
    TSalvagedOrder order;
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
  const std::size_t size = std::min<std::size_t>(File.size(), kNdxGeometry.HeaderSize);
  TSalvagedOrder order = OrderOf({File.begin(), File.begin() + static_cast<std::ptrdiff_t>(size)}, "");
  if (!PlausibleExpression(order.Expression)) return {};
  return {order};
}
