/*
 * Evaluates one dBase expression against a table's records and prints each result in UTF-8. The
 * command reads its options, opens the table, settles on one code page for both the expression and
 * the text results, and compiles the expression once. The walk then hands each live record's bytes
 * to the parser, and the print helpers turn the raw result into text by the parser's result type.
 * Wrong calls end with 2, a table or expression that cannot be used with 1, and a failing record
 * makes the final code 1 without stopping the walk.
 */
#include <charconv>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string_view>

#include "engine/expr/convert_error.h"
#include "engine/expr/date_format.h"
#include "engine/expr/parser_exception.h"
#include "engine/expr/table_expr.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "platform/os/code_pages.h"
#include "platform/os/user_locale.h"
#include "engine/messages/table_messages.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/expression_help.h"
#include "tools/dbftool/message_text.h"
#include "tools/dbftool/record_walk.h"

namespace {

constexpr const char* kEvalUsage =
    "Usage: dbftool eval FILE EXPRESSION [--translated] [--case-sensitive] [--partial] [--date-format PATTERN]\n";

constexpr const char* kEvalOptions =
    "  --translated       read text fields in the ANSI code page, without trailing blanks\n"
    "  --case-sensitive   compare texts respecting case\n"
    "  --partial          = matches 'abc*', '*abc' and '*abc*'\n"
    "  --date-format P    the order of DTOC and CTOD: MM/DD/YY (default), DD.MM.YYYY, YYYY-MM-DD ...\n\n";

// The result is a plain byte pointer with no promise of alignment, so the bytes are copied and not
// read through a cast. T must be the type that the parser's result type stands for.
template <class T>
T ValueAt(const char* Result) {
  T value;
  std::memcpy(&value, Result, sizeof value);
  return value;
}

void PrintText(std::ostream& Out, std::uint32_t CodePage, std::string_view Text) {
  // Text that cannot be converted goes out with its bytes unchanged, so the record still shows
  // something.
  const auto utf8 = os::ToUtf8(CodePage, Text);
  Out << (utf8 ? std::string_view(*utf8) : Text);
}

// A blank date (day 0, as an empty date field reads) prints as nothing.
void PrintDate(std::ostream& Out, double Value) {
  if (Value == 0) return;
  const TDateParts parts = DecodeDateTime(Value);
  // The time is shown only when there is one: a value at 00:00:00 prints as a bare date.
  const bool midnight = parts.Hour == 0 && parts.Minute == 0 && parts.Second == 0;
  Out << (midnight ? DateToText(Value) : DateTimeToText(Value));
}

void PrintValue(std::ostream& Out, const TDbfParser& Parser, const char* Result, std::uint32_t TextCodePage) {
  switch (Parser.ResultType()) {
    case etString: {
      // A negative length means the text ends at its zero byte; otherwise the length counts and
      // the text may hold zero bytes.
      const std::int32_t length = Parser.ResultLen();
      PrintText(Out, TextCodePage,
                length >= 0 ? std::string_view(Result, static_cast<std::size_t>(length)) : std::string_view(Result));
      break;
    }
    case etInteger: Out << ValueAt<std::int32_t>(Result); break;
    case etLargeInt: Out << ValueAt<std::int64_t>(Result); break;
    case etFloat: {
      char text[64];
      // Without a precision to_chars gives the shortest text that reads back as the same double,
      // so 0.1 prints as 0.1. That form fits well within 64 characters.
      const auto [end, error] = std::to_chars(text, text + sizeof text, ValueAt<double>(Result));
      Out << std::string_view(text, error == std::errc() ? static_cast<std::size_t>(end - text) : 0);
      break;
    }
    case etBoolean: Out << (*Result != 0 ? 'T' : 'F'); break;
    case etDateTime: PrintDate(Out, ValueAt<double>(Result)); break;
    default: break;
  }
}

}  // namespace

