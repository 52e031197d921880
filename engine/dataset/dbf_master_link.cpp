/*
 * Turns the master's current record into a key value for the detail. Activation and a change of
 * field names both go through ActiveChanged, which compiles the expression before it calls
 * OnMasterChange, so a handler that calls Evaluate already gets the new parser. Moving to another
 * master record only calls the handler, because Evaluate reads the current record afresh each
 * time.
 */
#include "engine/dataset/dbf_master_link.h"

#include <cstring>

#include "engine/dataset/dbf_dataset.h"
#include "engine/expr/table_expr.h"
#include "engine/index/index_key.h"
#include "engine/table/code_page_conversion.h"
#include "engine/table/table_file.h"

TDbfMasterLink::TDbfMasterLink(TDbfDataSet* ADetailDataSet) : FDetailDataSet(ADetailDataSet) {}

TDbfMasterLink::~TDbfMasterLink() = default;

void TDbfMasterLink::SetFieldNames(const std::string& Value) {
  FFieldNames = Value;
  if (Active()) ActiveChanged();
}

void TDbfMasterLink::Compile() {
  // The old parser goes first, so an early return leaves no expression behind rather than the
  // previous one.
  FParser.reset();
  FValidExpression = false;
  auto* master = dynamic_cast<TDbfDataSet*>(DataSet());
  if (master == nullptr || master->DbfFile() == nullptr || FFieldNames.empty()) return;
  auto parser = std::make_unique<TDbfParser>(master->DbfFile());
  try {
    parser->ParseExpression(FFieldNames);
  } catch (const std::exception&) {
    // A text that does not parse raises no error here; ValidExpression stays false and Evaluate
    // gives null.
    return;
  }
  FParser = std::move(parser);
  FValidExpression = true;
}

void TDbfMasterLink::ActiveChanged() {
  if (Active() && !FFieldNames.empty()) {
    Compile();
    if (OnMasterChange) OnMasterChange();
  } else {
    FParser.reset();
    FValidExpression = false;
    if (OnMasterDisable) OnMasterDisable();
  }
}

void TDbfMasterLink::RecordChanged(TField* field) {
  // Edits of the master's fields wait for its next record.
  if (field == nullptr && Active() && OnMasterChange) OnMasterChange();
}

TKeyValue TDbfMasterLink::Evaluate() const {
  auto* master = dynamic_cast<TDbfDataSet*>(DataSet());
  if (!FValidExpression || master == nullptr || master->CurrentRecord() == nullptr) return {};
  const char* result = FParser->ExtractFromBuffer(reinterpret_cast<const std::uint8_t*>(master->CurrentRecord()));
  const TExpressionType type = FParser->GetResultType();
  if (result == nullptr) return {};
  if (type != etString) {
    if (type == etInteger || type == etLargeInt || type == etFloat) return NumericResult(result, type);
    return {};
  }
  // A single raw field is its stored width, without a terminator.
  const std::size_t length = FParser->IsExpression() ? std::strlen(result)
                                                     : static_cast<std::size_t>(std::max(FParser->ResultLen(), 0));
  std::string text(result, length);
  const std::int32_t from = master->DbfFile()->UseCodePage();
  // Without an open detail file the master's code page is used for both sides, which skips the
  // conversion.
  const std::int32_t to = FDetailDataSet->DbfFile() != nullptr ? FDetailDataSet->DbfFile()->UseCodePage() : from;
  if (from != to && !text.empty()) {
    // Allows four bytes for each source byte and one more: a text of 10 bytes gets 41.
    std::string converted(text.size() * 4 + 1, '\0');
    const int written = ConvertCodePage(from, to, text.data(), static_cast<int>(text.size()), converted.data());
    // When the conversion reports nothing written, the text stays in the master's code page.
    if (written > 0) text = converted.substr(0, static_cast<std::size_t>(written));
  }
  return text;
}
