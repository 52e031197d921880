/*
 * Changes the case of 8-bit text through byte maps that are worked out once from ICU's Unicode
 * rules. BuildTables fills a pair of 256-byte maps for a locale and code page, BuiltTables keeps
 * them in a process-wide cache under a mutex, and MapInPlace then needs only one array lookup per
 * byte. The public functions differ in where locale and code page come from: the user's settings,
 * the caller, or no language at all. Text never changes its length, because a byte is replaced by
 * exactly one byte or left alone.
 */
#include "platform/os/case_mapping.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/os/code_page_converter.h"
#include "platform/os/locale_ids.h"
#include "platform/os/recent_lookups.h"
#include "platform/os/user_locale.h"

namespace os {

namespace {

// Byte maps of one code page under one locale; bytes that start a two-byte character are
// skipped together with the byte after them.
struct TCaseTables {
  std::array<std::uint8_t, 256> FUpper;
  std::array<std::uint8_t, 256> FLower;
  std::array<bool, 256> FLeadBytes;
};

// The one byte a character maps to in the code page, when it maps to exactly one character
// that the code page holds in one byte.
std::optional<std::uint8_t> MapByte(const TCodePageConverter& converter, const icu::Locale& locale,
                                    char16_t character, bool upper) {
  // The locale matters here: under Turkish rules 'i' becomes the dotted capital U+0130, which code
  // page 1254 holds as 0xDD, while other languages give a plain 'I'.
  icu::UnicodeString text(static_cast<UChar32>(character));
  if (upper) {
    text.toUpper(locale);
  } else {
    text.toLower(locale);
  }
  // Full case mapping can lengthen text: ß becomes "SS", two characters, and is therefore left as
  // it is.
  if (text.countChar32() != 1) return std::nullopt;
  const UChar32 mapped = text.char32At(0);
  if (mapped == character) return std::nullopt;
  // The capital may be missing from the code page: µ (0xB5 in 1252) maps to the Greek capital
  // U+039C, which 1252 lacks, so the byte stays.
  const auto bytes = converter.EncodeExact(static_cast<char32_t>(mapped));
  if (!bytes || bytes->size() != 1) return std::nullopt;
  const auto byte = static_cast<std::uint8_t>((*bytes)[0]);
  // The byte must also decode back to the mapped character, so that the table never holds a
  // one-way encoding.
  if (converter.DecodeByte(byte) != mapped) return std::nullopt;
  return byte;
}

std::unique_ptr<TCaseTables> BuildTables(const TCodePageConverter& converter, const std::string& localeName) {
  auto tables = std::make_unique<TCaseTables>();
  const icu::Locale locale = localeName.empty() ? icu::Locale::getRoot() : icu::Locale(localeName.c_str());
  for (int value = 0; value < 256; ++value) {
    const auto byte = static_cast<std::uint8_t>(value);
    // Starts from the identity, so a byte without a usable mapping stays unchanged.
    tables->FUpper[byte] = tables->FLower[byte] = byte;
    tables->FLeadBytes[byte] = converter.IsLeadByte(byte);
    const char16_t character = converter.DecodeByte(byte);
    if (character == TCodePageConverter::kUnmapped) continue;
    if (const auto upper = MapByte(converter, locale, character, true)) tables->FUpper[byte] = *upper;
    if (const auto lower = MapByte(converter, locale, character, false)) tables->FLower[byte] = *lower;
  }
  return tables;
}

const TCaseTables* BuiltTables(const std::string& localeName, std::uint32_t codePage) {
  const TCodePageConverter* converter = ConverterFor(codePage);
  if (converter == nullptr) return nullptr;
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::uint32_t>, std::unique_ptr<TCaseTables>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  // Keyed by the converter's own number rather than the argument, so that 0 and the explicit ANSI
  // code page share one set of tables.
  auto& slot = cache[{localeName, converter->CodePage()}];
  // Built while the lock is held, so two threads cannot build the same tables. Entries are never
  // removed, which keeps the returned pointers valid for the per-thread lookups.
  if (!slot) slot = BuildTables(*converter, localeName);
  return slot.get();
}

// The tables of a code page under an ICU locale name ("" for the rules of no language);
// nullptr when the code page is not installed.
const TCaseTables* TablesFor(const std::string& localeName, std::uint32_t codePage) {
  // One per thread, so this lookup needs no lock of its own; the mutex is taken only inside
  // BuiltTables.
  thread_local TRecentLookups<std::pair<std::string, std::uint32_t>, const TCaseTables*> recent;
  return recent.Get({localeName, codePage}, [&] { return BuiltTables(localeName, codePage); });
}

const std::string& LanguageNeutral() {
  static const std::string name;
  return name;
}

// The language-neutral tables, asked for once per value while expressions run: found by the
// code page alone.
const TCaseTables* NeutralTablesFor(std::uint32_t codePage) {
  thread_local TRecentLookups<std::uint32_t, const TCaseTables*> recent;
  return recent.Get(codePage, [&] { return BuiltTables(LanguageNeutral(), codePage); });
}

void MapInPlace(const TCaseTables* tables, char* text, std::size_t length, bool upper) {
  if (tables == nullptr) {
    // Without the code page only the ASCII letters are certain.
    for (std::size_t i = 0; i < length; ++i) {
      const char c = text[i];
      if (upper && c >= 'a' && c <= 'z') text[i] = static_cast<char>(c - 'a' + 'A');
      if (!upper && c >= 'A' && c <= 'Z') text[i] = static_cast<char>(c - 'A' + 'a');
    }
    return;
  }
  const auto& map = upper ? tables->FUpper : tables->FLower;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    // The second byte of a pair can look like a letter: in code page 932 the pair 0x83 0x41 is one
    // katakana character, and lowering 0x41 to 0x61 would make it another. A lead byte at the very
    // end just ends the loop.
    if (tables->FLeadBytes[byte]) {
      ++i;
      continue;
    }
    text[i] = static_cast<char>(map[byte]);
  }
}

void MapInPlace(const std::string& localeName, std::uint32_t codePage, char* text, std::size_t length, bool upper) {
  MapInPlace(TablesFor(localeName, codePage), text, length, upper);
}

std::string Mapped(std::uint32_t lcid, std::uint32_t codePage, std::string_view text, bool upper) {
  std::string result(text);
  // Maps the copy in place; the size stays right because the mapping keeps the length.
  MapInPlace(LocaleNameFromLcid(lcid), codePage, result.data(), result.size(), upper);
  return result;
}

}  // namespace

