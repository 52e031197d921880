/*
 * Decodes single-byte text to UTF-8 by table lookup. For finds or builds the one shared table of a
 * code page under a lock, the constructor fills it through ToUtf8, and Append then only reads it,
 * so it needs no lock.
 */
#include "platform/os/utf8_byte_table.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/os/code_page_converter.h"
#include "platform/os/code_pages.h"

namespace os {

TUtf8ByteTable::TUtf8ByteTable(std::uint32_t codePage) {
  // Each byte as the general conversion decodes it alone, so both ways agree by construction.
  for (int byte = 0; byte < 256; ++byte) {
    const char single = static_cast<char>(byte);
    const std::optional<std::string> utf8 = ToUtf8(codePage, std::string_view(&single, 1));
    // A byte with no result, or one over three bytes, becomes U+FFFD, itself three bytes, so every
    // entry fits Bytes.
    const std::string text = utf8 && !utf8->empty() && utf8->size() <= 3 ? *utf8 : std::string("\xEF\xBF\xBD");
    TSequence& sequence = FSequences[static_cast<std::size_t>(byte)];
    sequence.Length = static_cast<std::uint8_t>(text.size());
    std::memcpy(sequence.Bytes, text.data(), text.size());
    if (byte < 0x80 && (text.size() != 1 || text[0] != single)) FAsciiAsIs = false;
  }
}

const TUtf8ByteTable* TUtf8ByteTable::For(std::uint32_t codePage) {
  const TCodePageConverter* converter = ConverterFor(codePage);
  if (converter == nullptr || !converter->IsSingleByte()) return nullptr;
  static std::mutex mutex;
  static std::map<std::uint32_t, std::unique_ptr<TUtf8ByteTable>> tables;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = tables[converter->CodePage()];
  if (!slot) slot.reset(new TUtf8ByteTable(converter->CodePage()));
  return slot.get();
}

void TUtf8ByteTable::Append(std::string_view text, std::string& out) const {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  if (FAsciiAsIs) {
    // Field texts are mostly ASCII: the leading run goes over as it is.
    while (i < size && bytes[i] < 0x80) ++i;
    out.append(text.data(), i);
    if (i == size) return;
  }
  const std::size_t start = out.size();
  // Reserves the worst case of three bytes per remaining byte; the final resize trims it. For "aé"
  // in 1252, "a" is copied directly, three bytes are reserved, "é" uses two and one is cut.
  out.resize(start + (size - i) * 3);
  char* to = out.data() + start;
  for (; i < size; ++i) {
    const TSequence& sequence = FSequences[bytes[i]];
    // Always copies three bytes but advances by Length, so the next sequence overwrites any
    // surplus.
    std::memcpy(to, sequence.Bytes, 3);
    to += sequence.Length;
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
}

}  // namespace os
