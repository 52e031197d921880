// Filter expressions, locating records and the master range of a dataset.

#include <algorithm>
#include <climits>
#include <cstring>
#include <sstream>

#include "engine/dataset/dbf_dataset.h"
#include "engine/dataset/dbf_master_link.h"
#include "engine/expr/table_expr.h"
#include "engine/index/cursor.h"
#include "engine/index/index_cursor.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"
#include "platform/db/data_source.h"
#include "platform/db/database_error_raise.h"
#include "platform/db/db_messages.h"
#include "platform/os/case_mapping.h"

namespace {

// Splits at semicolons, trims spaces and drops empty parts: "NAME; CITY;;" gives "NAME" and
// "CITY". LocateRecord compares the number of names with the number of values, so dropped parts
// count for nothing.
std::vector<std::string> SplitFieldNames(const std::string& Text) {
  std::vector<std::string> names;
  std::string name;
  std::istringstream in(Text);
  while (std::getline(in, name, ';')) {
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    names.push_back(name.substr(first, name.find_last_not_of(' ') - first + 1));
  }
  return names;
}

// These are the types for which KeyFieldsMatch honours the partial and case-insensitive options.
bool IsTextField(const TField& Field) {
  const TFieldType type = Field.DataType();
  return type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo;
}

bool IsNumberField(const TField& Field) {
  switch (Field.DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftAutoInc: case ftLargeint:
      return true;
    default:
      return false;
  }
}

std::string KeyText(const TKeyValue& Value) {
  if (const std::string* text = std::get_if<std::string>(&Value)) return *text;
  if (const double* number = std::get_if<double>(&Value)) {
    std::ostringstream out;
    // Fifteen significant digits keep binary rounding out of the text: 0.1 becomes "0.1" and 42.0
    // becomes "42".
    out.precision(15);
    out << *number;
    return out.str();
  }
  return std::string();
}

double KeyNumber(const TKeyValue& Value) {
  if (const double* number = std::get_if<double>(&Value)) return *number;
  // Text is parsed as a number, so "12.5" matches a field holding 12.5. Text that does not start
  // with a number gives 0.
  double result = 0;
  std::istringstream(KeyText(Value)) >> result;
  return result;
}

}  // namespace

// Filter expressions.

std::unique_ptr<TDbfParser> TDbfDataSet::MakeFilterParser(const std::string& Text) const {
  // Builds a separate parser and leaves FParser alone, so callers can replace the filter only
  // after the text has compiled. It reads the options from FFilterOptions, which must already hold
  // the wanted values.
  auto parser = std::make_unique<TDbfParser>(FDbfFile.get());
  // The filter's texts are the user's (ANSI), so text fields are read translated.
  parser->SetRawStringFields(false);
  // The option is a negative one: partial matching is on unless foNoPartialCompare is set.
  parser->SetPartialMatch((FFilterOptions & foNoPartialCompare) == 0);
  parser->SetCaseInsensitive((FFilterOptions & foCaseInsensitive) != 0);
  parser->SetDateFormat(FDateFormat);
  parser->ParseExpression(Text);
  return parser;
}

void TDbfDataSet::CompileFilterText() {
  // With no text or no table the parser stays null, which FilterExpressionAccepts takes as
  // accepting the record.
  FParser.reset();
  if (FFilterText.empty() || !FDbfFile) return;
  FParser = MakeFilterParser(FFilterText);
}

void TDbfDataSet::SetFilterText(const std::string& Text) {
  if (Text == FFilterText) return;
  // A text that does not compile raises here and leaves the filter in force as it was.
  std::unique_ptr<TDbfParser> parser;
  if (!Text.empty() && FDbfFile) parser = MakeFilterParser(Text);
  FParser = std::move(parser);
  TDataSet::SetFilterText(Text);
  if (Active() && Filtered()) Refresh();
}

void TDbfDataSet::SetFilterOptionsValue(TFilterOptions Options) {
  if (Options == FFilterOptions) return;
  std::unique_ptr<TDbfParser> parser;
  const TFilterOptions previous = FFilterOptions;
  // Has to be set before compiling, since MakeFilterParser takes the options from this member; the
  // handler puts the old value back if the text fails to compile.
  FFilterOptions = Options;
  try {
    if (!FFilterText.empty() && FDbfFile) parser = MakeFilterParser(FFilterText);
  } catch (...) {
    FFilterOptions = previous;
    throw;
  }
  FParser = std::move(parser);
  if (Active() && Filtered()) Refresh();
}

bool TDbfDataSet::FilterExpressionAccepts(const char* Record, std::int32_t RecNo) {
  if (!FParser) return true;
  FParser->SetRecNo(RecNo);
  const char* result = FParser->ExtractFromBuffer(reinterpret_cast<const std::uint8_t*>(Record));
  // An expression that does not yield a boolean rejects the record instead of raising.
  return FParser->GetResultType() == etBoolean && result != nullptr && *result != 0;
}