std::string AnsiUpper(std::string_view text) {
  const TUserLocale& locale = UserLocale();
  return Mapped(locale.FLcid, locale.FAnsiCodePage, text, true);
}

std::string AnsiLower(std::string_view text) {
  const TUserLocale& locale = UserLocale();
  return Mapped(locale.FLcid, locale.FAnsiCodePage, text, false);
}

void AnsiUpperBuffer(char* text, std::size_t length) {
  const TUserLocale& locale = UserLocale();
  MapInPlace(LocaleNameFromLcid(locale.FLcid), locale.FAnsiCodePage, text, length, true);
}

void AnsiLowerBuffer(char* text, std::size_t length) {
  const TUserLocale& locale = UserLocale();
  MapInPlace(LocaleNameFromLcid(locale.FLcid), locale.FAnsiCodePage, text, length, false);
}

void CodePageUpperBuffer(std::uint32_t codePage, char* text, std::size_t length) {
  // No locale is consulted, so 'i' becomes 'I' for a Turkish user too.
  MapInPlace(NeutralTablesFor(codePage), text, length, true);
}

void CodePageLowerBuffer(std::uint32_t codePage, char* text, std::size_t length) {
  MapInPlace(NeutralTablesFor(codePage), text, length, false);
}

std::string UpperCase(std::uint32_t lcid, std::uint32_t codePage, std::string_view text) {
  return Mapped(lcid, codePage, text, true);
}

std::string LowerCase(std::uint32_t lcid, std::uint32_t codePage, std::string_view text) {
  return Mapped(lcid, codePage, text, false);
}

}  // namespace os
