#pragma once

// The rows dbftool import reads: a SQLite table or a CSV file, read twice (once to choose the
// fields, once to fill them).

#include <memory>
#include <string>
#include <vector>

#include "tools/dbftool/field_choice.h"

class TImportSource {
 public:
  virtual ~TImportSource() = default;
  // The columns' names and declared types (empty where the source declares none).
  const std::vector<std::string>& Names() const { return FNames; }
  const std::vector<std::string>& DeclaredTypes() const { return FDeclaredTypes; }
  // SQLite keeps numbers apart from text; a CSV file holds only text, read for what it writes.
  virtual bool TextIsTyped() const = 0;
  // Starts again at the first row.
  virtual void Rewind() = 0;
  // The next row into Cells (one per column); false after the last. Raises std::runtime_error
  // for a row that cannot be read.
  virtual bool Next(std::vector<TImportCell>& Cells) = 0;
  // Where the row last read lies ("line 12", "row 11"), for messages.
  virtual std::string Where() const = 0;

 protected:
  std::vector<std::string> FNames;
  std::vector<std::string> FDeclaredTypes;
};

// The table Table of the database (the only one when Table is empty); raises std::runtime_error
// when it is missing or a choice is needed.
std::unique_ptr<TImportSource> OpenSqliteSource(const std::string& FileName, const std::string& Table);
// A UTF-8 CSV file whose first line names the columns; an empty value is no value.
std::unique_ptr<TImportSource> OpenCsvSource(const std::string& FileName);
