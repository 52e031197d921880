// Compiles and evaluates arbitrary expression texts against a small table held in memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/date_format.h"
#include "engine/expr/table_expr.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "tests/engine/expr/memory_table.h"

namespace {

// Holds the table definition and two raw record buffers that the expressions are evaluated
// against. Set addresses a column by its position in the Add calls, so reordering those calls
// means renumbering the Set calls too. MEHR, column 8, is never given a value.
struct TFuzzTable {
  TFuzzTable() {
    CreateMemoryTable(Table, [](TDbfFieldDefs& defs) {
      defs.Add("NAME", ftString, 30);
      defs.Add("CODE", ftString, 5);
      defs.Add("NUM", ftInteger);
      defs.Add("SMALL", ftSmallint);
      defs.Add("BIG", ftLargeint);
      defs.Add("AMOUNT", ftFloat, 12)->SetPrecision(3);
      defs.Add("BORN", ftDate);
      defs.Add("OK", ftBoolean);
      defs.Add("MEHR", ftMemo);
    });
    // One record with values, one without.
    Filled = EmptyRecord(Table);
    Set(0, ftString, std::string("M\xFCller-Smith"));
    Set(1, ftString, std::string("AB"));
    // Values as wide as the fields hold.
    Set(2, ftInteger, std::int32_t{-99999999});
    Set(3, ftSmallint, std::int16_t{-5});
    Set(4, ftLargeint, std::int64_t{-999999999999999LL});
    Set(5, ftFloat, 12345.678);
    Set(6, ftDate, 45358.0);
    Set(7, ftBoolean, std::int16_t{1});
    Empty = EmptyRecord(Table);
    // The first byte of a dBase record is its deletion mark, so the blank record also counts as
    // deleted.
    Empty[0] = '*';
  }

  template <class T>
  void Set(int Column, TFieldType Type, const T& Value) {
    Table.SetFieldData(Column, Type, &Value, Filled.data(), false);
  }
  // Overload resolution prefers this non-template for a std::string. The template would pass the
  // address of the string object instead of its characters.
  void Set(int Column, TFieldType Type, const std::string& Value) {
    Table.SetFieldData(Column, Type, Value.c_str(), Filled.data(), false);
  }

  TDbfFile Table;
  std::vector<std::uint8_t> Filled;
  std::vector<std::uint8_t> Empty;
};

// Built on the first call and then shared by all later inputs, so an input must leave the table
// and both records unchanged.
TFuzzTable& FuzzTable() {
  static TFuzzTable table;
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  TFuzzTable& fuzz = FuzzTable();
  // The first byte is a set of switches and the rest is the expression. For example, 33 (32 + 1)
  // compiles case-insensitively with the DD.MM.YYYY format.
  const std::uint8_t options = Data[0];
  const std::string text(reinterpret_cast<const char*>(Data + 1), Size - 1);
  TDbfParser parser(&fuzz.Table);
  try {
    parser.SetCaseInsensitive((options & 1) != 0);
    parser.SetPartialMatch((options & 2) != 0);
    parser.SetRawStringFields((options & 4) != 0);
    parser.SetOptimize((options & 8) != 0);
    if ((options & 32) != 0) parser.SetDateFormat(*TDateFormat::FromPattern("DD.MM.YYYY"));
    parser.ParseExpression(text);
  } catch (const std::exception&) {
    return 0;
  }
  std::int32_t recNo = 0;
  // The filled record comes round again after the blank one, as record 3 instead of 1, so state
  // kept from an earlier evaluation gets exercised.
  for (const std::vector<std::uint8_t>* record : {&fuzz.Filled, &fuzz.Empty, &fuzz.Filled}) {
    try {
      parser.SetRecNo(++recNo);
      const char* result = parser.ExtractFromBuffer(record->data());
      // A text said to have one length for every record has it.
      const std::int32_t fixed = parser.FixedTextLength();
      if (parser.IsExpression() && fixed >= 0 && std::strlen(result) != static_cast<std::size_t>(fixed)) __builtin_trap();
      // Touch the whole value the caller is promised.
      volatile char sink = 0;
      const std::int32_t length = parser.ResultLen();
      // A negative length marks a text that ends at its NUL; otherwise exactly ResultLen bytes
      // must be readable. The volatile sink keeps the compiler from dropping these reads.
      if (parser.ResultType() == etString && length < 0) {
        for (const char* p = result; *p != '\0'; ++p) sink = static_cast<char>(sink ^ *p);
      } else {
        for (std::int32_t i = 0; i < length; ++i) sink = static_cast<char>(sink ^ result[i]);
      }
    } catch (const std::exception&) {
    }
  }
  // Flips the raw string setting after compilation and evaluates once more. With options 20 (16 +
  // 4) the text was compiled with it on and now runs with it off.
  if ((options & 16) != 0) {
    try {
      parser.SetRawStringFields((options & 4) == 0);
      parser.ExtractFromBuffer(fuzz.Filled.data());
    } catch (const std::exception&) {
    }
  }
  return 0;
}
