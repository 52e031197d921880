/*
 * Chooses a table field for each column of imported data and writes the cells in the form that
 * field takes. A TFieldChoice is fed the column's cells through Take, which keeps only counters,
 * maxima and flags; Kind, Width, Decimals and TextLength then derive the field from them, so they
 * are meaningful only after the last cell. AddChosenField turns the choice into a field definition
 * under a name from FieldNameFor. CellText renders the cells with the same kind and decimals, so
 * the text fits the field.
 */
#include "tools/dbftool/field_choice.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "engine/table/field_defs.h"
#include "platform/db/date_time.h"

namespace {

constexpr std::int32_t kWidestNumber = TDbfFieldDef::kWidestNumber;
// Longer text goes to a memo field.
constexpr std::size_t kLongestCharacterField = 254;

// Empty text is refused, which is what makes IsPlainNumber turn down "5." and ".5".
bool Digits(std::string_view Text) {
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Takes digits only and does not check for overflow; the callers test with Digits first and pass
// at most four characters.
int Number(std::string_view Text) {
  int value = 0;
  for (const char c : Text) value = value * 10 + (c - '0');
  return value;
}

// "YYYY-MM-DD" of a day that exists.
bool IsIsoDate(std::string_view Text) {
  return Text.size() == 10 && Text[4] == '-' && Text[7] == '-' && Digits(Text.substr(0, 4)) && Digits(Text.substr(5, 2)) &&
         Digits(Text.substr(8, 2)) &&
         IsValidDate(Number(Text.substr(0, 4)), Number(Text.substr(5, 2)), Number(Text.substr(8, 2)));
}

// "YYYY-MM-DD HH:MM:SS" (or with a T between), whole seconds.
bool IsIsoDateTime(std::string_view Text) {
  // The length test comes first: it makes the fixed positions and substrings after it valid.
  return Text.size() == 19 && IsIsoDate(Text.substr(0, 10)) && (Text[10] == ' ' || Text[10] == 'T') && Text[13] == ':' &&
         Text[16] == ':' && Digits(Text.substr(11, 2)) && Digits(Text.substr(14, 2)) && Digits(Text.substr(17, 2)) &&
         TryEncodeTime(Number(Text.substr(11, 2)), Number(Text.substr(14, 2)), Number(Text.substr(17, 2)), 0).has_value();
}

// A number as dbftool writes one: an optional minus, digits without a leading zero (unless the
// only one), then a point and digits. Texts such as "007" or "+5" stay text: a postal code or
// a telephone number keeps its form.
bool IsPlainNumber(std::string_view Text, std::int32_t& IntegerDigits, std::int32_t& FractionDigits) {
  // The two counts are set only when the answer is true. The minus counts as an integer digit
  // because it takes a place in the field: "-12.50" gives 3 and 2.
  std::string_view rest = Text;
  const bool negative = !rest.empty() && rest.front() == '-';
  if (negative) rest.remove_prefix(1);
  const std::size_t point = rest.find('.');
  const std::string_view whole = rest.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
  // "0.5" passes because its whole part is the single digit 0; "00.5" does not.
  if (!Digits(whole) || (whole.size() > 1 && whole.front() == '0')) return false;
  if (point != std::string_view::npos && !Digits(fraction)) return false;
  IntegerDigits = static_cast<std::int32_t>(whole.size() + (negative ? 1 : 0));
  FractionDigits = static_cast<std::int32_t>(fraction.size());
  return true;
}

// The shortest fixed-point text that reads back as the value.
std::string FixedText(double Value) {
  // Fixed notation can be long: the largest double has 309 digits before the point, the smallest
  // ones well over 300 behind it.
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, Value, std::chars_format::fixed);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
}

// Finds the words anywhere in the declared type, so "BIGINT" matches "INT". The words are upper
// case, which is why the constructor raises the declared type.
bool DeclaredAs(const std::string& Declared, std::initializer_list<const char*> Words) {
  return std::any_of(Words.begin(), Words.end(), [&](const char* word) { return Declared.find(word) != std::string::npos; });
}

}  // namespace

