/*
 * Converts text between code pages and to and from UTF-8. The functions get their converters from
 * ConverterFor, where equal pointers mean the same page. Two single-byte pages are joined by a
 * 256-byte table, built once per pair; other conversions go through UTF-16 in a scratch string of
 * the calling thread. ConvertBuffer does the work for ConvertText and for the OEM/ANSI functions,
 * which add the rule that the length must not change.
 */
#include "platform/os/code_pages.h"

#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/os/code_page_converter.h"
#include "platform/os/recent_lookups.h"
#include "platform/os/user_locale.h"

namespace os {

namespace {

// Every code page a dBase language driver names, and the pages Windows pairs with locales.
constexpr std::uint32_t kKnownCodePages[] = {
    437,  620,  720,  737,  775,  850,  852,  855,  857,  858,  860,  861,   862,   863,   864,  865,
    866,  867,  868,  869,  874,  895,  932,  936,  949,  950,  1250, 1251,  1252,  1253,  1254, 1255,
    1256, 1257, 1258, 10000, 10006, 10007, 10029};

// Byte-to-byte tables between two single-byte code pages, built once per pair.
const TByteTable& BuiltPairTable(const TCodePageConverter& from, const TCodePageConverter& to) {
  // Tables are not removed from the map, so the references handed out stay valid while the process
  // runs, also in the per-thread lookups of PairTable.
  static std::mutex mutex;
  static std::map<std::pair<std::uint32_t, std::uint32_t>, std::unique_ptr<TByteTable>> tables;
  std::lock_guard<std::mutex> lock(mutex);
  // The direction counts: 437 to 1252 and 1252 to 437 are two entries.
  auto& slot = tables[{from.CodePage(), to.CodePage()}];
  if (!slot) {
    auto table = std::make_unique<TByteTable>();
    for (int byte = 0; byte < 256; ++byte) {
      const char16_t c = from.DecodeByte(static_cast<std::uint8_t>(byte));
      char out = '?';
      if (c != TCodePageConverter::kUnmapped) {
        // In a table from 437 to 1252, byte 0x80 decodes to U+00C7 and is written as 0xC7. The
        // capacity of 1 keeps ICU from adding a terminator behind out.
        const auto written = to.Encode(std::u16string_view(&c, 1), &out, 1);
        if (!written || *written != 1) out = '?';
      }
      (*table)[static_cast<std::size_t>(byte)] = out;
    }
    slot = std::move(table);
  }
  return *slot;
}

const TByteTable& PairTable(const TCodePageConverter& from, const TCodePageConverter& to) {
  // Keyed by address, which works because the registry holds one lasting converter per page. A
  // remembered pair does not take the lock of BuiltPairTable.
  thread_local TRecentLookups<std::pair<const TCodePageConverter*, const TCodePageConverter*>, const TByteTable*> recent;
  return *recent.Get({&from, &to}, [&] { return &BuiltPairTable(from, to); });
}

std::u16string& ScratchUtf16() {
  // Reusing the string saves an allocation per conversion. Its contents last until the next
  // conversion on this thread, so no reference to it may be kept across such a call.
  thread_local std::u16string scratch;
  return scratch;
}

// Converts with the length kept, as the OEM/ANSI conversions must; a multi-byte pair that
// does not fit keeps the bytes it could not convert.
void ConvertKeepingLength(std::uint32_t from, std::uint32_t to, const char* src, std::size_t length,
                          char* dest) {
  const auto* source = ConverterFor(from);
  const auto* target = ConverterFor(to);
  if (source == nullptr || target == nullptr || source == target) {
    // With a page missing or both the same, the bytes pass unchanged; memmove allows the two
    // buffers to overlap.
    if (src != dest) std::memmove(dest, src, length);
    return;
  }
  // Converted into a separate string, so that dest may be src and stays untouched until the result
  // is known to fit.
  std::string converted(length, '\0');
  const auto written = ConvertBuffer(from, to, src, length, converted.data(), length);
  // A result longer than the source gives nothing, and then the whole text is copied unconverted.
  if (!written) {
    if (src != dest) std::memmove(dest, src, length);
    return;
  }
  std::memcpy(dest, converted.data(), *written);
  // Two double-byte characters, 4 bytes, become 2 bytes in a single-byte page; 2 blanks fill the
  // rest.
  if (*written < length) std::memset(dest + *written, ' ', length - *written);
}

}  // namespace

bool CodePageInstalled(std::uint32_t codePage) { return ConverterFor(codePage) != nullptr; }

// Asking opens the converters, so the first call is costly; later ones find them in the registry.
// The result follows the ascending order of the list.
std::vector<std::uint32_t> InstalledCodePages() {
  std::vector<std::uint32_t> installed;
  for (const std::uint32_t codePage : kKnownCodePages) {
    if (CodePageInstalled(codePage)) installed.push_back(codePage);
  }
  return installed;
}

bool IsSingleByteCodePage(std::uint32_t codePage) {
  const auto* converter = ConverterFor(codePage);
  // Also false for a page that is not installed, so false alone does not mean multi-byte.
  return converter != nullptr && converter->IsSingleByte();
}

const TByteTable* SingleByteTable(std::uint32_t fromCodePage, std::uint32_t toCodePage) {
  const auto* source = ConverterFor(fromCodePage);
  const auto* target = ConverterFor(toCodePage);
  // Null also stands for "nothing to convert" when both pages are the same, so callers cannot take
  // it as an error by itself.
  if (source == nullptr || target == nullptr || source == target) return nullptr;
  if (!source->IsSingleByte() || !target->IsSingleByte()) return nullptr;
  return &PairTable(*source, *target);
}

std::optional<std::size_t> ConvertBuffer(std::uint32_t fromCodePage, std::uint32_t toCodePage,
                                         const char* src, std::size_t length, char* dest,
                                         std::size_t destCapacity) {
  const auto* source = ConverterFor(fromCodePage);
  const auto* target = ConverterFor(toCodePage);
  if (source == nullptr || target == nullptr) return std::nullopt;
  // Also true for 0 and the ANSI page's own number. The bytes are copied without checking that
  // they are valid in the page.
  if (source == target) {
    if (length > destCapacity) return std::nullopt;
    if (src != dest && length > 0) std::memmove(dest, src, length);
    return length;
  }
  if (source->IsSingleByte() && target->IsSingleByte()) {
    if (length > destCapacity) return std::nullopt;
    const TByteTable& table = PairTable(*source, *target);
    // Each byte is read before its place is written, so converting in place works.
    for (std::size_t i = 0; i < length; ++i) dest[i] = table[static_cast<std::uint8_t>(src[i])];
    return length;
  }
  // Decode would return an empty text for this length, which would look like a successful
  // conversion to zero bytes.
  if (length > kMaxConvertibleLength) return std::nullopt;
  std::u16string& decoded = ScratchUtf16();
  // The source is decoded completely before dest is written, so the buffers may overlap on this
  // path too.
  source->Decode(std::string_view(src, length), decoded);
  return target->Encode(decoded, dest, destCapacity);
}

std::optional<std::string> ConvertText(std::uint32_t fromCodePage, std::uint32_t toCodePage,
                                       std::string_view text) {
  const auto* source = ConverterFor(fromCodePage);
  const auto* target = ConverterFor(toCodePage);
  if (source == nullptr || target == nullptr) return std::nullopt;
  // A two-byte character never turns into more than two bytes, a one-byte one into more
  // than the target's longest character.
  std::string out(text.size() * (target->IsSingleByte() ? 1 : 2), '\0');
  const auto written = ConvertBuffer(fromCodePage, toCodePage, text.data(), text.size(), out.data(), out.size());
  if (!written) return std::nullopt;
  out.resize(*written);
  return out;
}

std::optional<std::string> ToUtf8(std::uint32_t codePage, std::string_view text) {
  const auto* converter = ConverterFor(codePage);
  if (converter == nullptr || text.size() > kMaxConvertibleLength) return std::nullopt;
  std::u16string& decoded = ScratchUtf16();
  converter->Decode(text, decoded);
  // One UTF-16 unit takes at most 3 bytes, as the euro sign does; a surrogate pair takes 4 for its
  // two units. With the length limit above, the product still fits ICU's 32-bit count.
  std::string out(decoded.size() * 3, '\0');
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written, decoded.data(),
                     static_cast<int32_t>(decoded.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::optional<std::string> FromUtf8(std::uint32_t codePage, std::string_view utf8) {
  const auto* converter = ConverterFor(codePage);
  if (converter == nullptr || utf8.size() > kMaxConvertibleLength) return std::nullopt;
  // A UTF-8 text never has more UTF-16 units than bytes; broken sequences become U+FFFD.
  std::u16string& decoded = ScratchUtf16();
  decoded.resize(utf8.size());
  int32_t units = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(decoded.data(), static_cast<int32_t>(decoded.size()), &units, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  decoded.resize(static_cast<std::size_t>(units));
  std::string out(decoded.size() * (converter->IsSingleByte() ? 1 : 2), '\0');
  // Characters the page lacks become a best fit or '?' without an error; FirstUnmappableCharacter
  // finds them beforehand.
  const auto written = converter->Encode(decoded, out.data(), out.size());
  if (!written) return std::nullopt;
  out.resize(*written);
  return out;
}

bool PrintableAsciiAsIs(std::uint32_t codePage) {
  const TCodePageConverter* converter = ConverterFor(codePage);
  if (converter == nullptr) return false;
  static std::mutex mutex;
  static std::map<std::uint32_t, bool> known;
  std::lock_guard<std::mutex> lock(mutex);
  // Keyed by the converter's own number, so a call with 0 shares the entry of the real ANSI page.
  const auto found = known.find(converter->CodePage());
  if (found != known.end()) return found->second;
  std::string printable;
  for (char c = 0x20; c < 0x7F; ++c) printable += c;
  // Both directions must return the 95 characters unchanged; a failed conversion holds no value
  // and compares unequal.
  const bool asIs = ToUtf8(codePage, printable) == printable && FromUtf8(codePage, printable) == printable;
  known.emplace(converter->CodePage(), asIs);
  return asIs;
}

bool IsPrintableAscii(std::string_view text) {
  // One unsigned comparison checks both ends: 0x20 gives 0 and 0x7E gives 0x5E, which pass, while
  // 0x7F gives 0x5F and 0x1F wraps to 0xFF. Empty text counts as printable.
  for (const char c : text)
    if (static_cast<unsigned char>(c - 0x20) >= 0x5F) return false;
  return true;
}

std::optional<char32_t> FirstUnmappableCharacter(std::uint32_t codePage, std::string_view utf8) {
  const auto* converter = ConverterFor(codePage);
  // The same answer as for a text that fits entirely, so callers have to check separately that the
  // page is installed.
  if (converter == nullptr) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(utf8.size(), kMaxConvertibleLength));
  for (std::int32_t i = 0; i < length;) {
    UChar32 character = 0;
    // Moves i past the whole sequence, which is why the loop has no step of its own, and sets a
    // negative character for a broken one.
    U8_NEXT(bytes, i, length, character);
    if (character < 0) return kInvalidUtf8;
    if (character < 0x80) continue;
    // Exact encoding, so a character that Encode would replace by a best fit is reported as well.
    if (!converter->EncodeExact(static_cast<char32_t>(character))) return static_cast<char32_t>(character);
  }
  return std::nullopt;
}

void OemToAnsiBuffer(const char* src, std::size_t length, char* dest) {
  // dest needs room for length bytes and may be src.
  ConvertKeepingLength(OemCodePage(), AnsiCodePage(), src, length, dest);
}

void AnsiToOemBuffer(const char* src, std::size_t length, char* dest) {
  ConvertKeepingLength(AnsiCodePage(), OemCodePage(), src, length, dest);
}

}  // namespace os