// Evaluates an expression over every live record in physical order, one line per record.
int RunEvalCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  std::vector<std::string> positional;
  bool translated = false;
  bool caseSensitive = false;
  bool partial = false;
  TDateFormat dateFormat;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    // Answered as soon as it is reached, before a table or an expression is asked for.
    if (arg == "--help") {
      Out << kEvalUsage << kEvalOptions;
      PrintExpressionHelp(Out);
      return 0;
    }
    if (arg == "--translated") {
      translated = true;
    } else if (arg == "--case-sensitive") {
      caseSensitive = true;
    } else if (arg == "--partial") {
      partial = true;
    } else if (arg == "--date-format") {
      // A missing pattern and one that cannot be read both give an empty optional and share the
      // message below.
      const std::optional<TDateFormat> format =
          i + 1 < Args.size() ? TDateFormat::FromPattern(Args[++i]) : std::nullopt;
      if (!format) {
        Err << "dbftool eval: --date-format wants a pattern such as MM/DD/YY or DD.MM.YYYY\n";
        return 2;
      }
      dateFormat = *format;
    } else {
      // Whatever is not a known option counts as positional, even with leading dashes, since an
      // expression may begin with a minus sign. A misspelt option beside a file and an expression
      // makes three and ends in the usage line.
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    Err << kEvalUsage;
    return 2;
  }
  TDbfFile table;
  table.SetFileName(positional[0]);
  table.SetMode(pfReadOnly);
  table.Open();
  if (table.ForceClose()) {
    Err << "dbftool: " << NoUsableHeaderMessage(positional[0]) << '\n';
    return 1;
  }
  // Raw text is in the table's code page, translated text in the ANSI code page; the
  // expression's own texts are taken to be in the same one.
  std::uint32_t textCodePage = translated ? 0 : static_cast<std::uint32_t>(table.UseCodePage());
  // Code page 0 stands for the ANSI code page, which also steps in when the table's own is not
  // installed.
  if (!os::CodePageInstalled(textCodePage)) textCodePage = 0;
  const std::string& expressionUtf8 = positional[1];
  if (expressionUtf8.find_first_not_of(" \t\r\n") == std::string::npos) {
    Err << "dbftool eval: the expression is empty\n";
    return 2;
  }
  // Asked before the conversion, because FromUtf8 only says that it failed, while this names the
  // character at fault.
  if (const auto character = os::FirstUnmappableCharacter(textCodePage, expressionUtf8)) {
    Err << "dbftool eval: the expression holds " << CharacterInMessage(*character) << ", which code page "
        << (textCodePage != 0 ? textCodePage : os::AnsiCodePage()) << " cannot hold\n";
    return 1;
  }
  const std::optional<std::string> expression = os::FromUtf8(textCodePage, expressionUtf8);
  if (!expression) {
    Err << "dbftool eval: the expression cannot be converted to code page " << textCodePage << '\n';
    return 1;
  }
  TDbfParser parser(&table);
  // Both options are the reverse of the parser's switches: by default text is raw and case is
  // ignored. They are set before parsing so that they are in force when the expression is
  // compiled.
  parser.SetRawStringFields(!translated);
  parser.SetCaseInsensitive(!caseSensitive);
  parser.SetPartialMatch(partial);
  parser.SetDateFormat(dateFormat);
  try {
    parser.ParseExpression(*expression);
  } catch (const EParserException& error) {
    Err << error.what() << '\n';
    return 1;
  } catch (const EConvertError& error) {
    Err << error.what() << '\n';
    return 1;
  } catch (const EDbfError& error) {
    Err << error.what() << '\n';
    return 1;
  }
  // A value that cannot be computed for one record (a width from a field, a division by zero)
  // is reported for that record; the others are still shown.
  bool failed = false;
  ForEachRecord(table, Err, [&](std::int32_t RecNo, const std::vector<std::uint8_t>& Record) {
    // Deleted records print no line, so line numbers of the output need not match record numbers.
    if (Record[0] == '*') return;
    try {
      parser.SetRecNo(RecNo);
      const char* result = parser.ExtractFromBuffer(Record.data());
      PrintValue(Out, parser, result, textCodePage);
      Out << '\n';
    } catch (const std::exception& error) {
      Err << "record " << RecNo << ": " << error.what() << '\n';
      failed = true;
    }
  });
  return failed ? 1 : 0;
}
