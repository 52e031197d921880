/*
 * Translates between language driver bytes, pairs of code page and locale, and driver names. The
 * tables run in parallel, indexed by the driver byte, and one search serves both directions: it
 * compares its key with locales when a byte or name is wanted for a locale, and with packed
 * suffixes when a name is parsed. A result of 0 means no match.
 */
#include "engine/table/language_drivers.h"

#include <cctype>
#include <limits>
#include <string>

#include "engine/messages/dbf_error.h"
#include "engine/messages/language_driver_messages.h"
#include "engine/table/field_text_numbers.h"

namespace {

// Unpacks up to three characters, lowest byte first, stopping at a zero byte: 0x304544 gives
// "DE0".
std::string SuffixText(std::uint32_t suffix) {
  std::string text;
  for (int i = 0; i < 3; ++i) {
    const char c = static_cast<char>((suffix >> (8 * i)) & 0xFF);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// The name parsers read a code page part of three characters; "WIN" makes the four-digit 1252 fit.
std::string CodePageText(int codePage) {
  return codePage == 1252 ? std::string("WIN") : std::to_string(codePage);
}

// Characters From..To (counting from 1) of Name, as far as it has them.
std::string_view Characters(std::string_view name, std::size_t from, std::size_t to) {
  // Without this check substr would throw for a name that ends well before From.
  if (name.size() < from) return {};
  return name.substr(from - 1, to - from + 1);
}

}  // namespace

std::uint8_t SearchLanguageDriver(int CodePage, std::uint32_t Key, const TLanguageDriverTable& Table,
                                  bool PreferFoxPro) {
  int dbaseMatch = 0;
  int foxProMatch = 0;
  for (int langId = 0; langId < 256; ++langId) {
    const auto index = static_cast<std::size_t>(langId);
    if (CodePage != 0 && LanguageDriverCodePages[index] != CodePage) continue;
    if (Table[index] != Key) continue;
    if (IsDBaseLanguageDriver(langId)) dbaseMatch = langId;
    else if (IsFoxProLanguageDriver(langId)) foxProMatch = langId;
  }
  if (dbaseMatch != 0 && !(PreferFoxPro && foxProMatch != 0))
    return static_cast<std::uint8_t>(dbaseMatch);
  return static_cast<std::uint8_t>(foxProMatch);
}

std::uint8_t LanguageDriverForLocale(int CodePage, std::uint32_t Locale, bool PreferFoxPro) {
  const std::uint32_t key = Locale & 0xFFFF;
  const std::uint8_t langId = SearchLanguageDriver(CodePage, key, LanguageDriverLocales, PreferFoxPro);
  if (langId != 0) return langId;
  return SearchLanguageDriver(0, key, LanguageDriverLocales, PreferFoxPro);
}

std::uint8_t FoxProLanguageDriver(std::uint8_t LangId) {
  const int codePage = LanguageDriverCodePages[LangId];
  // Code page 0 has to leave here, since the search below would take it to mean any code page.
  if (IsFoxProLanguageDriver(LangId) || codePage == 0) return LangId;
  const std::uint8_t ofLocale = SearchLanguageDriver(codePage, LanguageDriverLocales[LangId], LanguageDriverLocales, true);
  // The search only prefers FoxPro and may still return a dBase byte, so the group is checked
  // again.
  if (ofLocale != 0 && IsFoxProLanguageDriver(ofLocale)) return ofLocale;
  for (int langId = 1; langId < 256; ++langId) {
    if (IsFoxProLanguageDriver(langId) && LanguageDriverCodePages[static_cast<std::size_t>(langId)] == codePage)
      return static_cast<std::uint8_t>(langId);
  }
  return LangId;
}

std::string LanguageDriverName(int CodePage, std::uint32_t Locale, bool PreferFoxPro) {
  const std::uint8_t langId = LanguageDriverForLocale(CodePage, Locale, PreferFoxPro);
  // When no byte matched, langId is 0 and entry 0 of the suffix table decides the name.
  const std::uint32_t suffix = LanguageDriverSuffixes[langId];
  if (suffix == kLanguageDriverNoName) return {};
  if (PreferFoxPro) return "FOX" + SuffixText(suffix) + CodePageText(CodePage);
  if (suffix == kLanguageDriverSpecialName) return "BGDB868";
  return "DB" + CodePageText(CodePage) + SuffixText(suffix);
}

std::uint8_t LanguageDriverFromName(std::string_view Name) {
  const bool foxPro = Name.substr(0, 3) == "FOX";
  // The two forms order their parts differently: "DB437DE0" splits into 437 and "DE0", while
  // "FOXDE437" splits into "DE" and 437.
  const std::string_view codePageText = foxPro ? Characters(Name, 6, 8) : Characters(Name, 3, 5);
  const std::string_view keyText = foxPro ? Characters(Name, 4, 5) : Characters(Name, 6, 8);
  int codePage = 0;
  if (codePageText == "WIN") {
    codePage = 1252;
  } else if (codePageText == "REW") {
    codePage = 1255;
  } else {
    // A default that no code page uses keeps a parsed 0 apart from a failure.
    constexpr std::int32_t kNotANumber = std::numeric_limits<std::int32_t>::min();
    codePage = ParseFieldInt(codePageText.data(), static_cast<int>(codePageText.size()), kNotANumber);
    if (codePage == kNotANumber) {
      // Stop at the first zero byte so the message shows printable text.
      const std::string shown(codePageText.substr(0, codePageText.find('\0')));
      throw EDbfError(InvalidIntegerValueMessage(shown));
    }
  }
  // Packs the suffix as SuffixText unpacks it, first character lowest; the unsigned cast keeps
  // characters from 0x80 up from setting higher bits.
  std::uint32_t key = 0;
  for (std::size_t i = 0; i < keyText.size(); ++i)
    key |= static_cast<std::uint32_t>(static_cast<unsigned char>(keyText[i])) << (8 * i);
  return SearchLanguageDriver(codePage, key, LanguageDriverSuffixes, foxPro);
}

int CodePageFromLanguageDriverName(std::string_view Name) {
  if (Name.substr(0, 2) == "DB") {
    if (Characters(Name, 3, 5) == "WIN") return 1252;
    if (Characters(Name, 3, 8) == "HEBREW") return 1255;
    const std::string_view digits = Characters(Name, 3, 5);
    int codePage = ParseFieldInt(digits.data(), static_cast<int>(digits.size()), 0);
    // A fourth digit lies outside the three parsed: "DB1252.." gives 125, then 125 * 10 + 2 =
    // 1252, while "DB437DE0" stays 437.
    if (Name.size() >= 6 && std::isdigit(static_cast<unsigned char>(Name[5])))
      codePage = codePage * 10 + (Name[5] - '0');
    return codePage;
  }
  if (Name.substr(0, 3) == "FOX") {
    const std::string_view digits = Characters(Name, 6, 8);
    if (digits == "WIN") return 1252;
    return ParseFieldInt(digits.data(), static_cast<int>(digits.size()), 0);
  }
  return 0;
}
