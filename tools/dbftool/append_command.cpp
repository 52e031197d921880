#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/dataset/dbf_bulk_append.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "platform/db/database_error.h"
#include "platform/os/code_pages.h"
#include "platform/os/user_locale.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/csv_records.h"
#include "tools/dbftool/message_text.h"
#include "tools/dbftool/storable_text.h"
#include "tools/dbftool/table_indexes_option.h"

namespace {

constexpr const char* kAppendUsage = "Usage: dbftool append FILE CSVFILE [--replace-unstorable] [--exclusive] [--ndx NDXFILE]...\n";

// One column of the CSV file: the field it fills and its name as the header writes it.
struct TTargetField {
  TField* Field;
  std::string Name;
};

}  // namespace

int RunAppendCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  std::vector<std::string> Args = Arguments;
  const std::vector<std::string> ndx = TakeNdxOptions(Args);
  bool replaceUnstorable = false;
  bool exclusive = false;
  std::vector<std::string> files;
  for (const std::string& arg : Args) {
    if (arg == "--replace-unstorable") replaceUnstorable = true;
    else if (arg == "--exclusive") exclusive = true;
    else files.push_back(arg);
  }
  if (files.size() != 2) {
    Err << kAppendUsage;
    return 2;
  }
  std::ifstream in(files[1], std::ios::binary);
  if (!in) {
    Err << "dbftool append: cannot read \"" << files[1] << "\"\n";
    return 1;
  }
  // A file whose quoting is broken adds nothing: it is read through once before (where it can
  // be read again), holding only a piece of it at a time, as the append does.
  if (in.tellg() >= 0) {
    TCsvReader check(in);
    TCsvRecord record;
    while (check.Next(record)) {
    }
    in.clear();
    in.seekg(0);
  }
  TCsvReader reader(in);
  TCsvRecord header;
  if (!reader.Next(header)) {
    Err << "dbftool append: \"" << files[1] << "\" has no header line\n";
    return 1;
  }

  TDbfDataSet dataSet;
  dataSet.SetTableName(std::filesystem::absolute(files[0]).lexically_normal().string());
  dataSet.SetExclusive(exclusive);
  dataSet.Open();
  if (dataSet.DbfFile() == nullptr) {
    Err << "dbftool: " << NoUsableHeaderMessage(files[0]) << '\n';
    return 1;
  }
  OpenNdxFiles(*dataSet.DbfFile(), ndx);
  const auto tableCodePage = static_cast<std::uint32_t>(std::max(dataSet.CodePage(), 0));
  // The header names the fields to fill, in any order and case, each once.
  std::vector<TTargetField> targets;
  for (const std::string& name : header.Values) {
    TField* field = dataSet.FindField(ToAnsi(name));
    if (field == nullptr) {
      Err << "dbftool append: the table \"" << files[0] << "\" has no field " << BytesInMessage(name) << '\n';
      return 1;
    }
    for (const TTargetField& earlier : targets) {
      if (earlier.Field == field) {
        Err << "dbftool append: the header names the field " << BytesInMessage(name) << " twice\n";
        return 1;
      }
    }
    targets.push_back({field, name});
  }

  std::int32_t added = 0, failed = 0, cut = 0;
  // While no other program has the table open, it is taken for the append alone and the records
  // go through the write-behind buffer; otherwise they are written one by one as other programs
  // expect. --exclusive opens it so from the start (and fails when it is in use).
  TDbfBulkAppend bulk(dataSet, baTakeExclusiveWhenFree);
  // Printable ASCII is stored as it stands where both code pages hold it so: no value of it can
  // be refused, converted or made longer.
  const bool asciiAsIs = os::PrintableAsciiAsIs(os::AnsiCodePage()) && os::PrintableAsciiAsIs(tableCodePage);
  std::vector<bool> plain;
  std::string converted;
  TCsvRecord record;
  while (reader.Next(record)) {
    std::vector<std::string> cuts;
    try {
      if (record.Values.size() != targets.size())
        throw EDatabaseError("expected " + std::to_string(targets.size()) + " values, found " +
                             std::to_string(record.Values.size()));
      plain.resize(targets.size());
      for (std::size_t i = 0; i < targets.size(); ++i) {
        plain[i] = asciiAsIs && os::IsPrintableAscii(record.Values[i]);
        if (!plain[i])
          CheckStorable(targets[i].Name, targets[i].Field->IsBlob(), record.Values[i], tableCodePage, replaceUnstorable);
      }
      dataSet.Append();
      for (std::size_t i = 0; i < targets.size(); ++i) {
        TField* field = targets[i].Field;
        if (!plain[i]) converted = ToAnsi(record.Values[i]);
        const std::string& ansi = plain[i] ? record.Values[i] : converted;
        if (field->DataType() == ftString) {
          const std::size_t length = plain[i] ? ansi.size() : StoredLength(ansi, tableCodePage);
          if (length > static_cast<std::size_t>(field->Size()))
            cuts.push_back("field " + targets[i].Name + ": a value of " + std::to_string(length) +
                           " bytes in the table's code page cut to the field's " + std::to_string(field->Size()));
        }
        field->SetAsString(ansi);
      }
      dataSet.Post();
      ++added;
    } catch (const std::exception& error) {
      if (dataSet.State() == dsInsert) dataSet.Cancel();
      ++failed;
      // The records gathered before it are lost with it: the append ends, and its end tells the
      // error once and what the table holds.
      if (bulk.Buffering() && dynamic_cast<const EDbfWriteError*>(&error) != nullptr) break;
      Err << "line " << record.Line << ": " << error.what() << '\n';
      continue;
    }
    for (const std::string& message : cuts) Err << "line " << record.Line << ": " << message << '\n';
    cut += static_cast<std::int32_t>(cuts.size());
  }
  const bool buffered = bulk.Buffering();
  try {
    bulk.Finish();
  } catch (const std::exception& error) {
    // A buffered append is one change: a failure undoes it whole.
    Err << "dbftool append: " << error.what()
        << (buffered ? "; no record of this append was added, the table is as it was before\n"
                     : "; the table holds the records that were written\n");
    return 1;
  }
  Out << "added " << added << " records";
  if (cut > 0) Out << "; " << cut << (cut == 1 ? " value" : " values") << " cut to fit the field";
  Out << '\n';
  return failed == 0 ? 0 : 1;
}