// Locating.

bool TDbfDataSet::KeyFieldsMatch(TRecordBuffer Buffer, const std::vector<TField*>& Fields,
                                 const std::vector<TKeyValue>& Values, TLocateOptions Options) {
  // In the dsFilter state field values are read from FFilterBuffer, so a candidate can be tested
  // without becoming the active record. The prior state must come back on both ways out.
  const TDataSetState prior = SetTempState(dsFilter);
  FFilterBuffer = Buffer;
  bool match = true;
  try {
    for (std::size_t i = 0; match && i < Fields.size(); ++i) {
      const TField& field = *Fields[i];
      const TKeyValue& value = Values[i];
      const bool last = i + 1 == Fields.size();
      if (IsNullKey(value)) {
        match = field.IsNull();
      } else if (IsTextField(field)) {
        std::string text = field.AsString();
        std::string wanted = KeyText(value);
        if ((Options & loCaseInsensitive) != 0) {
          text = os::AnsiUpper(text);
          wanted = os::AnsiUpper(wanted);
        }
        // A partial key applies to the last field only. With the values "Smith" and "Jo", the
        // first field must equal "Smith", while "John" passes the second because its first 2
        // characters are "Jo".
        match = (Options & loPartialKey) != 0 && last ? text.compare(0, wanted.size(), wanted) == 0 : text == wanted;
      } else if (IsNumberField(field)) {
        // The null test comes first so that a blank number does not match a search for 0.
        match = !field.IsNull() && field.AsFloat() == KeyNumber(value);
      } else {
        match = field.AsString() == KeyText(value);
      }
    }
  } catch (...) {
    RestoreState(prior);
    throw;
  }
  RestoreState(prior);
  return match;
}

std::int32_t TDbfDataSet::LocateByIndex(TIndexFile& File, const std::string& TagName, TField& Field,
                                        const TKeyValue& Value, TLocateOptions Options) {
  // Whether this very tag is the order being walked decides two things: if the selection must be
  // changed and restored, and if the first match is already the answer.
  const bool inForce = &File == FIndexFile && File.SelectedIndex() >= 0 &&
                       (TagName.empty() || File.IndexOf(TagName) == File.SelectedIndex());
  const std::int32_t previous = File.SelectedIndex();
  if (!inForce) File.SetIndexName(TagName);
  std::int32_t found = 0;
  try {
    const std::int32_t keyLen = File.KeyLen();
    char key[kKeyBufferSize + 1] = {};
    TIndexCursor keys(&File);
    std::size_t compared = static_cast<std::size_t>(keyLen);
    if (keys.VariantToBuffer(Value, key) == etString) {
      char translated[kKeyBufferSize + 1] = {};
      Translate(key, translated, true);
      std::memcpy(key, translated, static_cast<std::size_t>(keyLen));
      // Only the characters given are compared: "Jo" against a 20-byte key compares 2. A search
      // text longer than the key is limited to the key's length.
      if ((Options & loPartialKey) != 0) compared = std::min(KeyText(Value).size(), compared);
    }
    const auto* wanted = reinterpret_cast<const std::uint8_t*>(key);
    const bool text = File.KeyType() == 'C';
    // Every entry whose key matches is checked against the record itself, so that a collation
    // which ranks different texts alike finds what a walk finds; in physical order the lowest
    // record number wins, as a walk would find it first.
    if (File.SearchKey(wanted, stGreaterEqual)) {
      for (;;) {
        const std::uint8_t* current = File.CurrentKey();
        if (current == nullptr) break;
        const int compare = text ? CompareCharKeys(File.Collation(), wanted, current, static_cast<std::int32_t>(compared))
                                 : File.CompareKeys(wanted, current);
        // Matching entries stand together in the index, so the first one that differs ends the
        // search.
        if (compare != 0) break;
        const std::int32_t recNo = File.PhysicalRecNo();
        // The record number is compared first, which spares reading a record that could not
        // replace the one found. With matches 7, 3 and 9 the result goes from 7 to 3, and 9 is
        // never read.
        if ((found == 0 || recNo < found) && ReadRecordAt(recNo, RecordOf(FTempBuffer.get()), false) &&
            RecordAcceptable(FTempBuffer.get(), recNo) && KeyFieldsMatch(FTempBuffer.get(), {&Field}, {Value}, Options)) {
          found = recNo;
          // In the order in force the first match by index order is the one a walk would meet
          // first, so no later entry can be better.
          if (inForce) break;
        }
        if (!File.Next()) break;
      }
    }
  } catch (...) {
    // The tag chosen for the search must not outlast it, since the file may be serving another
    // order at the same time.
    if (!inForce) File.SelectTag(previous);
    throw;
  }
  if (!inForce) File.SelectTag(previous);
  return found;
}

