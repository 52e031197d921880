#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "platform/db/database_error.h"
#include "platform/os/code_pages.h"
#include "platform/os/user_locale.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/csv_records.h"
#include "tools/dbftool/table_indexes_option.h"

namespace {

// UTF-8 text in the system's ANSI code page, the code page the dataset's fields take.
std::string ToAnsi(const std::string& utf8) {
  std::optional<std::string> text = os::FromUtf8(os::AnsiCodePage(), utf8);
  if (!text) throw EDatabaseError("the ANSI code page " + std::to_string(os::AnsiCodePage()) + " is not installed");
  return *text;
}

}  // namespace

int RunAppendCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  std::vector<std::string> Args = Arguments;
  const std::vector<std::string> ndx = TakeNdxOptions(Args);
  if (Args.size() != 2) {
    Err << "Usage: dbftool append FILE CSVFILE\n";
    return 2;
  }
  std::ifstream in(Args[1], std::ios::binary);
  if (!in) {
    Err << "dbftool append: cannot read \"" << Args[1] << "\"\n";
    return 1;
  }
  std::ostringstream content;
  content << in.rdbuf();
  const std::vector<TCsvRecord> records = ParseCsvRecords(content.str());
  if (records.empty()) {
    Err << "dbftool append: \"" << Args[1] << "\" has no header line\n";
    return 1;
  }

  TDbfDataSet dataSet;
  dataSet.SetTableName(std::filesystem::absolute(Args[0]).lexically_normal().string());
  dataSet.Open();
  OpenNdxFiles(*dataSet.DbfFile(), ndx);
  // The header names the fields to fill, in any order and case.
  std::vector<TField*> fields;
  for (const std::string& name : records.front().Values) {
    TField* field = dataSet.FindField(ToAnsi(name));
    if (field == nullptr) {
      Err << "dbftool append: the table has no field \"" << name << "\"\n";
      return 1;
    }
    fields.push_back(field);
  }

  std::int32_t added = 0, failed = 0;
  for (std::size_t r = 1; r < records.size(); ++r) {
    const TCsvRecord& record = records[r];
    try {
      if (record.Values.size() != fields.size())
        throw EDatabaseError("expected " + std::to_string(fields.size()) + " values, found " +
                             std::to_string(record.Values.size()));
      dataSet.Append();
      for (std::size_t i = 0; i < fields.size(); ++i) fields[i]->SetAsString(ToAnsi(record.Values[i]));
      dataSet.Post();
      ++added;
    } catch (const std::exception& error) {
      if (dataSet.State() == dsInsert) dataSet.Cancel();
      Err << "line " << record.Line << ": " << error.what() << '\n';
      ++failed;
    }
  }
  Out << "added " << added << " records\n";
  return failed == 0 ? 0 : 1;
}