TFieldChoice::TFieldChoice(std::string SourceName, std::string DeclaredType, bool TextIsTyped)
    : FSourceName(std::move(SourceName)), FDeclared(std::move(DeclaredType)), FTextIsTyped(TextIsTyped) {
  for (char& c : FDeclared) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// Nulls leave no trace, so a column of nulls counts as having no values. One cell may raise
// several counters; Kind later looks for a counter that reached the number of values. StoredLength
// is the length used for text cells in place of the cell's own.
void TFieldChoice::Take(const TImportCell& Cell, std::size_t StoredLength) {
  if (Cell.Kind == TImportCell::icNull) return;
  ++FValues;
  const auto number = [this](std::int32_t IntegerDigits, std::int32_t FractionDigits, bool Integer) {
    // A number wider than any number field is kept as the text it is.
    if (IntegerDigits > kWidestNumber) {
      // Neither number counter rises, so their sum stays below the number of values and the column
      // cannot become a number field.
      FTooWide = true;
      return;
    }
    // Both sides are kept apart: 123.4 and 5.678 together need 3 integer and 3 fraction digits,
    // more than either value alone.
    FIntegerDigits = std::max(FIntegerDigits, IntegerDigits);
    FFractionDigits = std::max(FFractionDigits, FractionDigits);
    ++(Integer ? FIntegers : FReals);
  };
  // A whole number beyond 64 bits, which a number field without decimals cannot take.
  const auto wholeBeyond64Bits = [this](std::string_view Text) {
    // Only the whole part is tried as a 64-bit integer: 9223372036854775807 still fits,
    // 9223372036854775808 sets the flag.
    if (Text.find('.') != std::string_view::npos) Text = Text.substr(0, Text.find('.'));
    std::int64_t value = 0;
    const auto result = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (result.ec != std::errc() || result.ptr != Text.data() + Text.size()) FBeyond64Bits = true;
  };
  switch (Cell.Kind) {
    case TImportCell::icInteger: {
      const std::string text = std::to_string(Cell.Integer);
      number(static_cast<std::int32_t>(text.size()), 0, true);
      // 0 and 1 count both as integers and as possible logicals; Kind decides by the declared
      // type.
      if (Cell.Integer == 0 || Cell.Integer == 1) ++FLogicals;
      FLongestText = std::max(FLongestText, text.size());
      break;
    }
    case TImportCell::icReal: {
      const std::string text = FixedText(Cell.Real);
      FLongestText = std::max(FLongestText, text.size());
      // Infinities and NaN add to the text length but not to the numbers, so a single one keeps
      // the column from being numeric.
      if (!std::isfinite(Cell.Real)) break;
      std::int32_t integerDigits = 0, fractionDigits = 0;
      if (IsPlainNumber(text, integerDigits, fractionDigits)) {
        number(integerDigits, fractionDigits, false);
        wholeBeyond64Bits(text);
      }
      break;
    }
    case TImportCell::icBlob:
      ++FBlobs;
      break;
    case TImportCell::icText: {
      const std::string_view text = Cell.Text;
      FLongestText = std::max(FLongestText, StoredLength);
      // Line breaks and zero bytes have no place in a character field.
      if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) FMemoOnly = true;
      const bool dateTimeColumn = DeclaredAs(FDeclared, {"TIME", "DATETIME"});
      if (IsIsoDate(text)) {
        ++FDates;
        // A date is midnight to a column of date-times.
        if (dateTimeColumn) ++FDateTimes;
      } else if (IsIsoDateTime(text)) {
        ++FDateTimes;
      }
      // When the source types its values, a text of digits is meant as text and is not counted as
      // a number or a logical.
      if (FTextIsTyped) break;
      std::int32_t integerDigits = 0, fractionDigits = 0;
      if (IsPlainNumber(text, integerDigits, fractionDigits)) {
        number(integerDigits, fractionDigits, fractionDigits == 0 && text.find('.') == std::string_view::npos);
        wholeBeyond64Bits(text);
      }
      if (text == "T" || text == "F") ++FLogicals;
      break;
    }
    case TImportCell::icNull:
      break;
  }
}