std::int32_t TDbfDataSet::LocateRecord(const std::string& KeyFields, const std::vector<TKeyValue>& KeyValues,
                                       TLocateOptions Options) {
  const std::vector<std::string> names = SplitFieldNames(KeyFields);
  // A result of 0 means not found, and a mismatch between names and values is reported the same
  // way.
  if (names.empty() || names.size() != KeyValues.size()) return 0;
  std::vector<TField*> fields;
  for (const std::string& name : names) fields.push_back(&FieldByName(name));
  // One key field may be found through an index on exactly that field: the order in force, or
  // another index definition's. A case-insensitive text search walks, since an index keeps the
  // letter cases apart when its collation does.
  const bool caseInsensitiveText = (Options & loCaseInsensitive) != 0 && IsTextField(*fields[0]);
  if (names.size() == 1 && !IsNullKey(KeyValues[0]) && !caseInsensitiveText) {
    const std::string wanted = os::AnsiUpper(names[0]);
    // Descending indexes are left out because LocateByIndex seeks the first key at or above the
    // wanted one and then steps forward.
    if (FIndexFile != nullptr && !FIndexFile->IsDescending() && os::AnsiUpper(FIndexFile->Expression()) == wanted)
      return LocateByIndex(*FIndexFile, std::string(), *fields[0], KeyValues[0], Options);
    if (const TDbfIndexDef* def = FIndexDefs.GetIndexByField(names[0])) {
      const std::string name = ResolveIndexFileName(def->Name());
      TIndexFile* file = GetIndexFile(*FDbfFile, name);
      if (file != nullptr && (!file->HoldsTags() || file->IndexOf(name) >= 0)) {
        const std::int32_t previous = file->SelectedIndex();
        // Direction and key length belong to the selected tag, so the tag is selected just for
        // this check. The old selection returns before LocateByIndex runs, because that method
        // judges by it whether the tag is in force.
        file->SetIndexName(name);
        const bool usable = !file->IsDescending() && file->KeyLen() > 0;
        file->SelectTag(previous);
        if (usable) return LocateByIndex(*file, name, *fields[0], KeyValues[0], Options);
      }
    }
  }
  // No index fits: every record in the order in force, accepted as fetching accepts them.
  FCursor->First();
  // GetRecord applies the filter and any range on the way. Bookmarks here are physical record
  // numbers, so the bookmark can be returned as the result.
  while (GetRecord(FTempBuffer.get(), gmNext, false) == grOK)
    if (KeyFieldsMatch(FTempBuffer.get(), fields, KeyValues, Options)) return BufferBookmark(FTempBuffer.get());
  return 0;
}

bool TDbfDataSet::RecordAcceptable(TRecordBuffer Buffer, std::int32_t RecNo) {
  if (!FShowDeleted && RecordOf(Buffer)[0] == '*') return false;
  // Written before AcceptRecord so that a filter depending on the record number sees this record's
  // and not that of the buffer's last use.
  WriteBookmark(Buffer, RecNo);
  return AcceptRecord(Buffer);
}

bool TDbfDataSet::Locate(const std::string& KeyFields, const std::vector<TKeyValue>& KeyValues, TLocateOptions Options) {
  if (!Active() || !FCursor) return false;
  CheckBrowseMode();
  DoBeforeScroll();
  // Puts the cursor on the active record first, so the number saved next is the one to return to
  // if nothing is found.
  UpdateCursorPos();
  const std::int32_t saved = PhysicalRecNo();
  std::int32_t found = 0;
  try {
    found = LocateRecord(KeyFields, KeyValues, Options);
  } catch (...) {
    RepositionOn(saved);
    CursorPosChanged();
    throw;
  }
  CursorPosChanged();
  if (found <= 0) {
    // The search has moved the cursor, so a miss has to put it back; the displayed buffers were
    // not touched.
    RepositionOn(saved);
    return false;
  }
  FLocateRecNo = found;
  FCursor->SetPhysicalRecno(found);
  // rmExact insists on this record instead of settling for a neighbour, and rmCenter shows it amid
  // its surroundings.
  Resync(rmExact | rmCenter);
  DoAfterScroll();
  return true;
}

