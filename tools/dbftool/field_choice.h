#pragma once

// dbftool import: the field that holds a column of another database, chosen from the column's
// values (and, for SQLite, its declared type).

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class TDbfFieldDefs;

// One value of a source row.
struct TImportCell {
  enum TKind { icNull, icInteger, icReal, icText, icBlob };
  TKind Kind = icNull;
  std::int64_t Integer = 0;
  double Real = 0;
  // UTF-8 text, or the bytes of a blob.
  std::string Text;
};

// What a column's values are, as a field holds them.
enum TChosenKind { ckText, ckMemo, ckBlob, ckNumber, ckLogical, ckDate, ckDateTime };

// The field a column goes into, from the values seen one by one.
class TFieldChoice {
 public:
  // DeclaredType: the column's declared type in SQLite (upper or lower case); empty for CSV,
  // whose text is read for numbers, dates and logicals as dbftool writes them.
  TFieldChoice(std::string SourceName, std::string DeclaredType, bool TextIsTyped);

  // Takes one value: Stored is its length in the table's code page (text only).
  void Take(const TImportCell& Cell, std::size_t StoredLength);

  TChosenKind Kind(std::int32_t Level) const;
  // Width and decimals of a number field; the decimals may be fewer than the values have when
  // the widest number field would not hold them (Rounded() then).
  std::int32_t Width() const;
  std::int32_t Decimals() const;
  bool Rounded() const;
  // Some value was a number too large for any number field (more than 20 digits before the
  // point, or a whole number beyond 64 bits where the field has no decimals), which makes the
  // column text.
  bool TooWide() const;
  // The length of a character field.
  std::int32_t TextLength() const;
  const std::string& SourceName() const { return FSourceName; }

 private:
  std::string FSourceName;
  std::string FDeclared;
  bool FTextIsTyped;
  std::int64_t FValues = 0;
  // How many values could be each kind.
  std::int64_t FIntegers = 0, FReals = 0, FLogicals = 0, FDates = 0, FDateTimes = 0, FBlobs = 0;
  std::int32_t FIntegerDigits = 0;  // before the point, with the sign
  std::int32_t FFractionDigits = 0;
  std::size_t FLongestText = 0;
  bool FMemoOnly = false;
  bool FTooWide = false;
  bool FBeyond64Bits = false;
};

// The text a cell takes in a field of the kind (numbers in decimals, dates as YYYY-MM-DD,
// logicals as T or F, date-times as YYYY-MM-DD HH:MM:SS); blobs and text as they are.
std::string CellText(const TImportCell& Cell, TChosenKind Kind, std::int32_t Decimals);

// A field name for the level from a column's name: letters, digits and underscores (German
// letters spelt out), beginning with a letter, upper case, at most 10 characters (31 at level
// 7), different from the names in Used (which it joins).
std::string FieldNameFor(const std::string& SourceName, std::int32_t Level, std::set<std::string>& Used);

// Adds the field Choice says to Defs, named Name; the level's kinds decide (a date-time at a
// level without one is text).
void AddChosenField(const TFieldChoice& Choice, const std::string& Name, std::int32_t Level, TDbfFieldDefs& Defs);
