// The date functions: DTOS, DTOC, CTOD, DATE, YEAR, MONTH, DAY, DOW, CDOW, CMONTH, TTOS, TTOD.
// A blank date is the day count 0, as an empty date field reads; dBase shows it as blanks and
// counts its parts as 0.
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "engine/expr/built_in_registration.h"
#include "engine/expr/routine_support.h"
#include "engine/table/digits.h"
#include "platform/db/date_time.h"

using namespace routines;

namespace {

// 1 January 0001 to 31 December 9999; anything else has no calendar day.
constexpr double kFirstDay = -693593;
constexpr double kLastDay = 2958465;

constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// 0 for Sunday to 6 for Saturday; 30 December 1899 was a Saturday.
int WeekdayIndex(double Date) {
  const auto day = static_cast<std::int64_t>(std::floor(Date));
  // Day 2, 1 January 1900, gives 8 % 7 = 1, a Monday. Before the epoch the first remainder can be
  // negative, which the second step corrects: day -10 gives -4, then 3, a Wednesday.
  return static_cast<int>(((day + 6) % 7 + 7) % 7);
}

// The calendar parts of a date argument; nothing for a blank date or one out of range.
std::optional<TDateParts> DateParts(const TExpressionRec* Rec) {
  const double value = ArgValue<double>(Rec, 0);
  // A time without a date, such as 0.5, truncates to 0 and is blank. The upper bound is exclusive
  // and one day later, so that 31 December 9999 with a time still counts; the negation also
  // refuses NaN.
  if (std::trunc(value) == 0 || !(value >= kFirstDay && value < kLastDay + 1)) return std::nullopt;
  return DecodeDateTime(value);
}

// Out needs room for 8 characters, or 14 with the time, and gets no terminator. With fixed widths
// and the year first, the texts sort in date order.
void WriteDigits(const TDateParts& Parts, bool WithTime, char* Out) {
  IntToPaddedDigits(Parts.Year, 4, Out, '0');
  IntToPaddedDigits(Parts.Month, 2, Out + 4, '0');
  IntToPaddedDigits(Parts.Day, 2, Out + 6, '0');
  if (!WithTime) return;
  IntToPaddedDigits(Parts.Hour, 2, Out + 8, '0');
  IntToPaddedDigits(Parts.Minute, 2, Out + 10, '0');
  IntToPaddedDigits(Parts.Second, 2, Out + 12, '0');
}

// DTOS: YYYYMMDD; TTOS: YYYYMMDDhhmmss. Blanks for a blank date.
template <bool WithTime>
void DateDigits(TExpressionRec* Rec) {
  char text[14];
  const int length = WithTime ? 14 : 8;
  if (const auto parts = DateParts(Rec)) WriteDigits(*parts, WithTime, text);
  else std::memset(text, ' ', sizeof text);
  // The buffer is sized for the longer form; DTOS appends just its first 8 characters.
  Rec->Res->Append(text, length);
}

void DateToText(TExpressionRec* Rec) {
  char text[TDateFormat::kMaxLength];
  // Without a context the default format MM/DD/YY applies.
  const TDateFormat format = Rec->Context != nullptr ? Rec->Context->DateFormat : TDateFormat();
  const double value = ArgValue<double>(Rec, 0);
  // Format fills the buffer while the arguments are evaluated, so the text is ready before Append
  // runs. Blank and out-of-range dates need no check here, since Format writes blanks for them.
  Rec->Res->Append(text, format.Format(value, text));
}

void TextToDate(TExpressionRec* Rec) {
  const TDateFormat format = Rec->Context != nullptr ? Rec->Context->DateFormat : TDateFormat();
  // A text that is no valid date is no error: Parse gives 0, the blank date.
  WriteValue(Rec, format.Parse(TextArg(Rec, 0)));
}

void Today(TExpressionRec* Rec) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  // The day is that of the local time zone, without a time. tm_year counts from 1900 and tm_mon
  // from 0, hence the corrections.
  WriteValue(Rec, TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).value_or(0));
}

enum class TPart { Year, Month, Day, Weekday };

// One instance per part serves YEAR, MONTH, DAY and DOW; the result stays 0 when DateParts finds
// no date.
template <TPart Part>
void DatePart(TExpressionRec* Rec) {
  std::int32_t result = 0;
  if (const auto parts = DateParts(Rec)) {
    switch (Part) {
      case TPart::Year: result = parts->Year; break;
      case TPart::Month: result = parts->Month; break;
      case TPart::Day: result = parts->Day; break;
      // DOW counts from 1 for Sunday to 7 for Saturday, one above the index.
      case TPart::Weekday: result = WeekdayIndex(ArgValue<double>(Rec, 0)) + 1; break;
    }
  }
  WriteValue(Rec, result);
}

template <bool Month>
void PartName(TExpressionRec* Rec) {
  // Stays empty for a blank or out-of-range date, so nothing but the terminator is written.
  const char* name = "";
  if (const auto parts = DateParts(Rec)) {
    if (Month) {
      name = kMonthNames[parts->Month - 1];
    } else {
      name = kDayNames[WeekdayIndex(ArgValue<double>(Rec, 0))];
    }
  }
  Rec->Res->Append(name, static_cast<std::int64_t>(std::strlen(name)));
}

// Drops the time of day: 45000.75 becomes 45000.
void DatePartOnly(TExpressionRec* Rec) { WriteValue(Rec, std::trunc(ArgValue<double>(Rec, 0))); }

// The length rules must agree with what the functions append: 8 and 14 here, and below the length
// of the date format, which Format also returns.
std::int32_t DateDigitsLength(const TExpressionRec*, const std::int32_t*) { return 8; }
std::int32_t DateTimeDigitsLength(const TExpressionRec*, const std::int32_t*) { return 14; }
std::int32_t DateTextLength(const TExpressionRec* Rec, const std::int32_t*) {
  return Rec->Context != nullptr ? Rec->Context->DateFormat.Length() : TDateFormat().Length();
}

}  // namespace

void RegisterDateFunctions(TExpressList& Words) {
  AddFunction(Words, "DTOS", "D", 1, etString, DateDigits<false>)->SetLengthRule(DateDigitsLength);
  AddFunction(Words, "DTOC", "D", -1, etString, DateToText)->SetLengthRule(DateTextLength);
  AddFunction(Words, "CTOD", "S", -1, etDateTime, TextToDate);
  // DATE has no arguments but changes with the clock, so it is marked as varying.
  AddFunction(Words, "DATE", "", -1, etDateTime, Today)->SetCanVary(true);
  AddFunction(Words, "YEAR", "D", -1, etInteger, DatePart<TPart::Year>);
  AddFunction(Words, "MONTH", "D", -1, etInteger, DatePart<TPart::Month>);
  AddFunction(Words, "DAY", "D", -1, etInteger, DatePart<TPart::Day>);
  AddFunction(Words, "DOW", "D", -1, etInteger, DatePart<TPart::Weekday>);
  // Names differ in length, from "May" to "September", so CDOW and CMONTH get no length rule.
  AddFunction(Words, "CDOW", "D", -1, etString, PartName<false>);
  AddFunction(Words, "CMONTH", "D", -1, etString, PartName<true>);
  AddFunction(Words, "TTOS", "D", -1, etString, DateDigits<true>)->SetLengthRule(DateTimeDigitsLength);
  AddFunction(Words, "TTOD", "D", -1, etDateTime, DatePartOnly);
}