std::optional<std::vector<std::string>> TDbfDataSet::Lookup(const std::string& KeyFields,
                                                            const std::vector<TKeyValue>& KeyValues,
                                                            const std::string& ResultFields) {
  if (!Active() || !FCursor) return std::nullopt;
  CheckBrowseMode();
  UpdateCursorPos();
  const std::int32_t saved = PhysicalRecNo();
  std::int32_t found = 0;
  try {
    found = LocateRecord(KeyFields, KeyValues, 0);
  } catch (...) {
    RepositionOn(saved);
    CursorPosChanged();
    throw;
  }
  // Unlike Locate, this returns to the old record even on success; the values are read from
  // FTempBuffer, so the visible position does not change.
  RepositionOn(saved);
  CursorPosChanged();
  // Read again because an index search may go on testing other candidates after its match, which
  // leaves a different record in FTempBuffer.
  if (found <= 0 || !ReadRecordAt(found, RecordOf(FTempBuffer.get()), false)) return std::nullopt;
  WriteBookmark(FTempBuffer.get(), found);
  // Lets ResultFields name calculated fields as well as stored ones.
  GetCalcFields(FTempBuffer.get());
  std::vector<TField*> keyFields;
  for (const std::string& name : SplitFieldNames(KeyFields)) keyFields.push_back(&FieldByName(name));
  // The record has just been read afresh, so its key is checked again before its values are handed
  // out.
  if (!KeyFieldsMatch(FTempBuffer.get(), keyFields, KeyValues, 0)) return std::nullopt;
  const TDataSetState prior = SetTempState(dsFilter);
  FFilterBuffer = FTempBuffer.get();
  std::vector<std::string> values;
  try {
    for (const std::string& name : SplitFieldNames(ResultFields)) values.push_back(FieldByName(name).AsString());
  } catch (...) {
    RestoreState(prior);
    throw;
  }
  RestoreState(prior);
  return values;
}

bool TDbfDataSet::FindRecord(bool Restart, bool GoForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  UpdateCursorPos();
  const std::int32_t saved = PhysicalRecNo();
  // In force only while the record is fetched; both ways out clear it, or ordinary fetching would
  // go on under it.
  FFindRecordFilter = true;
  bool found = false;
  try {
    // Without a restart the search goes on from the active record, where UpdateCursorPos has just
    // put the cursor.
    if (Restart) GoForward ? InternalFirst() : InternalLast();
    found = GetRecord(FTempBuffer.get(), GoForward ? gmNext : gmPrior, false) == grOK;
  } catch (...) {
    FFindRecordFilter = false;
    RepositionOn(saved);
    CursorPosChanged();
    throw;
  }
  FFindRecordFilter = false;
  CursorPosChanged();
  if (!found) {
    RepositionOn(saved);
    return false;
  }
  Resync(rmExact | rmCenter);
  DoAfterScroll();
  return true;
}

// The master range.

TDataSource* TDbfDataSet::MasterSource() const { return FMasterLink->DataSource(); }

void TDbfDataSet::SetMasterSource(TDataSource* Value) {
  if (Value != nullptr && Value->DataSet() != nullptr) {
    TDataSet* master = Value->DataSet();
    // Refuses this dataset as its own master, and also a master whose own master is this dataset:
    // if A follows B, B may not follow A, or each move would set off the other.
    auto* dbfMaster = dynamic_cast<TDbfDataSet*>(master);
    const bool circular = master == this || (dbfMaster != nullptr && dbfMaster->MasterSource() != nullptr &&
                                             dbfMaster->MasterSource()->DataSet() == this);
    if (circular) DatabaseError(db_messages::SCircularDataLink);
  }
  FMasterLink->SetDataSource(Value);
}

const std::string& TDbfDataSet::MasterFields() const { return FMasterLink->FieldNames(); }

void TDbfDataSet::SetMasterFields(const std::string& Value) { FMasterLink->SetFieldNames(Value); }

const char* TDbfDataSet::CurrentRecord() const {
  TRecordBuffer buffer = CurrentBuffer();
  // Gives null when the dataset is closed or has no buffered records, so callers must check before
  // reading.
  return buffer != nullptr && Active() && BufferedRecordCount() > 0 ? RecordOf(buffer) : nullptr;
}

void TDbfDataSet::ApplyMasterRange() {
  // Returns without touching the range when there is no active link, no valid expression or no key
  // order.
  if (!FMasterLink->Active() || !FMasterLink->ValidExpression() || !HasKeyOrder() || !FCursor) return;
  const TKeyValue value = FMasterLink->Evaluate();
  char key[kKeyBufferSize + 1] = {};
  // No master record: a key no record has, so the detail shows nothing.
  if (IsNullKey(value)) {
    std::memset(key, 0, sizeof key);
  } else {
    KeyValueToBuffer(value, false, key);
  }
  // The same key serves as both bounds, which limits the detail to records whose key equals the
  // master's value.
  SetOrderRange(key, key);
}

void TDbfDataSet::MasterChanged() {
  if (!Active()) return;
  // Settles a pending edit in the detail before the range changes, as its record may not belong to
  // the new master.
  CheckBrowseMode();
  if (!HasKeyOrder()) return;
  ApplyMasterRange();
  First();
}

void TDbfDataSet::MasterDisabled() {
  if (!Active()) return;
  // With the link off, the range set for the last master record is lifted so the detail is no
  // longer limited to it.
  CancelRange();
}