// The tests run from the narrowest kind to the widest, and the first one that holds for all values
// wins; a single value of another shape moves the column on towards text. One blob is enough to
// make the whole column a blob field.
TChosenKind TFieldChoice::Kind(std::int32_t Level) const {
  if (FBlobs > 0) return ckBlob;
  const bool typed = FTextIsTyped;
  if (FValues == 0) {
    // No value tells: the declared type does, else one character.
    if (DeclaredAs(FDeclared, {"BOOL"})) return ckLogical;
    // Tested before "DATE", because "DATETIME" contains both words.
    if (DeclaredAs(FDeclared, {"TIME"})) return Level == 7 || Level == 25 ? ckDateTime : ckText;
    if (DeclaredAs(FDeclared, {"DATE"})) return ckDate;
    if (DeclaredAs(FDeclared, {"BLOB"})) return ckBlob;
    if (DeclaredAs(FDeclared, {"INT", "REAL", "FLOA", "DOUB", "NUM", "DEC"})) return ckNumber;
    return ckText;
  }
  // SQLite says logicals by the declared type; a CSV file by T and F (0 and 1 stay numbers).
  if (FLogicals == FValues && (typed ? DeclaredAs(FDeclared, {"BOOL"}) : FIntegers == 0)) return ckLogical;
  // Without decimals a number field takes 64-bit whole numbers only.
  if (FIntegers + FReals == FValues && !(FBeyond64Bits && Decimals() == 0)) return ckNumber;
  // A date-time at a level without date-times stays text.
  if (FDates == FValues && !DeclaredAs(FDeclared, {"TIME"})) return ckDate;
  // In a column declared as date-time, plain dates were counted here as well, so a mix of both
  // still matches. Without that declaration the mix stays text.
  if (FDateTimes == FValues && (Level == 7 || Level == 25)) return ckDateTime;
  return FLongestText > kLongestCharacterField || FMemoOnly ? ckMemo : ckText;
}

std::int32_t TFieldChoice::Decimals() const {
  // What the widest number leaves after the integer digits and the point. It can come out as -1
  // when the integer part fills the field, hence the lower bound of 0 below. Integer digits take
  // precedence; decimals are what gets cut.
  const std::int32_t room = kWidestNumber - std::max(FIntegerDigits, 1) - 1;
  // A field with decimals is at least two wider than its decimals.
  return std::clamp(std::min(FFractionDigits, room), 0, kWidestNumber - 2);
}

std::int32_t TFieldChoice::Width() const {
  const std::int32_t decimals = Decimals();
  // With 3 integer and 3 fraction digits this is 3 + 3 + 1 for the point, 7 in all. A column of
  // whole numbers needs no place for a point.
  const std::int32_t width = std::max(FIntegerDigits, 1) + (decimals > 0 ? decimals + 1 : 0);
  return std::clamp(std::max(width, decimals > 0 ? decimals + 2 : 1), 1, kWidestNumber);
}

// True when the limit on the width cost some fraction digits, so CellText will round values.
bool TFieldChoice::Rounded() const { return Decimals() < FFractionDigits; }
bool TFieldChoice::TooWide() const { return FTooWide || (FBeyond64Bits && Decimals() == 0); }

std::int32_t TFieldChoice::TextLength() const {
  // At least 1, as for a column of empty texts. The upper limit cuts nothing for a text field,
  // since Kind sends longer text to a memo.
  return static_cast<std::int32_t>(std::clamp<std::size_t>(FLongestText, 1, kLongestCharacterField));
}

// Kind and Decimals must be those chosen for the column, or the text would not suit the field. A
// null cell gives an empty text.
std::string CellText(const TImportCell& Cell, TChosenKind Kind, std::int32_t Decimals) {
  switch (Cell.Kind) {
    case TImportCell::icNull:
      return std::string();
    case TImportCell::icInteger:
      if (Kind == ckLogical) return Cell.Integer != 0 ? "T" : "F";
      return std::to_string(Cell.Integer);
    case TImportCell::icReal: {
      if (Kind != ckNumber) return FixedText(Cell.Real);
      char text[64];
      // Rounds to the field's decimals and pads with zeros: 2.5 with two decimals gives "2.50".
      const auto result = std::to_chars(text, text + sizeof text, Cell.Real, std::chars_format::fixed, Decimals);
      return result.ec == std::errc() ? std::string(text, result.ptr) : std::string();
    }
    case TImportCell::icText:
      // Brings both accepted forms to "YYYY-MM-DD HH:MM:SS": a bare date of 10 characters gets
      // midnight, and in the 19-character form a T between date and time becomes a space.
      if (Kind == ckDateTime && Cell.Text.size() == 10) return Cell.Text + " 00:00:00";
      if (Kind == ckDateTime && Cell.Text.size() == 19) return Cell.Text.substr(0, 10) + " " + Cell.Text.substr(11);
      // Only text with a point goes through a double. Whole numbers are passed on as they are,
      // since a double would lose digits beyond 2^53.
      if (Kind == ckNumber && Decimals >= 0 && Cell.Text.find('.') != std::string::npos) {
        double value = 0;
        std::from_chars(Cell.Text.data(), Cell.Text.data() + Cell.Text.size(), value);
        TImportCell real;
        real.Kind = TImportCell::icReal;
        real.Real = value;
        return CellText(real, Kind, Decimals);
      }
      return Cell.Text;
    case TImportCell::icBlob:
      return Cell.Text;
  }
  return std::string();
}

