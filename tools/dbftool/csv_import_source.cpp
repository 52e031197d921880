// dbftool import from CSV: the lines of a UTF-8 file whose first line names the columns.

#include <fstream>
#include <memory>
#include <stdexcept>

#include "tools/dbftool/csv_records.h"
#include "tools/dbftool/import_source.h"
#include "tools/dbftool/message_text.h"

namespace {

// Feeds a CSV file to the import as rows of cells, one record at a time. The constructor opens it
// through Rewind and takes the column names from the first record; Next holds later records to
// that number of values. Rewind returns to the first data record, so the rows can be read again.
class TCsvSource : public TImportSource {
 public:
  explicit TCsvSource(const std::string& FileName) : FFileName(FileName) {
    // FNames is still empty here, so Rewind leaves the header unread.
    Rewind();
    TCsvRecord header;
    if (!FReader->Next(header)) throw std::runtime_error("\"" + FileName + "\" has no header line");
    FNames = header.Values;
    FDeclaredTypes.assign(FNames.size(), std::string());
  }

  bool TextIsTyped() const override { return false; }

  void Rewind() override {
    FIn = std::make_unique<std::ifstream>(FFileName, std::ios::binary);
    if (!*FIn) throw std::runtime_error("cannot read \"" + FFileName + "\"");
    FReader = std::make_unique<TCsvReader>(*FIn);
    // Past the header line when the columns are known.
    if (!FNames.empty()) FReader->Next(FRecord);
  }

  bool Next(std::vector<TImportCell>& Cells) override {
    if (!FReader->Next(FRecord)) return false;
    // The record is already consumed when this throws: Where names its line, and another call
    // moves on.
    if (FRecord.Values.size() != FNames.size())
      throw std::runtime_error("expected " + std::to_string(FNames.size()) + " values, found " +
                               std::to_string(FRecord.Values.size()));
    Cells.resize(FNames.size());
    for (std::size_t c = 0; c < Cells.size(); ++c) {
      // Must precede the swap, which leaves the cell's former text in FRecord.
      Cells[c].Kind = FRecord.Values[c].empty() ? TImportCell::icNull : TImportCell::icText;
      Cells[c].Text.swap(FRecord.Values[c]);
    }
    return true;
  }

  std::string Where() const override { return "line " + std::to_string(FRecord.Line); }

 private:
  std::string FFileName;
  std::unique_ptr<std::ifstream> FIn;
  std::unique_ptr<TCsvReader> FReader;
  TCsvRecord FRecord;
};

}  // namespace

std::unique_ptr<TImportSource> OpenCsvSource(const std::string& FileName) { return std::make_unique<TCsvSource>(FileName); }
