/*
 * Settles the length and type of index keys, turns numbers and dates into key values and back, and
 * compares stored keys. Both EncodeBcdKey overloads reduce a number to digits, exponent and sign
 * for PackBcd; BcdKeyValue and CompareBcdKeys depend on the layout it writes. The comparers answer
 * in ascending order, and TIndexFile::CompareKeys applies a tag's direction afterwards.
 */
#include "engine/index/index_key.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/messages/dbf_error.h"
#include "engine/messages/expr_messages.h"
#include "engine/messages/index_messages.h"
#include "engine/messages/table_messages.h"
#include "engine/table/byte_order.h"
#include "engine/table/table_file.h"

namespace {

// The digits are read as a fraction, 0.ddd times ten to the exponent, so 120 has exponent 3 and
// its first byte is 0x37.
constexpr std::uint8_t kBcdExponentBias = 0x34;
constexpr std::uint8_t kBcdNegative = 0x80;
constexpr int kBcdDigitBytes = 10;
// Julian day number of 1899-12-30, day 0 of date values.
constexpr double kJulianDayOfZeroDate = 2415019.0;

// Digits (most significant first, no trailing zeros), exponent and sign into the key.
void PackBcd(const char* Digits, int DigitCount, int Exponent, bool Negative, std::uint8_t* Out) {
  // Clearing first matters twice: the digits are merged in with OR, and the unused ones must be
  // zero for comparing and decoding.
  std::memset(Out, 0, kMdxNumericKeyLen);
  if (DigitCount > 2 * kBcdDigitBytes) DigitCount = 2 * kBcdDigitBytes;
  Out[0] = static_cast<std::uint8_t>(Exponent + kBcdExponentBias);
  // Holds the number of digit bytes times eight, plus one. For 120 the digits "12" fill one byte,
  // giving 9; the full ten bytes give 81, which leaves the top bit free for the sign.
  Out[1] = static_cast<std::uint8_t>(((DigitCount + 1) / 2) * 8 + 1);
  if (Negative) Out[1] |= kBcdNegative;
  for (int i = 0; i < DigitCount; ++i) {
    const auto digit = static_cast<std::uint8_t>(Digits[i] - '0');
    Out[2 + i / 2] |= (i % 2 == 0) ? static_cast<std::uint8_t>(digit << 4) : digit;
  }
}

// The exponent alone does not tell zero, since 0.5 has exponent 0 too; only zero has no digit
// bytes.
bool IsZeroBcd(const std::uint8_t* Key) { return Key[0] == kBcdExponentBias && (Key[1] & 0x7F) == 0x01; }

}  // namespace

void TDbfIndexParser::ParseExpression(const std::string& AExpression) {
  TDbfParser::ParseExpression(AExpression);
  // dBase refuses a key whose length varies from record to record (TRIM(NAME)).
  if (IsExpression() && GetResultType() == etString && FixedTextLength() < 0)
    throw EDbfError(FormatExprMessage(kMsgIndexKeyLengthVaries, AExpression));
  std::int32_t length = TDbfParser::ResultLen();
  if (length < 0 && GetResultType() == etString && DbfFile() != nullptr) {
    // A text result of unknown length is measured by evaluating the expression on an empty record.
    // The buffer has at least one byte even when the record size is not positive.
    std::vector<std::uint8_t> blank(static_cast<std::size_t>(std::max(DbfFile()->RecordSize(), 1)), ' ');
    if (DbfFile()->RecordSize() > 0) DbfFile()->InitRecord(blank.data());
    const char* result = ExtractFromBuffer(blank.data());
    length = result != nullptr ? static_cast<std::int32_t>(std::strlen(result)) : 0;
  }
  // The check comes before FResultLen is set, so a refused expression leaves the earlier length in
  // place.
  if (length > FMaxKeyLen) {
    std::string text = FillPlaceholder(FTooLongMessage, "%s", AExpression);
    throw EDbfError(FillPlaceholder(text, "%d", std::to_string(length)));
  }
  FResultLen = length;
}

char KeyTypeForResult(TExpressionType ResultType) {
  switch (ResultType) {
    case etString: return 'C';
    case etInteger:
    case etLargeInt:
    case etFloat: return 'N';
    // Dates are kept as the Julian day number, as dBase files hold their date tags.
    case etDateTime: return 'D';
    default: throw EDbfError(kMsgInvalidIndexType);
  }
}