// Builds an upper-case ASCII name that is unique within Used, so one set must serve all fields of
// a table. Umlauts are spelt out and other characters become underscores: "Größe (cm)" turns into
// "GROESSE__CM_" and is cut to "GROESSE__C" where 10 characters are allowed.
std::string FieldNameFor(const std::string& SourceName, std::int32_t Level, std::set<std::string>& Used) {
  static const struct {
    const char* Utf8;
    const char* Ascii;
  } kSpelt[] = {{"\xC3\xA4", "AE"}, {"\xC3\xB6", "OE"}, {"\xC3\xBC", "UE"}, {"\xC3\x84", "AE"},
                {"\xC3\x96", "OE"}, {"\xC3\x9C", "UE"}, {"\xC3\x9F", "SS"}};
  std::string name;
  for (std::size_t i = 0; i < SourceName.size();) {
    bool spelt = false;
    for (const auto& letter : kSpelt) {
      // Near the end compare takes only the bytes that are left, which then differ from the
      // two-byte letter.
      if (SourceName.compare(i, 2, letter.Utf8) == 0) {
        name += letter.Ascii;
        i += 2;
        spelt = true;
        break;
      }
    }
    if (spelt) continue;
    const char c = SourceName[i];
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
      name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    else if (byte < 0x80 || byte >= 0xC0)
      name += '_';  // one character, however many bytes it takes in UTF-8
    ++i;
  }
  // A name begins with a letter.
  const std::size_t letter = name.find_first_not_of("_0123456789");
  name = letter == std::string::npos ? std::string() : name.substr(letter);
  if (name.empty()) name = "FIELD";
  const std::size_t longest = Level == 7 ? 31 : 10;
  name.resize(std::min(name.size(), longest));
  std::string unique = name;
  for (int n = 2; Used.count(unique) > 0; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    // The name is shortened to make room for the suffix: with 10 characters, a second "CUSTOMERNO"
    // becomes "CUSTOMER_2" and a tenth "CUSTOME_10".
    unique = name.substr(0, std::min(name.size(), longest - suffix.size())) + suffix;
  }
  Used.insert(unique);
  return unique;
}

// Adds one field to Defs from a finished choice. Only text and number fields get a size here.
// Level must be the one the table is created with, because it decides whether date-times have a
// field type.
void AddChosenField(const TFieldChoice& Choice, const std::string& Name, std::int32_t Level, TDbfFieldDefs& Defs) {
  TDbfFieldDef* def = Defs.AddFieldDef();
  def->SetFieldName(Name);
  switch (Choice.Kind(Level)) {
    case ckText:
      def->SetFieldType(ftString);
      def->SetSize(Choice.TextLength());
      break;
    case ckMemo: def->SetFieldType(ftMemo); break;
    case ckBlob: def->SetFieldType(ftBlob); break;
    case ckLogical: def->SetFieldType(ftBoolean); break;
    case ckDate: def->SetFieldType(ftDate); break;
    case ckDateTime: def->SetFieldType(ftDateTime); break;
    case ckNumber:
      // Set by its native letter, with width and decimals taken from the same choice: 3 integer
      // and 3 fraction digits give size 7 and precision 3.
      def->SetNativeFieldType('N');
      def->SetSize(Choice.Width());
      def->SetPrecision(Choice.Decimals());
      break;
  }
}
