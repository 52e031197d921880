/*
 * Turns the bytes of one code page into UTF-16 and back, either through a pair of ICU converters
 * or through a 256-entry table of our own. ConverterFor asks the calling thread's recent lookups
 * first and then a process-wide registry, which builds a converter on first request and also
 * records the pages it could not build. Entries stay in the registry, so callers may keep the
 * pointers while the process runs. Single-byte decoding reads a table fixed at construction and
 * needs no lock; ICU calls after construction hold the converter's mutex.
 */
#include "platform/os/code_page_converter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <vector>

#include "platform/os/own_code_pages.h"
#include "platform/os/recent_lookups.h"
#include "platform/os/user_locale.h"

namespace os {

namespace {

struct TCodePageName {
  std::uint32_t FCodePage;
  const char* FIcuName;
};

// Windows code pages use ICU's Windows tables (ibm-1252 lacks the euro sign at 0x80), the
// DOS code pages the IBM tables. 620, 895, 867 and 868 have no ICU table with the characters
// dBase means by them (ICU's ibm-867 and ibm-868 are other character sets): the first three
// have tables of our own, 868 counts as not installed.
constexpr TCodePageName kCodePageNames[] = {
    {437, "ibm-437"},        {720, "ibm-720"},        {737, "ibm-737"},
    {775, "ibm-775"},        {850, "ibm-850"},        {852, "ibm-852"},
    {855, "ibm-855"},        {857, "ibm-857"},        {858, "ibm-858"},
    {860, "ibm-860"},        {861, "ibm-861"},        {862, "ibm-862"},
    {863, "ibm-863"},        {864, "ibm-864"},        {865, "ibm-865"},
    {866, "ibm-866"},        {869, "ibm-869"},        {874, "windows-874"},
    {932, "windows-932"},    {936, "windows-936"},    {949, "windows-949"},
    {950, "windows-950"},    {1250, "windows-1250"},  {1251, "windows-1251"},
    {1252, "windows-1252"},  {1253, "windows-1253"},  {1254, "windows-1254"},
    {1255, "windows-1255"},  {1256, "windows-1256"},  {1257, "windows-1257"},
    {1258, "windows-1258"},  {10000, "windows-10000"}, {10006, "windows-10006"},
    {10007, "windows-10007"}, {10029, "windows-10029"},
};

// ICU's IBM tables move three ASCII controls about; Windows keeps them in place.
char16_t UnrotateDecoded(char16_t c) {
  // Byte 0x1A comes out of such a table as 0x1C and is put back to 0x1A here; likewise 0x1C
  // arrives as 0x7F, and 0x7F as 0x1A.
  switch (c) {
    case 0x1C: return 0x1A;
    case 0x7F: return 0x1C;
    case 0x1A: return 0x7F;
    default: return c;
  }
}

// The exact inverse of UnrotateDecoded. The three values form a cycle, not a swap, so the two
// functions are not interchangeable and must change together.
char16_t RotateForEncoding(char16_t c) {
  switch (c) {
    case 0x1A: return 0x1C;
    case 0x1C: return 0x7F;
    case 0x7F: return 0x1A;
    default: return c;
  }
}

TCodePageConverter::TConverterHandle OpenConverter(const char* name, bool strict) {
  UErrorCode status = U_ZERO_ERROR;
  TCodePageConverter::TConverterHandle converter(ucnv_open(name, &status));
  if (U_FAILURE(status) || converter == nullptr) return nullptr;
  status = U_ZERO_ERROR;
  if (strict) {
    // With the stop callbacks a bad or unmappable character ends the call with an error status,
    // which the byte probing and EncodeExact rely on.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setFallback(converter.get(), false);
  } else {
    ucnv_setSubstChars(converter.get(), "?", 1, &status);
    ucnv_setFallback(converter.get(), true);
  }
  // ICU calls do nothing once status holds a failure, so one check covers the setters above.
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

// FMutex guards the map, not the converters in it, which have their own lock.
struct TConverterRegistry {
  std::mutex FMutex;
  std::map<std::uint32_t, std::unique_ptr<TCodePageConverter>> FConverters;  // null = missing
};

TConverterRegistry& Registry() {
  static TConverterRegistry registry;
  return registry;
}

// The converter of a code page from the process-wide registry, made on first use.
const TCodePageConverter* RegisteredConverter(std::uint32_t codePage) {
  // Our own tables start from 437's, which is looked up before the registry's lock is taken.
  const TCodePageConverter* base437 =
      IcuConverterName(codePage) == nullptr && codePage != 437 ? RegisteredConverter(437) : nullptr;
  auto& registry = Registry();
  // Held while building too, so two threads asking for one page build it once. The mutex is not
  // recursive: a nested RegisteredConverter call below this line would lock it twice.
  std::lock_guard<std::mutex> lock(registry.FMutex);
  auto found = registry.FConverters.find(codePage);
  // May be null: the page was tried before and is not tried again.
  if (found != registry.FConverters.end()) return found->second.get();
  std::unique_ptr<TCodePageConverter> converter;
  if (const char* name = IcuConverterName(codePage)) {
    auto lenient = OpenConverter(name, false);
    auto strict = OpenConverter(name, true);
    // Both are needed; if either fails to open, the page is recorded as missing.
    if (lenient && strict)
      converter = std::make_unique<TCodePageConverter>(codePage, std::move(lenient), std::move(strict));
  } else if (base437 != nullptr) {
    TCodePageTable table437{};
    for (int byte = 0; byte < 256; ++byte)
      table437[static_cast<std::size_t>(byte)] = base437->DecodeByte(static_cast<std::uint8_t>(byte));
    if (const std::optional<TCodePageTable> table = OwnCodePageTable(codePage, table437))
      converter = std::make_unique<TCodePageConverter>(codePage, *table);
  }
  // A null converter is stored as well, which is what makes the failure remembered.
  return registry.FConverters.emplace(codePage, std::move(converter)).first->second.get();
}

}  // namespace

void TCodePageConverter::TCloser::operator()(UConverter* converter) const { ucnv_close(converter); }

TCodePageConverter::TCodePageConverter(std::uint32_t codePage, TConverterHandle lenient,
                                       TConverterHandle strict)
    : FCodePage(codePage), FLenient(std::move(lenient)), FStrict(std::move(strict)) {
  FSingleByte = ucnv_getMaxCharSize(FLenient.get()) == 1;
  // Each byte is decoded alone by the strict converter, so bytes without a character show up as
  // errors instead of substitutes. No lock is needed, as no other thread has the object yet.
  for (int byte = 0; byte < 256; ++byte) {
    const char source = static_cast<char>(byte);
    UChar target[4];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(FStrict.get());
    const int32_t n = ucnv_toUChars(FStrict.get(), target, 4, &source, 1, &status);
    // A lead byte alone is an unfinished character. In 932, byte 0x81 ends with this status, so it
    // is marked as a lead byte and, the status being a failure, gets kUnmapped below.
    FLeadBytes[byte] = status == U_TRUNCATED_CHAR_FOUND;
    FDecodeTable[byte] = (U_SUCCESS(status) && n == 1) ? target[0] : kUnmapped;
  }
  // The rotation is recognized from the probed bytes, not from the table's name. The decode table
  // is corrected once here; text that passes through ICU is corrected on every call.
  FRotatesControls = FDecodeTable[0x1A] == 0x1C && FDecodeTable[0x7F] == 0x1A;
  if (FRotatesControls) {
    for (auto& c : FDecodeTable) {
      if (c != kUnmapped) c = UnrotateDecoded(c);
    }
  }
}

TCodePageConverter::TCodePageConverter(std::uint32_t codePage, const std::array<char16_t, 256>& table)
    : FCodePage(codePage), FDecodeTable(table) {
  // FLenient and FStrict stay null, by which Encode and EncodeExact recognize an own table.
  // FSingleByte keeps its default of true, so Decode does not reach ICU either.
  for (int byte = 0; byte < 256; ++byte) {
    const char16_t c = table[static_cast<std::size_t>(byte)];
    if (c != kUnmapped) FEncodeTable.emplace_back(c, static_cast<char>(byte));
  }
  // Of two bytes for one character the lower one counts: it comes first.
  std::sort(FEncodeTable.begin(), FEncodeTable.end(), [](const auto& a, const auto& b) {
    // Compared as unsigned: where char is signed, 0xC1 would otherwise sort before 0x41.
    return a.first != b.first ? a.first < b.first
                              : static_cast<std::uint8_t>(a.second) < static_cast<std::uint8_t>(b.second);
  });
}

std::optional<char> TCodePageConverter::OwnByteOf(char16_t character) const {
  // Needs the constructor's order; lower_bound stops at the first of equal characters, which is
  // the one with the lowest byte.
  const auto found = std::lower_bound(FEncodeTable.begin(), FEncodeTable.end(), character,
                                      [](const auto& entry, char16_t c) { return entry.first < c; });
  if (found == FEncodeTable.end() || found->first != character) return std::nullopt;
  return found->second;
}

void TCodePageConverter::Decode(std::string_view text, std::u16string& out) const {
  if (FSingleByte) {
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
      const char16_t c = FDecodeTable[static_cast<std::uint8_t>(text[i])];
      out[i] = c == kUnmapped ? char16_t(0xFFFD) : c;
    }
    return;
  }
  // ICU counts in 32 bits; texts of the engine are far smaller.
  if (text.size() > kMaxConvertibleLength) {
    out.clear();
    return;
  }
  // Never more UTF-16 units than bytes in these code pages; one retry covers any surprise.
  out.resize(text.size() + 1);
  // The converter object is shared between threads, and even a const call changes the state of its
  // ICU converter.
  std::lock_guard<std::mutex> lock(FMutex);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetToUnicode(FLenient.get());
    const int32_t n = ucnv_toUChars(FLenient.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                    static_cast<int32_t>(text.size()), &status);
    // On overflow n is the length needed, so the second attempt has room for the text and a
    // terminator.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.resize(static_cast<std::size_t>(n) + 1);
      continue;
    }
    out.resize(U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING ? static_cast<std::size_t>(n) : 0);
    break;
  }
  // Only multi-byte pages get here; for single-byte pages the decode table is already corrected.
  if (FRotatesControls) {
    for (auto& c : out) c = UnrotateDecoded(c);
  }
}

