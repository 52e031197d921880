// dbftool export to JSON Lines: one JSON object per record, the field names as keys.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "tools/dbftool/field_values.h"
#include "tools/dbftool/json_text.h"
#include "tools/dbftool/table_export.h"

namespace {

// Logicals as true/false, numbers as numbers, blobs as hexadecimal digits, no value as null.
void AppendJsonValue(std::string& Line, const TFieldValue& Value, bool Logical) {
  switch (Value.Kind) {
    case TFieldValue::fvNull: Line += "null"; break;
    case TFieldValue::fvInteger:
      Line += Logical ? (Value.Integer != 0 ? "true" : "false") : std::to_string(Value.Integer);
      break;
    case TFieldValue::fvReal:
      Line += std::isfinite(Value.Real) ? DoubleText(Value.Real) : "null";
      break;
    case TFieldValue::fvBlob: AppendJsonString(Line, HexText(Value.Text)); break;
    case TFieldValue::fvText: AppendJsonString(Line, Value.Text); break;
  }
}

// The file written beside its final name and put in its place when whole, so that a failed
// export leaves a file of that name as it was.
class TReplacingFile {
 public:
  explicit TReplacingFile(const std::string& FileName)
      : FFileName(FileName), FPartName(FileName + ".partial"), FOut(FPartName, std::ios::binary | std::ios::trunc) {
    if (!FOut) throw std::runtime_error("\"" + FPartName + "\" cannot be written");
  }
  ~TReplacingFile() {
    if (FDone) return;
    FOut.close();
    std::remove(FPartName.c_str());
  }
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  void Write(const std::string& Text) {
    if (!FOut.write(Text.data(), static_cast<std::streamsize>(Text.size())))
      throw std::runtime_error("\"" + FPartName + "\" cannot be written (is the disk full?)");
  }
  void Finish() {
    FOut.close();
    if (FOut.fail()) throw std::runtime_error("\"" + FPartName + "\" cannot be written (is the disk full?)");
    std::error_code error;
    std::filesystem::rename(FPartName, FFileName, error);
    if (error) throw std::runtime_error("\"" + FPartName + "\" cannot be renamed to \"" + FFileName + "\": " + error.message());
    FDone = true;
  }

 private:
  std::string FFileName, FPartName;
  std::ofstream FOut;
  bool FDone = false;
};

}  // namespace

std::optional<std::int64_t> ExportToJsonLines(const TExportRequest& Request, std::ostream& Err) {
  TDbfFile& table = *Request.Table;
  TFieldValueReader values(table, Err);
  // Each key once, quoted, with its colon; which columns are logicals.
  std::vector<std::string> keys;
  std::vector<bool> logical;
  for (const int column : values.Columns()) {
    std::string key;
    AppendJsonString(key, values.FieldName(column));
    keys.push_back(key + ":");
    logical.push_back(table.FieldDefs()[column]->NativeFieldType() == 'L');
  }
  TReplacingFile out(Request.OutFile);
  std::int64_t written = 0;
  std::string line;
  TFieldValue value;
  const bool walked = ForEachRecordInOrder(table, Request.Order, Err, [&](std::int32_t RecNo, const std::vector<std::uint8_t>& Record) {
    const bool deleted = Record[0] == '*';
    if (deleted && !Request.WithDeleted) return;
    line.clear();
    line += '{';
    if (Request.WithDeleted) line += deleted ? "\"_deleted\":true" : "\"_deleted\":false";
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i > 0 || Request.WithDeleted) line += ',';
      line += keys[i];
      values.Read(RecNo, values.Columns()[i], Record.data(), value);
      AppendJsonValue(line, value, logical[i]);
    }
    line += "}\n";
    out.Write(line);
    ++written;
  });
  if (!walked) return std::nullopt;
  out.Finish();
  return written;
}
