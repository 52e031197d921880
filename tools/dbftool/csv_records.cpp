#include "tools/dbftool/csv_records.h"

#include <istream>
#include <stdexcept>

namespace {

[[noreturn]] void Malformed(std::int32_t line, const char* what) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

// How far one record could be read from the text at hand.
enum class TParse { Complete, Empty, NeedMore };

// Reads the record at Pos into Record. When the text ends inside it and more may follow
// (AtEnd false), answers NeedMore and leaves Pos and Line as they were; a malformed record is
// reported only once the text around it is whole.
TParse ParseRecord(std::string_view text, bool atEnd, std::size_t& Pos, std::int32_t& Line, TCsvRecord& Record) {
  std::size_t pos = Pos;
  std::int32_t line = Line;
  std::size_t count = 0;
  bool quoted = false;
  for (;;) {
    if (Record.Values.size() <= count) Record.Values.emplace_back();
    std::string& value = Record.Values[count++];
    value.clear();
    if (pos < text.size() && text[pos] == '"') {
      quoted = true;
      const std::int32_t quoteLine = line;
      ++pos;
      for (;;) {
        // The run up to the next quote goes over at once.
        const std::size_t quote = text.find('"', pos);
        const std::size_t runEnd = quote == std::string_view::npos ? text.size() : quote;
        for (std::size_t i = pos; i < runEnd; ++i)
          if (text[i] == '\n') ++line;
        value.append(text.data() + pos, runEnd - pos);
        pos = runEnd;
        if (pos >= text.size()) {
          if (!atEnd) return TParse::NeedMore;
          Malformed(quoteLine, "quoted value is not closed");
        }
        ++pos;
        if (pos >= text.size() && !atEnd) return TParse::NeedMore;
        if (pos < text.size() && text[pos] == '"') {
          value += '"';
          ++pos;
          continue;
        }
        break;
      }
      if (pos < text.size() && text[pos] != ',' && text[pos] != '\n' && text[pos] != '\r')
        Malformed(line, "text after a closing quote");
    } else {
      const std::size_t start = pos;
      while (pos < text.size() && text[pos] != ',' && text[pos] != '\n' && text[pos] != '\r') {
        if (text[pos] == '"') Malformed(line, "quote inside an unquoted value");
        ++pos;
      }
      value.assign(text.data() + start, pos - start);
    }
    if (pos >= text.size()) {
      if (!atEnd) return TParse::NeedMore;
      break;
    }
    if (text[pos] == ',') {
      ++pos;
      continue;
    }
    // CR LF may be split between two pieces of the stream.
    if (text[pos] == '\r' && pos + 1 >= text.size() && !atEnd) return TParse::NeedMore;
    if (text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    ++line;
    break;
  }
  Record.Values.resize(count);
  Record.Line = Line;
  Pos = pos;
  Line = line;
  const bool emptyLine = !quoted && count == 1 && Record.Values[0].empty();
  return emptyLine ? TParse::Empty : TParse::Complete;
}

}  // namespace

bool TCsvReader::ReadMore() {
  if (FIn == nullptr || FAtEnd) return false;
  // What is parsed goes; the record begun stays at the front.
  FBuffer.erase(0, FPos);
  FPos = 0;
  const std::size_t kept = FBuffer.size();
  FBuffer.resize(kept + FPieceSize);
  FIn->read(FBuffer.data() + kept, static_cast<std::streamsize>(FPieceSize));
  const auto got = static_cast<std::size_t>(FIn->gcount());
  FBuffer.resize(kept + got);
  if (got < FPieceSize) FAtEnd = true;
  FText = FBuffer;
  return true;
}

bool TCsvReader::Next(TCsvRecord& Record) {
  if (!FStarted) {
    FStarted = true;
    // The byte order mark may come in pieces smaller than itself.
    while (FText.size() < 3 && ReadMore()) {
    }
    if (FText.substr(0, 3) == "\xEF\xBB\xBF") FPos = 3;
  }
  for (;;) {
    if (FPos >= FText.size() && !ReadMore()) return false;
    if (FPos >= FText.size()) continue;
    switch (ParseRecord(FText, FAtEnd, FPos, FLine, Record)) {
      case TParse::Complete:
        return true;
      case TParse::Empty:
        break;
      case TParse::NeedMore:
        ReadMore();
        break;
    }
  }
}

std::vector<TCsvRecord> ParseCsvRecords(std::string_view text) {
  TCsvReader reader(text);
  std::vector<TCsvRecord> records;
  TCsvRecord record;
  while (reader.Next(record)) records.push_back(record);
  return records;
}
