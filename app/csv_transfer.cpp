#include "app/csv_transfer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/csv_file_reader.h"
#include "app/controls_disabled.h"
#include "app/current_record_kept.h"
#include "app/csv_line.h"
#include "engine/dataset/dbf_bulk_append.h"
#include "platform/db/database_error.h"
#include "platform/db/dataset.h"


namespace {

void Refuse(TCsvImportResult& result, TCsvRefusedLine line) {
  ++result.RefusedCount;
  if (result.Refused.size() < TCsvImportResult::kRefusedKept) result.Refused.push_back(std::move(line));
}

}  // namespace

void ImportCsvRecords(TDataSet& table, TCsvFileReader& reader, TCsvImportResult& result,
                      const std::function<void(std::uint64_t)>& progress) {
  table.CheckBrowseMode();
  // The bound controls would follow every new record; they catch up once, at the end.
  TDataSourcesDetached unbound(table);
  TDbfBulkAppend bulk(table, baTakeExclusiveWhenFree);
  std::string line;
  std::vector<std::string> values;
  const auto fieldCount = static_cast<std::size_t>(table.FieldCount());
  while (reader.NextLine(line)) {
    if (reader.LineProblem().Kind != TCsvLineProblem::lpNone) {
      Refuse(result, {reader.LineNumber(), reader.LineProblem(), nullptr});
    } else {
      ParseCsvLine(line, values);
      if (!values.empty()) {
        // The values go into the new record before its first post: an empty record posted
        // first may fall outside a search in force, and editing "it" would change another record.
        table.Append();
        try {
          const std::size_t count = std::min(values.size(), fieldCount);
          for (std::size_t i = 0; i < count; ++i) table.Fields(static_cast<std::int32_t>(i)).SetAsString(values[i]);
          table.Post();
          ++result.Added;
        } catch (const EDatabaseError&) {
          // A record that cannot take the line's values is skipped.
          table.Cancel();
          Refuse(result, {reader.LineNumber(), {}, std::current_exception()});
        }
      }
    }
    if (progress) progress(reader.Position());
  }
  bulk.Finish();
}

void ExportCsvRecords(TDataSet& table, const std::function<void(std::string_view line)>& writeLine,
                      const std::function<void()>& step) {
  table.CheckBrowseMode();
  TControlsDisabled quiet(table);
  TCurrentRecordKept keep(table);  // goes back while the controls are still quiet
  std::vector<std::string> values(static_cast<std::size_t>(table.FieldCount()));
  table.First();
  while (!table.Eof()) {
    for (std::int32_t i = 0; i < table.FieldCount(); ++i) values[static_cast<std::size_t>(i)] = table.Fields(i).AsString();
    writeLine(FormatCsvLine(values));
    if (step) step();
    table.Next();
  }
}
