#include "engine/expr/expr_words.h"

#include <cstring>
#include <utility>

#include "engine/expr/number_conversion.h"
#include "engine/expr/parser_exception.h"
#include "engine/expr/value_routines.h"
#include "engine/messages/expr_messages.h"

namespace {

// The base accessors return references, so they need an object that outlives the call.
const std::string kEmpty;

// A type spec has one letter per argument, and a record's argument arrays have MaxArg (6) slots,
// so a longer spec would have no place for its last arguments.
constexpr std::size_t kMaxTypeSpec = MaxArg;

bool IsQuote(char c) { return c == '\'' || c == '"'; }

}  // namespace

TExprWord::TExprWord(std::string AName, TExprFunc AExprFunc) : FName(std::move(AName)), FExprFunc(AExprFunc) {}

const std::string& TExprWord::Description() const { return kEmpty; }
const std::string& TExprWord::TypeSpec() const { return kEmpty; }
const std::string& TExprWord::ShortName() const { return kEmpty; }

// Words are recognised by routine address, so a further push routine must be added to this list or
// its words answer false. Brackets and commas have a null routine and answer false.
bool TExprWord::IsVariable() const {
  return FExprFunc == PushFloat || FExprFunc == PushBoolean || FExprFunc == PushStringConstant ||
         FExprFunc == PushStringVariable || FExprFunc == PushDateTime || FExprFunc == PushInteger ||
         FExprFunc == PushLargeInt;
}

TConstant::TConstant(std::string AName, TExpressionType AVarType, TExprFunc AExprFunc)
    : TExprWord(std::move(AName), AExprFunc), FResultType(AVarType) {}

TFloatConstant::TFloatConstant(std::string AName, const std::string& AValue)
    : TConstant(std::move(AName), etFloat, PushFloat), FValue(AValue.empty() ? 0.0 : StrToFloat(AValue)) {}

TFloatConstant::TFloatConstant(std::string AName, double AValue)
    : TConstant(std::move(AName), etFloat, PushFloat), FValue(AValue) {}

// The constructor taking a double is private, which std::make_unique cannot reach, hence the plain
// new.
std::unique_ptr<TFloatConstant> TFloatConstant::CreateAsDouble(std::string AName, double AValue) {
  return std::unique_ptr<TFloatConstant>(new TFloatConstant(std::move(AName), AValue));
}

// The name keeps the quotes while the value loses them: 'ab' with its quotes is four characters
// and yields the two characters ab. The size test keeps a lone quote from serving as both its
// opening and closing mark.
TStringConstant::TStringConstant(const std::string& AValue)
    : TConstant(AValue, etString, PushStringConstant), FValue(AValue) {
  if (AValue.size() >= 2 && AValue.front() == AValue.back() && IsQuote(AValue.front()))
    FValue = AValue.substr(1, AValue.size() - 2);
}

std::int32_t* TStringConstant::LenAsPointer() {
  FLength = static_cast<std::int32_t>(std::strlen(FValue.c_str()));
  return &FLength;
}

// Both fields are set after construction to bypass the quote stripping: a computed text that
// happens to begin and end with a quote keeps them.
std::unique_ptr<TStringConstant> TStringConstant::CreateAsValue(const std::string& AValue) {
  auto constant = std::make_unique<TStringConstant>(std::string());
  constant->FName = AValue;
  constant->FValue = AValue;
  return constant;
}

TIntegerConstant::TIntegerConstant(std::int32_t AValue)
    : TConstant(std::to_string(AValue), etInteger, PushInteger), FValue(AValue) {}

TLargeIntConstant::TLargeIntConstant(std::int64_t AValue)
    : TConstant(std::to_string(AValue), etLargeInt, PushLargeInt), FValue(AValue) {}

TDateTimeConstant::TDateTimeConstant(double AValue) : TConstant("", etDateTime, PushDateTime), FValue(AValue) {}

TBooleanConstant::TBooleanConstant(std::string AName, bool AValue)
    : TConstant(std::move(AName), etBoolean, PushBoolean), FValue(AValue ? 1 : 0) {}

// Only the address is kept: the storage must outlive the word, and changes to it show through
// AsPointer without touching the word.
TVariable::TVariable(std::string AName, TExpressionType AVarType, TExprFunc AExprFunc, void* AValue)
    : TExprWord(std::move(AName), AExprFunc), FResultType(AVarType), FValue(AValue) {}

TFloatVariable::TFloatVariable(std::string AName, double* AValue)
    : TVariable(std::move(AName), etFloat, PushFloat, AValue) {}

// The extra indirection lets the owner point at another text, such as the next record's field,
// while the word stays the same.
TStringVariable::TStringVariable(std::string AName, char** AValue)
    : TVariable(std::move(AName), etString, PushStringVariable, AValue) {}

TDateTimeVariable::TDateTimeVariable(std::string AName, double* AValue)
    : TVariable(std::move(AName), etDateTime, PushDateTime, AValue) {}

TIntegerVariable::TIntegerVariable(std::string AName, std::int32_t* AValue)
    : TVariable(std::move(AName), etInteger, PushInteger, AValue) {}

TLargeIntVariable::TLargeIntVariable(std::string AName, std::int64_t* AValue)
    : TVariable(std::move(AName), etLargeInt, PushLargeInt, AValue) {}

TBooleanVariable::TBooleanVariable(std::string AName, bool* AValue)
    : TVariable(std::move(AName), etBoolean, PushBoolean, AValue) {}

TLeftBracket::TLeftBracket() : TExprWord("(", nullptr) {}
TRightBracket::TRightBracket() : TExprWord(")", nullptr) {}
TComma::TComma() : TExprWord(",", nullptr) {}

TFunction::TFunction(std::string AName, TExprFunc AExprFunc) : TExprWord(std::move(AName), AExprFunc) {}

std::unique_ptr<TFunction> TFunction::Create(std::string AName, std::string AShortName, std::string ATypeSpec,
                                             std::int32_t AMinFuncArg, TExpressionType AResultType,
                                             TExprFunc AExprFunc, std::string Descr) {
  if (ATypeSpec.size() > kMaxTypeSpec) throw EParserException(kMsgTooManyArguments);
  std::unique_ptr<TFunction> word(new TFunction(std::move(AName), AExprFunc));
  // The counts are read before ATypeSpec is moved away below. For STR, "FII" with a minimum of 1
  // gives a range of 1 to 3 arguments.
  word->FMaxFunctionArg = static_cast<std::int32_t>(ATypeSpec.size());
  word->FMinFunctionArg = AMinFuncArg == -1 ? word->FMaxFunctionArg : AMinFuncArg;
  word->FShortName = std::move(AShortName);
  word->FTypeSpec = std::move(ATypeSpec);
  word->FResultType = AResultType;
  word->FDescription = std::move(Descr);
  return word;
}

std::unique_ptr<TFunction> TFunction::CreateOper(std::string AName, std::string ATypeSpec,
                                                 TExpressionType AResultType, TExprFunc AExprFunc,
                                                 std::int32_t AOperPrec) {
  if (ATypeSpec.size() > kMaxTypeSpec) throw EParserException(kMsgTooManyArguments);
  std::unique_ptr<TFunction> word(new TFunction(std::move(AName), AExprFunc));
  word->FIsOperator = true;
  word->FOperPrec = AOperPrec;
  // An operator has no optional operands, so both limits equal the spec length, again taken before
  // the move.
  word->FMaxFunctionArg = word->FMinFunctionArg = static_cast<std::int32_t>(ATypeSpec.size());
  word->FTypeSpec = std::move(ATypeSpec);
  word->FResultType = AResultType;
  return word;
}
