#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// One record of a CSV file and the line it starts on (1-based).
struct TCsvRecord {
  std::int32_t Line = 0;
  std::vector<std::string> Values;
};

// Reads CSV text (RFC 4180: comma-separated, fields in double quotes may hold commas, quotes
// doubled and line breaks; records end with CRLF or LF) record by record from a stream, holding
// only the piece of the text the current record lies in. A UTF-8 byte order mark at the start
// is skipped; a last line without line end counts; empty lines are skipped. Raises
// std::runtime_error naming the line for a quote that is never closed or text after a closing
// quote.
class TCsvReader {
 public:
  // PieceSize: how much of the stream is read at a time.
  explicit TCsvReader(std::istream& In, std::size_t PieceSize = 1 << 20) : FIn(&In), FPieceSize(PieceSize) {}
  // Text in memory, read as a whole.
  explicit TCsvReader(std::string_view Text) : FText(Text), FAtEnd(true) {}

  // The next record into Record (its values' room is reused); false at the end of the text.
  bool Next(TCsvRecord& Record);

 private:
  // Reads more of the stream behind what is not yet parsed; false when it has ended.
  bool ReadMore();

  std::istream* FIn = nullptr;
  std::size_t FPieceSize = 0;
  std::string FBuffer;
  std::string_view FText;
  std::size_t FPos = 0;
  std::int32_t FLine = 1;
  bool FAtEnd = false;
  bool FStarted = false;
};

// Every record of CSV text, as TCsvReader reads them.
std::vector<TCsvRecord> ParseCsvRecords(std::string_view text);
