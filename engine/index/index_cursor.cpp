/*
 * Turns search values into key bytes of the index file's current tag, and hands walking and key
 * maintenance straight on to that file. The cursor adds no position of its own: position, range
 * and selected tag live in the TIndexFile, so moving one moves the other. A value goes through
 * VariantToBuffer, which picks the encoding by the tag's key type; a key already in bytes goes
 * through CheckUserKey, which fills up short ones with blanks unless the tag is numeric.
 */
#include "engine/index/index_cursor.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <variant>

#include "engine/index/index_file.h"
#include "platform/db/date_time.h"

namespace {

std::string NumberText(double Value) {
  std::ostringstream text;
  // Fifteen significant digits keep 0.1 as "0.1", where seventeen would show its binary rounding;
  // from 1e15 on the text takes exponent form.
  text.precision(15);
  text << Value;
  return text.str();
}

}  // namespace

TExpressionType TextKeyToBuffer(const TKeyValue& Key, std::int32_t KeyLen, char* Buffer) {
  std::string text;
  if (const double* number = std::get_if<double>(&Key))
    text = NumberText(*number);
  else if (const std::string* value = std::get_if<std::string>(&Key))
    text = *value;
  // KeyLen must not be negative, as the cast would make it huge. With KeyLen 4, "AB" becomes "AB"
  // and two blanks, "ABCDE" becomes "ABCD"; a Key holding neither number nor text gives blanks
  // alone.
  const std::size_t length = std::min(text.size(), static_cast<std::size_t>(KeyLen));
  std::memcpy(Buffer, text.data(), length);
  std::memset(Buffer + length, ' ', static_cast<std::size_t>(KeyLen) - length);
  // The terminator lies behind the key, so Buffer needs KeyLen + 1 bytes.
  Buffer[KeyLen] = '\0';
  return etString;
}

const char* PadUserKey(const char* Key, std::int32_t KeyLen, char* StringBuf) {
  const std::size_t keyLen = static_cast<std::size_t>(KeyLen);
  // Looks at no more than KeyLen bytes, so a full key needs no terminator.
  const std::size_t length = strnlen(Key, keyLen);
  if (length >= keyLen) return Key;
  std::memcpy(StringBuf, Key, length);
  std::memset(StringBuf + length, ' ', keyLen - length);
  StringBuf[keyLen] = '\0';
  return StringBuf;
}

TIndexCursor::TIndexCursor(TIndexFile* DbfIndexFile) : TVirtualCursor(DbfIndexFile), FIndexFile(DbfIndexFile) {}

bool TIndexCursor::Next() { return FIndexFile->Next(); }

bool TIndexCursor::Prev() { return FIndexFile->Prev(); }

void TIndexCursor::First() { FIndexFile->First(); }

void TIndexCursor::Last() { FIndexFile->Last(); }

std::int32_t TIndexCursor::GetPhysicalRecno() { return FIndexFile->PhysicalRecNo(); }

void TIndexCursor::SetPhysicalRecno(std::int32_t RecNo) { FIndexFile->SetPhysicalRecNo(RecNo); }

std::int32_t TIndexCursor::GetSequentialRecordCount() { return FIndexFile->SequentialRecordCount(); }

std::int32_t TIndexCursor::GetSequentialRecno() { return FIndexFile->SequentialRecNo(); }

void TIndexCursor::SetSequentialRecno(std::int32_t RecNo) { FIndexFile->SetSequentialRecNo(RecNo); }

bool TIndexCursor::Insert(std::int32_t RecNo, const std::uint8_t* Buffer) { return FIndexFile->Insert(RecNo, Buffer); }

bool TIndexCursor::Update(std::int32_t RecNo, const std::uint8_t* PrevBuffer, const std::uint8_t* NewBuffer) {
  return FIndexFile->Update(RecNo, PrevBuffer, NewBuffer);
}

TExpressionType TIndexCursor::VariantToBuffer(const TKeyValue& Key, char* ABuffer) {
  const std::int32_t keyLen = FIndexFile->KeyLen();
  if (FIndexFile->KeyType() == 'N' || FIndexFile->KeyType() == 'F') {
    double value = 0;
    if (const double* number = std::get_if<double>(&Key)) {
      value = *number;
    } else if (const std::string* text = std::get_if<std::string>(&Key)) {
      // Reads a leading number: "12 x" gives 12, text without one gives 0.
      std::istringstream in(*text);
      in >> value;
    }
    FIndexFile->StoreKeyValue(value, reinterpret_cast<std::uint8_t*>(ABuffer));
    return etInteger;
  }
  if (FIndexFile->KeyType() == 'D') {
    // A date tag holds the Julian day number as a double; the date comes as a date-time value
    // or as text in one of the date forms.
    double value = 0;
    if (const double* number = std::get_if<double>(&Key)) {
      value = *number;
    } else if (const std::string* text = std::get_if<std::string>(&Key)) {
      // Text that is no date counts as 0, with no error to the caller.
      value = TextToDateTime(*text, true).value_or(0.0);
    }
    FIndexFile->StoreKeyValue(DateKeyValue(value), reinterpret_cast<std::uint8_t*>(ABuffer));
    return etFloat;
  }
  return TextKeyToBuffer(Key, keyLen, ABuffer);
}

const char* TIndexCursor::CheckUserKey(const char* Key, char* StringBuf) {
  // Numeric keys are binary and may hold zero bytes, which a text length would stop at.
  if (FIndexFile->KeyType() == 'N' || FIndexFile->KeyType() == 'F') return Key;
  return PadUserKey(Key, FIndexFile->KeyLen(), StringBuf);
}
