/*
 * Binds expression text to the fields of a table and evaluates it over record images. Parsing
 * takes one of two paths: text that names a field gets a single variable, other text is compiled,
 * and the compiler asks DefineUnknownIdentifier for names it does not know. FIsExpression records
 * the path, and evaluation, result type and length follow it. Words hold addresses inside the
 * field variables, so both are dropped together, and a parse must succeed before a record is
 * extracted.
 */
#include "engine/expr/table_expr.h"

#include "engine/expr/built_in_words.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/expr_messages.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"

TDbfParser::TDbfParser(TDbfFile* ADbfFile) : FDbfFile(ADbfFile) {
  FillWordList();
  // Looks at FDbfFile when called, so a table set later is the one counted.
  Context().CountRecords = [this] { return FDbfFile != nullptr ? FDbfFile->RecordCount() : 0; };
}

// Runs while the field variables still exist, as their words must be freed first. The qualified
// name spells out that no override in a derived class is reached from here.
TDbfParser::~TDbfParser() { TDbfParser::ClearExpressions(); }

void TDbfParser::FillWordList() {
  // A copy, because ClearExpressions empties FCurrentExpression. The compiled form refers to words
  // about to be freed, so the text is parsed again with the new list; in the constructor it is
  // empty and nothing is parsed.
  const std::string kept = FCurrentExpression;
  ClearExpressions();
  Words().FreeAll();
  AddBuiltInWords(Words(), FCaseInsensitive, FPartialMatch);
  if (!kept.empty()) ParseExpression(kept);
}

const TDbfFieldDef* TDbfParser::FindFieldDef(const std::string& AName) const {
  return FDbfFile != nullptr ? FDbfFile->GetFieldInfo(AName) : nullptr;
}

TExprWord* TDbfParser::DefineUnknownIdentifier(const std::string& AName) {
  const TDbfFieldDef* fieldDef = FindFieldDef(AName);
  if (fieldDef == nullptr) {
    // An operator that fits none of its operands is no field: the compiler says what does not fit.
    std::int32_t index;
    if (WordsList().Search(AName, index) && WordsList().At(index)->IsOperator()) return nullptr;
    throw EDbfError(TDbErrorKind::IndexUnknownField, FormatExprMessage(kMsgIndexUnknownField, AName), {AName});
  }
  std::unique_ptr<TFieldVar> variable;
  TExprWord* word = nullptr;
  switch (fieldDef->FieldType()) {
    case ftString: {
      auto text = std::make_unique<TStringFieldVar>(fieldDef, FDbfFile);
      // The word is given the address of the variable's own value, so the variable has to live on
      // the heap and outlast the word; FFieldVarList keeps it.
      word = DefineStringVariable(AName, static_cast<char**>(text->FieldVal()));
      text->SetExprWord(word);
      text->SetRawStringField(FRawStringFields);
      variable = std::move(text);
      break;
    }
    case ftSmallint:
    case ftInteger:
    case ftAutoInc:
      variable = std::make_unique<TIntegerFieldVar>(fieldDef, FDbfFile);
      word = DefineIntegerVariable(AName, static_cast<std::int32_t*>(variable->FieldVal()));
      break;
    case ftLargeint:
      variable = std::make_unique<TLargeIntFieldVar>(fieldDef, FDbfFile);
      word = DefineLargeIntVariable(AName, static_cast<std::int64_t*>(variable->FieldVal()));
      break;
    case ftFloat:
      variable = std::make_unique<TFloatFieldVar>(fieldDef, FDbfFile);
      word = DefineFloatVariable(AName, static_cast<double*>(variable->FieldVal()));
      break;
    case ftDate:
    case ftDateTime:
      variable = std::make_unique<TDateTimeFieldVar>(fieldDef, FDbfFile);
      word = DefineDateTimeVariable(AName, static_cast<double*>(variable->FieldVal()));
      break;
    case ftBoolean:
      variable = std::make_unique<TBooleanFieldVar>(fieldDef, FDbfFile);
      word = DefineBooleanVariable(AName, static_cast<bool*>(variable->FieldVal()));
      break;
    default:
      throw EDbfError(FormatExprMessage(kMsgIndexInvalidFieldType, AName));
  }
  // The text case has set its word already; the other kinds get theirs here, and ClearExpressions
  // relies on it to find the word to free.
  if (variable->ExprWord() == nullptr) variable->SetExprWord(word);
  static_cast<TVariable*>(word)->SetSource(variable.get());
  FFieldVarList.emplace_back(AName, std::move(variable));
  return word;
}

