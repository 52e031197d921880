/*
 * Converts expression results to the fixed-width text that NTX orders compare byte by byte, and
 * number keys back to values. EncodeNtxKey chooses the form by result type and leaves numbers to
 * NtxNumberKey, whose text NtxKeyNumber can read again.
 */
#include "engine/index/ntx_keys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/index/index_key.h"
#include "platform/db/date_time.h"

// With length 8 and two decimals, 12.5 gives "00012.50", and -12.5 turns each byte of that into
// ",,,+*.',". The zero padding makes the text at least KeyLen long and longer text becomes stars,
// so the result has exactly KeyLen bytes.
std::string NtxNumberKey(double Value, std::int32_t KeyLen, std::int32_t Decimals) {
  const bool negative = Value < 0;
  char text[400];
  const int written = std::snprintf(text, sizeof text, "%0*.*f", static_cast<int>(KeyLen), static_cast<int>(Decimals),
                                    std::fabs(Value));
  if (written < 0 || written > KeyLen) return std::string(static_cast<std::size_t>(KeyLen), '*');
  std::string key(text, static_cast<std::size_t>(written));
  // A rounding to zero carries no sign.
  if (negative && key.find_first_not_of("0.") != std::string::npos)
    for (char& c : key) c = static_cast<char>(0x5C - static_cast<unsigned char>(c));
  return key;
}

std::optional<double> NtxKeyNumber(const std::uint8_t* Key, std::int32_t KeyLen) {
  std::string text(reinterpret_cast<const char*>(Key), static_cast<std::size_t>(std::max(KeyLen, 0)));
  // A negative number's digits were turned into 0x5C - c; '.' stays.
  const bool negative = text.find_first_of(",+*)('&%$#") != std::string::npos;
  // Subtracting from 0x5C a second time restores the digits, so the check below sees plain number
  // text for either sign.
  if (negative)
    for (char& c : text) c = static_cast<char>(0x5C - static_cast<unsigned char>(c));
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
  const double value = std::strtod(text.c_str(), nullptr);
  return negative ? -value : value;
}

void EncodeNtxKey(const char* Result, TExpressionType Type, std::int32_t Length, std::int32_t KeyLen,
                  std::int32_t Decimals, std::uint8_t* Key) {
  const auto keyLen = static_cast<std::size_t>(KeyLen);
  // Blanks go in first, so a null result or a type without a case leaves a blank key.
  std::memset(Key, ' ', keyLen);
  if (Result == nullptr) return;
  switch (Type) {
    case etString:
      std::memcpy(Key, Result, std::min(keyLen, static_cast<std::size_t>(std::max(Length, 0))));
      return;
    case etInteger:
    case etLargeInt:
    case etFloat: {
      const std::string text = NtxNumberKey(NumericResult(Result, Type), KeyLen, Decimals);
      std::memcpy(Key, text.data(), keyLen);
      return;
    }
    case etDateTime: {
      double value;
      // Copied rather than cast, as the result bytes need not be aligned for a double.
      std::memcpy(&value, Result, sizeof value);
      if (value == 0.0) return;  // a blank date's key is blank, before every date
      const TDateParts parts = DecodeDateTime(value);
      char text[16];
      std::snprintf(text, sizeof text, "%04d%02d%02d", parts.Year % 10000, parts.Month, parts.Day);
      std::memcpy(Key, text, std::min<std::size_t>(keyLen, 8));
      return;
    }
    case etBoolean:
      Key[0] = *Result != 0 ? 'T' : 'F';
      return;
    default:
      return;
  }
}
