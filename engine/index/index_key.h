#pragma once

#include <cstdint>
#include <string>

#include "engine/expr/expression_type.h"
#include "engine/expr/table_expr.h"
#include "engine/index/collation.h"
#include "engine/index/index_geometry.h"
#include "engine/messages/index_messages.h"

class TDbfFile;

// The longest key of a tag in any format: FoxPro's compact indexes hold up to 240 bytes (MDX and
// NDX keys stop at kMaxKeyLen). Key buffers hold one more byte, a zero kept behind the key.
inline constexpr std::int32_t kLongestKeyLen = 240;
inline constexpr std::int32_t kKeyBufferSize = kLongestKeyLen + 1;
inline constexpr std::int32_t kMdxNumericKeyLen = 12;
inline constexpr std::int32_t kNdxNumericKeyLen = 8;
inline constexpr std::int32_t kDateKeyLen = 8;
// The first byte of a nullable field's key when the field holds a value.
inline constexpr std::uint8_t kNotNullMarker = 0x80;
// Blank dates sort after every date, as existing files hold them.
inline constexpr double kBlankDateKey = 21474835648.0;

// The key expression of one tag: a table-bound parser that also knows the key length.
class TDbfIndexParser : public TDbfParser {
 public:
  explicit TDbfIndexParser(TDbfFile* ADbfFile) : TDbfParser(ADbfFile) {}
  // Compiles and fixes the result length. A text result of no fixed length is measured on a
  // blank record, so that "UPPER(NAME)" gets the field's width. EDbfError when longer than the
  // format's keys may be (100 unless set otherwise).
  void ParseExpression(const std::string& AExpression) override;
  std::int32_t ResultLen() const override { return FResultLen; }
  // The longest key the index format holds, and the message that refuses a longer one ("%s" the
  // expression, "%d" its length); set before parsing.
  void SetKeyLimit(std::int32_t MaxKeyLen, const char* TooLongMessage) {
    FMaxKeyLen = MaxKeyLen;
    FTooLongMessage = TooLongMessage;
  }

 private:
  std::int32_t FResultLen = 0;
  std::int32_t FMaxKeyLen = kMaxKeyLen;
  const char* FTooLongMessage = kMsgIndexResultTooLong;
};

// "C" for text, "N" for numbers, "D" for dates; EDbfError for every other result type.
char KeyTypeForResult(TExpressionType ResultType);

// Twelve-byte decimal key of MDX files.
void EncodeBcdKey(std::int64_t Value, std::uint8_t* Out);
void EncodeBcdKey(double Value, std::uint8_t* Out);
// Numeric result (etInteger, etLargeInt, etFloat) at Result as a number.
double NumericResult(const char* Result, TExpressionType ResultType);
// Julian day number of a date value (days since 1899-12-30), as date keys hold it.
double DateKeyValue(double DateTime);
double DateKeyToDateTime(double Key);

// Comparisons: negative, zero or positive.
int CompareBcdKeys(const std::uint8_t* Key1, const std::uint8_t* Key2);
int CompareDoubleKeys(const std::uint8_t* Key1, const std::uint8_t* Key2);
int CompareCharKeys(PCollationTable Collation, const std::uint8_t* Key1, const std::uint8_t* Key2,
                    std::int32_t KeyLen);
// A BCD key as a number.
double BcdKeyValue(const std::uint8_t* Key);