std::optional<std::size_t> TCodePageConverter::Encode(std::u16string_view text, char* dest,
                                                       std::size_t capacity) const {
  if (text.size() > kMaxConvertibleLength) return std::nullopt;
  if (!FLenient) {
    if (text.size() > capacity) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) dest[i] = OwnByteOf(text[i]).value_or('?');
    return text.size();
  }
  // Declared outside the block because text views it until the ICU call below.
  std::u16string rotated;
  if (FRotatesControls) {
    rotated.assign(text);
    for (auto& c : rotated) c = RotateForEncoding(c);
    text = rotated;
  }
  const auto cap = static_cast<int32_t>(std::min<std::size_t>(capacity, INT32_MAX));
  std::lock_guard<std::mutex> lock(FMutex);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetFromUnicode(FLenient.get());
  // ICU adds a zero byte after the result when there is room, so dest may change one byte beyond
  // the returned count. An exact fit only gives a warning and counts as success.
  const int32_t n = ucnv_fromUChars(FLenient.get(), dest, cap, text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return std::nullopt;
  return static_cast<std::size_t>(n);
}

std::optional<std::string> TCodePageConverter::EncodeExact(char32_t character) const {
  UChar source[2];
  int32_t length = 0;
  if (character > 0x10FFFF) return std::nullopt;
  if (!FStrict) {
    // Own tables hold 16-bit characters; without this check the cast would turn U+10041 into
    // U+0041, the letter A.
    if (character > 0xFFFF) return std::nullopt;
    const std::optional<char> byte = OwnByteOf(static_cast<char16_t>(character));
    if (!byte) return std::nullopt;
    return std::string(1, *byte);
  }
  if (character >= 0x10000) {
    // Builds a surrogate pair: for U+1F600, 0xD7C0 + 0x7D gives 0xD83D and 0xDC00 | 0x200 gives
    // 0xDE00.
    source[length++] = static_cast<UChar>(0xD7C0 + (character >> 10));
    source[length++] = static_cast<UChar>(0xDC00 | (character & 0x3FF));
  } else {
    source[length++] = FRotatesControls ? RotateForEncoding(static_cast<char16_t>(character))
                                        : static_cast<char16_t>(character);
  }
  char target[8];
  std::lock_guard<std::mutex> lock(FMutex);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_resetFromUnicode(FStrict.get());
  const int32_t n = ucnv_fromUChars(FStrict.get(), target, sizeof target, source, length, &status);
  if (U_FAILURE(status) || n <= 0) return std::nullopt;
  return std::string(target, static_cast<std::size_t>(n));
}

// Null does not mean that the page is missing: RegisteredConverter then tries a table of our own.
const char* IcuConverterName(std::uint32_t codePage) {
  for (const auto& entry : kCodePageNames) {
    if (entry.FCodePage == codePage) return entry.FIcuName;
  }
  return nullptr;
}

const TCodePageConverter* ConverterFor(std::uint32_t codePage) {
  // Replaced before the lookup, so 0 and the real number give the same pointer; callers compare
  // pointers to see whether two pages are the same.
  if (codePage == 0) codePage = AnsiCodePage();
  thread_local TRecentLookups<std::uint32_t, const TCodePageConverter*> recent;
  return recent.Get(codePage, [codePage] { return RegisteredConverter(codePage); });
}

}  // namespace os
