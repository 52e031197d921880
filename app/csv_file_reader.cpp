#include "app/csv_file_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/utf8_validator.h"
#include "platform/os/code_pages.h"
#include "platform/os/user_locale.h"

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr unsigned char kEndOfFileMark = 0x1A;

bool IsControl(unsigned char byte) {
  return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f';
}

bool IsNonText(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == kEndOfFileMark || IsControl(byte);
}

// The first byte that is no text, or End. Text has no byte below a blank in most of its words
// of eight bytes (only its line breaks and tabs), so only those words are looked at byte by byte.
const char* FirstNonText(const char* At, const char* End) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  for (; End - At >= 8; At += 8) {
    std::uint64_t word;
    std::memcpy(&word, At, sizeof word);
    // A byte below 0x20 borrows into its high bit; one above 0x7F has that bit already.
    if (((word - 0x20 * kOnes) & ~word & kHighBits) == 0) continue;
    for (int i = 0; i < 8; ++i)
      if (IsNonText(At[i])) return At + i;
  }
  return std::find_if(At, End, IsNonText);
}

// The one character UTF-8 text holds, or none.
std::optional<char32_t> SingleCharacter(const std::string& utf8) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  if (utf8.size() == 2 && (bytes[0] & 0xE0) == 0xC0) return char32_t((bytes[0] & 0x1F) << 6 | (bytes[1] & 0x3F));
  if (utf8.size() == 3 && (bytes[0] & 0xF0) == 0xE0)
    return char32_t((bytes[0] & 0x0F) << 12 | (bytes[1] & 0x3F) << 6 | (bytes[2] & 0x3F));
  return std::nullopt;
}

}  // namespace

bool TCsvFileReader::Open(const std::string& fileName, std::uint32_t tableCodePage) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) return false;
  FStream.open(fileName, std::ios::in | std::ios::binary);
  if (!FStream.is_open()) return false;
  FAnsiCodePage = os::AnsiCodePage();
  FTableCodePage = tableCodePage == FAnsiCodePage ? 0 : tableCodePage;
  // A byte the code page maps to no character, or to a C1 control, stands for nothing a user
  // wrote (0x81, 0x8D, 0x8F, 0x90, 0x9D in 1252).
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char text[1] = {static_cast<char>(byte)};
    const std::optional<std::string> utf8 = os::ToUtf8(FAnsiCodePage, std::string_view(text, 1));
    const std::optional<char32_t> character = utf8 ? SingleCharacter(*utf8) : std::nullopt;
    FUndefined[byte - 0x80] = !character || *character == os::kInvalidUtf8 || (*character >= 0x80 && *character < 0xA0);
  }

  // One pass over the file decides the encoding and whether it is text before any line is read.
  std::array<char, 65536> chunk{};
  TUtf8Validator validator;
  std::string head;
  FSize = 0;
  FNonTextLine = 0;
  std::int64_t line = 1;
  std::int64_t endMarkLine = 0;  // an end-of-file mark seen, counting only if nothing follows
  while (FStream) {
    FStream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto count = static_cast<std::size_t>(FStream.gcount());
    if (count == 0) break;
    if (head.size() < kUtf8ByteOrderMark.size()) {
      head.append(chunk.data(), std::min(count, kUtf8ByteOrderMark.size() - head.size()));
    }
    validator.Feed(std::string_view(chunk.data(), count));
    // Lines are counted only up to the first byte that is no text; the rest of a text file is
    // passed over by the quick scan.
    const char* at = chunk.data();
    const char* const end = chunk.data() + count;
    while (FNonTextLine == 0 && at != end) {
      if (endMarkLine != 0) {
        FNonTextLine = endMarkLine;
        break;
      }
      const char* special = FirstNonText(at, end);
      line += std::count(at, special, '\n');
      if (special == end) break;
      if (static_cast<unsigned char>(*special) == kEndOfFileMark) {
        endMarkLine = line;
      } else {
        FNonTextLine = line;
      }
      at = special + 1;
    }
    FSize += count;
  }
  if (FStream.bad()) return false;
  const bool byteOrderMark = head == kUtf8ByteOrderMark;
  FUtf8 = byteOrderMark || (validator.Valid() && validator.SawNonAscii());

  FStream.clear();
  FPosition = byteOrderMark ? kUtf8ByteOrderMark.size() : 0;
  FStream.seekg(static_cast<std::streamoff>(FPosition));
  FLineNumber = 0;
  return static_cast<bool>(FStream);
}

bool TCsvFileReader::NextLine(std::string& line) {
  if (!std::getline(FStream, line)) return false;
  ++FLineNumber;
  FPosition = std::min(FSize, FPosition + line.size() + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An end-of-file mark ends the text.
  if (!line.empty() && static_cast<unsigned char>(line.back()) == kEndOfFileMark) line.pop_back();
  FProblem = {};
  const bool ascii = std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return true;
  CheckLine(line);
  if (FUtf8) {
    if (std::optional<std::string> ansi = os::FromUtf8(0, line)) line = std::move(*ansi);
  }
  return true;
}

void TCsvFileReader::CheckLine(const std::string& raw) {
  std::optional<std::string> converted;
  const std::string* utf8 = &raw;
  if (!FUtf8) {
    for (const char c : raw) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x80 && FUndefined[byte - 0x80]) {
        FProblem = {TCsvLineProblem::lpUndefinedByte, 0, FAnsiCodePage, byte};
        return;
      }
    }
    // The ANSI code page holds every character of an ANSI line; the table's may not.
    if (FTableCodePage == 0) return;
    converted = os::ToUtf8(FAnsiCodePage, raw);
    if (!converted) return;
    utf8 = &*converted;
  }
  // The text passes through the ANSI code page on its way into the table's.
  for (const std::uint32_t codePage : {FUtf8 ? FAnsiCodePage : 0u, FTableCodePage}) {
    if (codePage == 0) continue;
    if (const std::optional<char32_t> character = os::FirstUnmappableCharacter(codePage, *utf8)) {
      FProblem = {TCsvLineProblem::lpUnstorableCharacter, *character, codePage, 0};
      return;
    }
  }
}
