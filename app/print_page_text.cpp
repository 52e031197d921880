/*
 * Turns table contents into plain text pages. Both the record page and the count page are put
 * together from the same line builder, which keeps their columns aligned, and line breaks separate
 * the lines without a trailing one.
 */
#include "app/print_page_text.h"

#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace {

// The width includes the colon and the blank after the name, so names of up to 18 characters line
// up.
constexpr std::size_t kNamePartWidth = 20;

std::string WithUnixLineBreaks(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      result.push_back(text[i]);
    } else {
      result.push_back('\n');
      // Skips the LF of a CR LF pair so that it gives one break: "A\r\nB\rC" becomes "A\nB\nC".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return result;
}

}  // namespace

std::string PrintPageLine(const std::string& name, const std::string& value) {
  std::string line = name + ": ";
  // "PLZ: " has 5 characters and gets 15 blanks; the test keeps resize from cutting a longer name.
  if (line.size() < kNamePartWidth) line.resize(kNamePartWidth, ' ');
  line.push_back('\t');
  line += WithUnixLineBreaks(value);
  return line;
}

std::string RecordPageText(const TDataSet& table) {
  std::string text;
  for (std::int32_t i = 0; i < table.FieldCount(); ++i) {
    const TField& field = table.Fields(i);
    if (i > 0) text.push_back('\n');
    text += PrintPageLine(field.FieldName(), field.AsString());
  }
  return text;
}

std::vector<std::int64_t> CountColumnEntries(TDataSet& table, const std::function<void()>& step) {
  std::vector<std::int64_t> counts(static_cast<std::size_t>(table.FieldCount()), 0);
  table.First();
  while (!table.Eof()) {
    for (std::int32_t i = 0; i < table.FieldCount(); ++i) {
      if (!table.Fields(i).AsString().empty()) ++counts[static_cast<std::size_t>(i)];
    }
    // Called after the record is counted and before moving on; an exception from it discards the
    // counts.
    if (step) step();
    table.Next();
  }
  return counts;
}

std::string ColumnCountsText(const TDataSet& table, const std::vector<std::int64_t>& counts) {
  std::string text;
  for (std::int32_t i = 0; i < table.FieldCount(); ++i) {
    if (i > 0) text.push_back('\n');
    const std::size_t index = static_cast<std::size_t>(i);
    // A column beyond the end of counts is shown as 0.
    text += PrintPageLine(table.Fields(i).FieldName(), std::to_string(index < counts.size() ? counts[index] : 0));
  }
  return text;
}