void EncodeBcdKey(std::int64_t Value, std::uint8_t* Out) {
  char digits[24];
  const bool negative = Value < 0;
  // Adding one before negating keeps the smallest 64-bit value from overflowing; -5 becomes 4 + 1.
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-(Value + 1)) + 1 : static_cast<std::uint64_t>(Value);
  int count = magnitude == 0 ? 0 : std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(magnitude));
  // Taken before the trailing zeros go: 1200 keeps exponent 4 with the digits "12".
  const int exponent = count;
  while (count > 0 && digits[count - 1] == '0') --count;
  PackBcd(digits, count, exponent, negative, Out);
}

void EncodeBcdKey(double Value, std::uint8_t* Out) {
  // The second test is true only for NaN, which gets the same key as zero.
  if (Value == 0.0 || Value != Value) {
    PackBcd("", 0, 0, false, Out);
    return;
  }
  // 15 significant digits: d.dddddddddddddde[+-]x
  char text[40];
  std::snprintf(text, sizeof text, "%.14e", Value);
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[16];
  int count = 0;
  for (; *p != 'e' && *p != '\0'; ++p)
    if (*p >= '0' && *p <= '9') digits[count++] = *p;
  // The text has one digit before the point and the key has none, hence the added one: 123.45
  // prints as 1.2345e+02 and gets exponent 3.
  const int exponent = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
  while (count > 0 && digits[count - 1] == '0') --count;
  PackBcd(digits, count, exponent, negative, Out);
}

// Result must not be null and must point to a value of the given type; other types than the two
// integers are read as a double. The bytes are copied, so Result needs no alignment.
double NumericResult(const char* Result, TExpressionType ResultType) {
  switch (ResultType) {
    case etInteger: {
      std::int32_t value;
      std::memcpy(&value, Result, sizeof value);
      return value;
    }
    case etLargeInt: {
      std::int64_t value;
      std::memcpy(&value, Result, sizeof value);
      return static_cast<double>(value);
    }
    default: {
      double value;
      std::memcpy(&value, Result, sizeof value);
      return value;
    }
  }
}

// A date value of 0.0 stands for a blank date; day 2, 1900-01-01, becomes 2415021.
double DateKeyValue(double DateTime) { return DateTime == 0.0 ? kBlankDateKey : DateTime + kJulianDayOfZeroDate; }

double DateKeyToDateTime(double Key) { return Key == kBlankDateKey ? 0.0 : Key - kJulianDayOfZeroDate; }

int CompareBcdKeys(const std::uint8_t* Key1, const std::uint8_t* Key2) {
  const bool negative1 = (Key1[1] & kBcdNegative) != 0;
  const bool negative2 = (Key2[1] & kBcdNegative) != 0;
  if (negative1 != negative2) return negative1 ? -1 : 1;
  int result = 0;
  if (Key1[0] == Key2[0]) {
    // With equal exponents the digits line up from the left, so the first differing byte decides.
    for (int i = 2; i < 2 + 8 && result == 0; ++i) result = Key1[i] - Key2[i];
  } else if (IsZeroBcd(Key1)) {
    // Zero needs its own case because its exponent byte, 0x34, is above that of 0.05, which is
    // 0x33.
    result = -1;
  } else if (IsZeroBcd(Key2)) {
    result = 1;
  } else {
    result = Key1[0] - Key2[0];
  }
  // Between two negative numbers the larger magnitude is the smaller number.
  return negative1 ? -result : result;
}

int CompareDoubleKeys(const std::uint8_t* Key1, const std::uint8_t* Key2) {
  double value1;
  double value2;
  std::memcpy(&value1, Key1, sizeof value1);
  std::memcpy(&value2, Key2, sizeof value2);
  if (value1 > value2) return 1;
  if (value1 >= value2) return 0;
  return -1;
}

int CompareCharKeys(PCollationTable Collation, const std::uint8_t* Key1, const std::uint8_t* Key2,
                    std::int32_t KeyLen) {
  // Moves the answer for equal keys from 2 to 0, as the other comparers give it.
  return CompareWeighted(Collation, Key1, KeyLen, Key2, KeyLen) - 2;
}

double BcdKeyValue(const std::uint8_t* Key) {
  double value = 0;
  double scale = 0.1;
  for (int i = 0; i < 2 * kBcdDigitBytes; ++i) {
    const int digit = (i % 2 == 0) ? Key[2 + i / 2] >> 4 : Key[2 + i / 2] & 0x0F;
    value += digit * scale;
    scale /= 10;
  }
  // Scales the fraction by the exponent: 0.12 with first byte 0x37 is multiplied by ten three
  // times and gives 120.
  int exponent = Key[0] - kBcdExponentBias;
  for (; exponent > 0; --exponent) value *= 10;
  for (; exponent < 0; ++exponent) value /= 10;
  return (Key[1] & kBcdNegative) != 0 ? -value : value;
}
