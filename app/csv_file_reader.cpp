/*
 * Reads the file once to settle its encoding and size, then rewinds and hands out its lines. Open
 * must succeed before NextLine is called, because it sets FUtf8 and leaves the stream at the first
 * byte of text.
 */
#include "app/csv_file_reader.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/utf8_validator.h"
#include "platform/os/code_pages.h"

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool TCsvFileReader::Open(const std::string& fileName) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) return false;
  FStream.open(fileName, std::ios::in | std::ios::binary);
  if (!FStream.is_open()) return false;

  // One pass over the file decides the encoding before any line is read.
  std::array<char, 65536> chunk{};
  TUtf8Validator validator;
  std::string head;
  FSize = 0;
  while (FStream) {
    FStream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto count = static_cast<std::size_t>(FStream.gcount());
    if (count == 0) break;
    // Collects the first three bytes even if a read delivers fewer.
    if (head.size() < kUtf8ByteOrderMark.size()) {
      head.append(chunk.data(), std::min(count, kUtf8ByteOrderMark.size() - head.size()));
    }
    validator.Feed(std::string_view(chunk.data(), count));
    FSize += count;
  }
  if (FStream.bad()) return false;
  const bool byteOrderMark = head == kUtf8ByteOrderMark;
  // "Müller" with ü as C3 BC is well-formed and not ASCII, so it counts as UTF-8; with ü as the
  // single byte FC it is malformed and stays ANSI. Pure ASCII needs no conversion.
  FUtf8 = byteOrderMark || (validator.Valid() && validator.SawNonAscii());

  // Reading to the end left the stream in a failed state, in which seekg would do nothing.
  FStream.clear();
  FStream.seekg(byteOrderMark ? static_cast<std::streamoff>(kUtf8ByteOrderMark.size()) : 0);
  return static_cast<bool>(FStream);
}

bool TCsvFileReader::NextLine(std::string& line) {
  if (!std::getline(FStream, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (FUtf8) {
    // A line that yields no converted text keeps its original bytes.
    if (std::optional<std::string> ansi = os::FromUtf8(0, line)) line = std::move(*ansi);
  }
  return true;
}

std::uint64_t TCsvFileReader::Position() {
  const std::streamoff position = FStream.tellg();
  // After a last line without a line end, tellg answers -1; the full size then lets progress reach
  // its end.
  return position < 0 ? FSize : static_cast<std::uint64_t>(position);
}
