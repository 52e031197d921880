// dbftool dump: the records of a table as CSV (RFC 4180) in UTF-8.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/expr/table_expr.h"
#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"
#include "platform/os/code_pages.h"
#include "engine/messages/table_messages.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/csv_dumper.h"
#include "tools/dbftool/record_walk.h"

// Reads the options, opens the table read-only, compiles the filter against it, then walks the
// records and turns each accepted one into a CSV line. Exit code 2 stands for a wrong call, 1 for
// a table, filter or walk that failed, 0 for success.
int RunDumpCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  bool withDeleted = false;
  TRecordOrder order;
  std::string filterText;
  std::vector<std::string> files;
  bool usage = false;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    // An option given last without its value fails these tests and reaches the "--" check, so it
    // ends in the usage message and is not taken for a file name.
    const bool hasValue = i + 1 < Args.size();
    if (arg == "--deleted") withDeleted = true;
    else if (arg == "--order" && hasValue) order.Name = Args[++i];
    else if (arg == "--from" && hasValue) order.From = Args[++i];
    else if (arg == "--to" && hasValue) order.To = Args[++i];
    else if (arg == "--filter" && hasValue) filterText = Args[++i];
    else if (arg.rfind("--", 0) == 0) usage = true;
    else files.push_back(arg);
  }
  if (usage || files.size() != 1 || ((!order.From.empty() || !order.To.empty()) && order.Name.empty())) {
    Err << "Usage: dbftool dump FILE [--deleted] [--order NAME [--from KEY] [--to KEY]] [--filter EXPRESSION]\n";
    return 2;
  }
  TDbfFile table;
  table.SetFileName(std::filesystem::absolute(files[0]).lexically_normal().string());
  table.SetMode(pfReadOnly);
  // The production index only when an order asks for it: a damaged index file must not stop a
  // plain dump.
  if (!order.Name.empty()) table.SetProductionIndexOpener(IndexEngineOpener());
  table.Open();
  if (table.ForceClose()) {
    Err << "dbftool: " << NoUsableHeaderMessage(files[0]) << '\n';
    return 1;
  }
  // The filter reads fields as the dataset's filter does: text translated to the ANSI code page,
  // "=" with patterns.
  std::optional<TDbfParser> filter;
  if (!filterText.empty()) {
    const std::optional<std::string> expression = os::FromUtf8(0, filterText);
    if (!expression) {
      Err << "dbftool dump: the filter cannot be written in the ANSI code page\n";
      return 1;
    }
    // Without a filter text the optional stays empty and the walk lets records pass unfiltered.
    // The parser holds the table's address, so the table must outlive it.
    filter.emplace(&table);
    filter->SetRawStringFields(false);
    filter->SetPartialMatch(true);
    filter->SetCaseInsensitive(false);
    try {
      filter->ParseExpression(*expression);
    } catch (const std::exception& error) {
      Err << "dbftool dump: " << error.what() << '\n';
      return 1;
    }
    // The walk reads the first result byte as a truth value, which means nothing for a number or a
    // text.
    if (filter->GetResultType() != etBoolean) {
      Err << "dbftool dump: the filter is not a logical expression\n";
      return 1;
    }
  }
  TCsvDumper dumper(table, Err);
  // Lines are gathered and written in large pieces.
  constexpr std::size_t kOutputPiece = 1 << 20;
  // The header starts the same buffer as the records, so a table without records still yields its
  // header line.
  std::string lines = dumper.HeaderLine(withDeleted ? "_deleted" : "");
  // The buffer is written only after a line has carried it past the piece size; the extra 64 KB
  // takes that overshoot without a new allocation.
  lines.reserve(kOutputPiece + (1 << 16));
  const bool walked = ForEachRecordInOrder(table, order, Err, [&](std::int32_t RecNo, const std::vector<std::uint8_t>& Record) {
    const bool deleted = Record[0] == '*';
    if (deleted && !withDeleted) return;
    if (filter) {
      filter->SetRecNo(RecNo);
      const char* accepted = filter->ExtractFromBuffer(Record.data());
      if (accepted == nullptr || *accepted == 0) return;
    }
    // The extra value must follow the same flag as the "_deleted" header above, or the columns
    // would shift: "*" or empty with --deleted, no value without it.
    dumper.AppendRecordLine(RecNo, Record.data(),
                            withDeleted ? std::optional<std::string_view>(deleted ? "*" : "") : std::nullopt, lines);
    if (lines.size() >= kOutputPiece) {
      Out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
      lines.clear();
    }
  });
  // Writes what is left below one piece, also when the walk failed; the exit code then tells.
  Out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  return walked ? 0 : 1;
}
