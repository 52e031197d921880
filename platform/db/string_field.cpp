/*
 * Reads and writes a text column and converts its text to and from numbers, booleans and
 * date-times. The typed getters take the text from GetAsString and parse it; the typed setters
 * format their value and pass it to SetAsString. Reading first asks the dataset for the text
 * directly and otherwise goes through a buffer and ReadText, which also translates out of the
 * dataset's code page. Blank text counts as 0 for numbers, while for booleans and date-times the
 * parser decides.
 */
#include "platform/db/string_field.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/db/date_time.h"
#include "platform/db/db_messages.h"
#include "platform/db/field_text.h"

TStringField::TStringField(std::int32_t size, TFieldType dataType) : TField(dataType, size) {
  SetTransliterate(true);
}

std::string TStringField::GetAsString() const {
  std::string text;
  GetAsStringTo(text);
  return text;
}

void TStringField::GetAsStringTo(std::string& text) const {
  if (DataSet() == nullptr || !DataSet()->ReadTextDirectly(*this, text)) ReadThroughBuffer(text);
}

void TStringField::ReadThroughBuffer(std::string& text) const {
  // Most texts are short enough for the string's own room: read through a local buffer, so that
  // a new string takes nothing from the heap.
  constexpr std::size_t kLocalRoom = 256;
  // DataSize() is Size() + 1, so a column of 20 characters needs 22 bytes here, and columns of up
  // to 254 characters take the local path.
  if (static_cast<std::size_t>(DataSize()) + 1 <= kLocalRoom) {
    char local[kLocalRoom];
    // ReadText gives -1 when there is no value; max turns that into an empty text.
    text.assign(local, static_cast<std::size_t>(std::max(ReadText(local), 0)));
    return;
  }
  // Read straight into the caller's string, with room for the terminator the dataset writes.
  text.resize(static_cast<std::size_t>(DataSize()) + 1);
  text.resize(static_cast<std::size_t>(std::max(ReadText(text.data()), 0)));
}

std::int32_t TStringField::ReadText(char* Buffer) const {
  const auto size = static_cast<std::size_t>(DataSize()) + 1;
  Buffer[0] = '\0';
  if (!GetData(Buffer)) return -1;
  // Closes the last byte of the room, so that strlen stays inside the buffer even when the data
  // fills it without a terminator.
  Buffer[size - 1] = '\0';
  if (Transliterate()) return DataSet()->Translate(Buffer, Buffer, false);
  return static_cast<std::int32_t>(std::strlen(Buffer));
}

void TStringField::SetAsStringValue(const std::string& value) {
  // Zero-filled and longer than Size(), so the text copied in below stays terminated.
  std::vector<char> buffer(static_cast<std::size_t>(DataSize()) + 1, '\0');
  // Cut to the column width first; a zero byte inside the text ends it.
  const std::size_t length = std::min(std::strlen(value.c_str()), static_cast<std::size_t>(Size()));
  std::memcpy(buffer.data(), value.data(), length);
  CheckCanWrite();
  if (Transliterate()) {
    // Translation may change the length (multi-byte code pages): translate, then cut again.
    std::vector<char> translated(length * 2 + 2, '\0');
    BoundDataSet().Translate(buffer.data(), translated.data(), true);
    // Clears the untranslated text first; a shorter translation would otherwise be followed by its
    // old tail.
    std::fill(buffer.begin(), buffer.end(), '\0');
    std::memcpy(buffer.data(), translated.data(),
                std::min(std::strlen(translated.data()), static_cast<std::size_t>(Size())));
  }
  SetData(buffer.data());
}

std::int32_t TStringField::GetAsInteger() const {
  const std::int64_t value = GetAsLargeInt();
  // The text is parsed as 64 bits, so "3000000000" gets this far, but it exceeds 2147483647 and
  // raises instead of wrapping.
  if (value < INT32_MIN || value > INT32_MAX)
    RaiseConvertError(db_messages::SNotAnInteger, std::to_string(value));
  return static_cast<std::int32_t>(value);
}

void TStringField::SetAsIntegerValue(std::int32_t value) { SetAsString(std::to_string(value)); }

std::int64_t TStringField::GetAsLargeInt() const {
  const std::string text = GetAsString();
  if (IsBlankText(text)) return 0;
  const auto value = ParseIntegerText(text);
  if (!value) RaiseConvertError(db_messages::SNotAnInteger, text);
  return *value;
}

void TStringField::SetAsLargeIntValue(std::int64_t value) { SetAsString(std::to_string(value)); }

double TStringField::GetAsFloat() const {
  const std::string text = GetAsString();
  if (IsBlankText(text)) return 0;
  const auto value = ParseFloatText(text);
  if (!value) RaiseConvertError(db_messages::SNotAFloat, text);
  return *value;
}

void TStringField::SetAsFloatValue(double value) { SetAsString(FloatToText(value)); }

bool TStringField::GetAsBoolean() const {
  const std::string text = GetAsString();
  const auto value = ParseBooleanText(text);
  if (!value) RaiseConvertError(db_messages::SNotABoolean, text);
  return *value;
}

void TStringField::SetAsBooleanValue(bool value) { SetAsString(value ? "True" : "False"); }

TDateTime TStringField::GetAsDateTime() const {
  const std::string text = GetAsString();
  const auto value = TextToDateTime(text, true);
  if (!value) RaiseConvertError(db_messages::SNotADateTime, text);
  return *value;
}

void TStringField::SetAsDateTimeValue(TDateTime value) { SetAsString(DateTimeToText(value)); }
