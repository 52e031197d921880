/*
 * Gives date, time and date-time fields one TDateTime and text interface over three stored forms:
 * a day number, milliseconds since midnight, or the double itself. Text input is parsed to a
 * TDateTime and stored through SetAsDateTimeValue, so both setters share its range check.
 */
#include "platform/db/date_time_fields.h"

#include <cmath>
#include <cstdio>

#include "platform/db/date_time.h"
#include "platform/db/db_messages.h"
#include "platform/db/field_text.h"

TDateTimeField::TDateTimeField(TFieldType dataType) : TField(dataType, 0) {}

std::int32_t TDateTimeField::DataSize() const { return DataType() == ftDateTime ? 8 : 4; }

// A null field answers 0, the same as 30 December 1899, so GetAsString asks IsNull first.
TDateTime TDateTimeField::GetAsDateTime() const {
  switch (DataType()) {
    case ftDate: {
      std::int32_t day = 0;
      if (!GetData(&day)) return 0;
      return TimeStampToDateTime(TTimeStamp{0, day});
    }
    case ftTime: {
      std::int32_t msecs = 0;
      if (!GetData(&msecs)) return 0;
      return static_cast<double>(msecs) / MSecsPerDay;
    }
    default: {
      double value = 0;
      return GetData(&value) ? value : 0;
    }
  }
}

void TDateTimeField::SetAsDateTimeValue(TDateTime value) {
  // NaN passes both comparisons, hence isfinite. The lower bound is day number 1: 693594 - 693593.
  if (!std::isfinite(value) || value < -693593.0 || value > 2958466.0)
    RaiseConvertError(db_messages::SNotADateTime, FloatToText(value));
  switch (DataType()) {
    case ftDate: {
      const std::int32_t day = DateTimeToTimeStamp(value).Date;
      SetData(&day);
      break;
    }
    case ftTime: {
      // The day is dropped: 45.75 stores 64,800,000, which is 18:00, where a date field would
      // store day 693639.
      const std::int32_t msecs = DateTimeToTimeStamp(value).Time;
      SetData(&msecs);
      break;
    }
    default:
      SetData(&value);
      break;
  }
}

std::string TDateTimeField::GetAsString() const {
  if (IsNull()) return {};
  const TDateTime value = GetAsDateTime();
  switch (DataType()) {
    case ftDate: return DateToText(value);
    case ftTime: {
      const TDateParts p = DecodeDateTime(value);
      char text[16];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", p.Hour, p.Minute, p.Second);
      return text;
    }
    default: return DateTimeToText(value);
  }
}

void TDateTimeField::SetAsStringValue(const std::string& value) {
  if (IsBlankText(value)) {
    Clear();
    return;
  }
  if (DataType() == ftTime) {
    // The day prefixed here has number 0, so the parsed result is the bare fraction: "06:00" gives
    // 0.25.
    const auto parsed = TextToDateTime("1899-12-30 " + value, true);
    if (!parsed) RaiseConvertError(db_messages::SNotADateTime, value);
    SetAsDateTimeValue(*parsed);
    return;
  }
  // A date field refuses text with a time instead of silently dropping it.
  const auto parsed = TextToDateTime(value, DataType() != ftDate);
  if (!parsed)
    RaiseConvertError(DataType() == ftDate ? db_messages::SNotADate : db_messages::SNotADateTime, value);
  SetAsDateTimeValue(*parsed);
}
