#pragma once

#include <string>

// Texts of the expression compiler and evaluator.

inline constexpr const char* kMsgTooManyArguments = "Too many arguments";
inline constexpr const char* kMsgUnequalBrackets = "Unequal brackets";
inline constexpr const char* kMsgMissingClosingBracket = "Missing closing bracket";
inline constexpr const char* kMsgMissingOperatorBetweenBrackets = "Missing operator between )(";
inline constexpr const char* kMsgMissingOperatorAfterBracket =
    "Missing operator between ) and constant/variable";
inline constexpr const char* kMsgMissingOperatorBeforeBracket =
    "Missing operator between constant/variable and (";
inline constexpr const char* kMsgOperatorFunctionMissing = "Operator/function missing";
inline constexpr const char* kMsgTooFewOperands = "Function or operand has too few arguments";
inline constexpr const char* kMsgArgumentTypeMismatch = "Argument type mismatch";
inline constexpr const char* kMsgTooManyOperands = "Function or operand has too many arguments";
inline constexpr const char* kMsgNoSuchFunction = "No function with this name, remove brackets for variable";
inline constexpr const char* kMsgExpressionTooDeep = "Expression nested too deeply";
inline constexpr const char* kMsgEmptyArgument = "Empty argument in %s()";

// Number texts the conversion rejects.
inline constexpr const char* kMsgInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* kMsgInvalidFloat = "'%s' is not a valid floating point value";

// Arithmetic failures while an expression runs.
inline constexpr const char* kMsgDivisionByZero = "Division by zero";
inline constexpr const char* kMsgFloatDivisionByZero = "Floating point division by zero";
inline constexpr const char* kMsgFloatOverflow = "Floating point overflow";
inline constexpr const char* kMsgFloatInvalidOperation = "Invalid floating point operation";

// STR's width and decimals are limited so that no argument can demand huge buffers.
inline constexpr const char* kMsgStrArgumentTooLarge = "STR width or decimals %s is above 255";

// Texts an expression makes are limited so that no argument can demand huge buffers.
inline constexpr const char* kMsgTextTooLong = "%s() would make a text longer than 65535 characters";

// Field binding of table expressions.
inline constexpr const char* kMsgIndexUnknownField = "Index based on unknown field \"%s\".";
inline constexpr const char* kMsgIndexKeyLengthVaries =
    "The key expression \"%s\" gives texts of different lengths; an index key must have one length.";
inline constexpr const char* kMsgIndexInvalidFieldType = "Field \"%s\" is an invalid field type to base index on.";

// Joins the pieces instead of filling a format, so a percent sign in Name comes out unchanged:
// "AMOUNT" gives "Unknown variable 'AMOUNT' found."
inline std::string UnknownVariableMessage(const std::string& Name) {
  return "Unknown variable '" + Name + "' found.";
}

inline std::string UnknownFunctionMessage(const std::string& Name) { return "Unknown function " + Name + "()"; }

// The order of the arguments is the order in the message: "A" and "B" give "Missing operator
// between 'A' and 'B'".
inline std::string MissingOperatorMessage(const std::string& First, const std::string& Second) {
  return "Missing operator between '" + First + "' and '" + Second + "'";
}

// Fills the single %s of a message text.
inline std::string FormatExprMessage(const char* Text, const std::string& Value) {
  // Works on a copy, as the constants cannot be changed.
  std::string text = Text;
  // Text must contain %s: without it find answers npos and replace throws std::out_of_range. Only
  // the first %s is replaced, and Value is not scanned again, so a %s inside it stays as text.
  return text.replace(text.find("%s"), 2, Value);
}