TExpressionType TDbfParser::GetResultType() const {
  return FIsExpression ? TCustomExpressionParser::GetResultType() : FFieldType;
}

void TDbfParser::ClearExpressions() {
  TCustomExpressionParser::ClearExpressions();
  // The order matters: the compiled expression goes first, then the words it used, then the
  // variables whose storage those words point to.
  for (auto& [name, variable] : FFieldVarList) Words().DoFree(variable->ExprWord());
  FFieldVarList.clear();
  FCurrentExpression.clear();
  FIsExpression = true;
  FFieldType = etUnknown;
}

void TDbfParser::ValidateParsedExpression(const std::string& /*AExpression*/) {}

void TDbfParser::UpdateTextCodePage() {
  // Raw text is the table's bytes; translated text is in the ANSI code page.
  const std::int32_t tableCodePage = FDbfFile != nullptr ? FDbfFile->UseCodePage() : 0;
  // Raw fields in a table of code page 850 give 850; translated fields, or a table without a code
  // page, give 0.
  SetTextCodePage(FRawStringFields && tableCodePage > 0 ? static_cast<std::uint32_t>(tableCodePage) : 0);
}

void TDbfParser::ParseExpression(const std::string& AExpression) {
  ClearExpressions();
  UpdateTextCodePage();
  try {
    // The whole text is looked up as a name: with a field NAME, the text NAME is bound directly
    // while UPPER(NAME) is compiled.
    const TDbfFieldDef* fieldDef = FindFieldDef(AExpression);
    FIsExpression = fieldDef == nullptr;
    if (!FIsExpression) {
      DefineUnknownIdentifier(AExpression);
      FFieldType = FFieldVarList.back().second->FieldType();
    } else {
      CompileText(AExpression);
    }
    ValidateParsedExpression(AExpression);
  } catch (...) {
    // Nothing compiled stays; bound field variables wait for the next clear.
    TCustomExpressionParser::ClearExpressions();
    FIsExpression = true;
    FFieldType = etUnknown;
    throw;
  }
  // Set only after success. Since the clear at the start emptied it, a failed parse leaves no
  // current expression.
  FCurrentExpression = AExpression;
}

char* TDbfParser::ExtractFromBuffer(const std::uint8_t* Buffer) {
  if (FIsExpression) {
    TEvalContext& context = Context();
    context.Record = Buffer;
    // Every variable is given this record before the evaluation starts, so none can answer from
    // the previous one.
    for (auto& [name, variable] : FFieldVarList) variable->Defer(Buffer);
    RunEvaluationList();
    return const_cast<char*>(ExpResult());
  }
  TFieldVar* variable = FFieldVarList.back().second.get();
  variable->Refresh(Buffer);
  // For a text field FieldVal is the address of a char pointer, not of characters, so the text
  // itself is handed back instead.
  if (auto* text = dynamic_cast<TStringFieldVar*>(variable)) return text->Text();
  return static_cast<char*>(variable->FieldVal());
}

std::int32_t TDbfParser::ResultLen() const {
  switch (GetResultType()) {
    case etInteger: return 4;
    case etBoolean: return 1;
    case etFloat:
    case etDateTime: return 8;
    case etString: {
      // A raw field of size 20 answers 20 whatever the record holds; a compiled text result has no
      // length here.
      if (FIsExpression || FFieldVarList.empty()) return -1;
      const auto* text = dynamic_cast<const TStringFieldVar*>(FFieldVarList.back().second.get());
      return text != nullptr && text->RawStringField() ? text->FieldDef()->Size() : -1;
    }
    default: return -1;
  }
}

void TDbfParser::SetCaseInsensitive(bool Value) {
  if (Value == FCaseInsensitive) return;
  FCaseInsensitive = Value;
  // The flag is built into the words when they are registered, so a change needs a new list and a
  // new parse.
  FillWordList();
}

void TDbfParser::SetPartialMatch(bool Value) {
  if (Value == FPartialMatch) return;
  FPartialMatch = Value;
  FillWordList();
}

void TDbfParser::SetRawStringFields(bool Value) {
  if (Value == FRawStringFields) return;
  FRawStringFields = Value;
  UpdateTextCodePage();
  // Fields already bound are switched in place, without a new parse.
  for (auto& [name, variable] : FFieldVarList)
    if (auto* text = dynamic_cast<TStringFieldVar*>(variable.get())) text->SetRawStringField(Value);
}
