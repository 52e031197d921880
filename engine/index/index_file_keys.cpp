// The keys of a TIndexFile's current tag: computed from a record, prepared from a value, compared.
#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>

#include "engine/messages/dbf_error.h"

// Builds the key in FKeyBuffer and returns a pointer to it, so the key lasts only until this
// method or PrepareKey writes that buffer again. A missing result still gives a complete key:
// blanks for 'C', 'F' for 'L', otherwise the number zero or the blank date.
const std::uint8_t* TIndexFile::ExtractKeyFromBuffer(const std::uint8_t* Buffer) {
  if (!ExpressionComputable()) RefuseUnmaintainable(false);
  TDbfIndexParser& parser = *Current().Parser;
  const std::int32_t keyLen = KeyLen();
  const char* result = parser.ExtractFromBuffer(Buffer);
  const TExpressionType type = parser.GetResultType();
  std::uint8_t* key = FKeyBuffer.data();
  const char keyType = KeyType();
  // A nullable field's key starts with the mark of a value.
  const std::int32_t marker = Current().NullMarker ? 1 : 0;
  if (marker != 0) key[0] = kNotNullMarker;
  // KeyLen counts the marker byte, so the value has one byte less in a nullable tag.
  const std::int32_t valueLen = keyLen - marker;
  if (keyType == 'C') {
    std::int32_t length = 0;
    if (result != nullptr && type == etString) {
      // A single raw field is not zero-terminated: it is its stored width.
      length = parser.IsExpression() ? static_cast<std::int32_t>(strnlen(result, static_cast<std::size_t>(valueLen)))
                                     : std::min(valueLen, std::max(parser.ResultLen(), 0));
      std::memcpy(key + marker, result, static_cast<std::size_t>(length));
    }
    // The padding overwrites what an earlier, longer value left in the shared buffer: with ten
    // value bytes, "ABC" is followed by seven blanks.
    std::memset(key + marker + length, ' ', static_cast<std::size_t>(valueLen - length));
  } else if (keyType == 'L') {
    key[marker] = result != nullptr && type == etBoolean && *result != 0 ? 'T' : 'F';
  } else {
    EncodeNumericKey(result, type, key + marker);
  }
  // This zero lies behind the key, so FKeyBuffer must hold at least KeyLen + 1 bytes.
  key[keyLen] = 0;
  return key;
}

// Takes a value already in key terms: for a date tag that is the Julian day number, as
// DateKeyValue is not applied here. The format is asked first; when it declines, a length of
// kDateKeyLen means a raw double and other lengths mean packed decimal.
void TIndexFile::StoreKeyValue(double Value, std::uint8_t* Key) const {
  const std::int32_t marker = HasCurrent() && Current().NullMarker ? 1 : 0;
  if (marker != 0) Key[0] = kNotNullMarker;
  const std::int32_t valueLen = KeyLen() - marker;
  if (FFormat->EncodeKeyValue(KeyType(), valueLen, Value, Key + marker)) return;
  if (valueLen == kDateKeyLen)
    std::memcpy(Key + marker, &Value, sizeof Value);
  else
    EncodeBcdKey(Value, Key + marker);
}

// Mirrors the choices of StoreKeyValue, so the two must change together. A date tag answers its
// Julian day number, which DateKeyToDateTime turns back into a date value.
double TIndexFile::KeyValue(const std::uint8_t* Key) const {
  const std::int32_t marker = HasCurrent() && Current().NullMarker ? 1 : 0;
  const std::int32_t valueLen = KeyLen() - marker;
  double value = 0;
  if (FFormat->DecodeKeyValue(KeyType(), valueLen, Key + marker, value)) return value;
  if (valueLen == kDateKeyLen) {
    std::memcpy(&value, Key + marker, sizeof value);
    return value;
  }
  return BcdKeyValue(Key + marker);
}

void TIndexFile::EncodeNumericKey(const char* Result, TExpressionType Type, std::uint8_t* Key) const {
  const bool number = Type == etInteger || Type == etLargeInt || Type == etFloat || Type == etDateTime;
  double value = number && Result != nullptr ? NumericResult(Result, Type) : 0.0;
  const char keyType = KeyType();
  if (keyType == 'D' || keyType == 'T') value = DateKeyValue(value);
  const std::int32_t valueLen = KeyLen() - (Current().NullMarker ? 1 : 0);
  if (FFormat->EncodeKeyValue(keyType, valueLen, value, Key)) return;
  if (valueLen == kDateKeyLen) {
    std::memcpy(Key, &value, sizeof value);
  } else if (Result != nullptr && (Type == etInteger || Type == etLargeInt)) {
    // The integer is read again from the result because a double is exact for whole numbers only
    // up to 2^53: 9007199254740993 would arrive as 9007199254740992.
    std::int64_t whole = 0;
    if (Type == etInteger) {
      std::int32_t small;
      std::memcpy(&small, Result, sizeof small);
      whole = small;
    } else {
      std::memcpy(&whole, Result, sizeof whole);
    }
    EncodeBcdKey(whole, Key);
  } else {
    EncodeBcdKey(value, Key);
  }
}

// Answers either Buffer itself or FKeyBuffer, so the caller keeps Buffer alive while it uses the
// key, and copies a key that must outlast the next one built.
const std::uint8_t* TIndexFile::PrepareKey(const std::uint8_t* Buffer, TExpressionType ResultType) {
  const char keyType = KeyType();
  if (keyType != 'N' && keyType != 'F') return Buffer;
  if (ResultType != etInteger && ResultType != etLargeInt && ResultType != etFloat) return Buffer;
  // A float is already what a tag of double keys stores.
  if (KeyLen() == kDateKeyLen && ResultType == etFloat && !FKeysAsBytes) return Buffer;
  EncodeNumericKey(reinterpret_cast<const char*>(Buffer), ResultType, FKeyBuffer.data());
  FKeyBuffer[static_cast<std::size_t>(KeyLen())] = 0;
  return FKeyBuffer.data();
}

int TIndexFile::MatchKey(const std::uint8_t* UserKey) const {
  if (!HasCurrent() || Current().Chain.empty()) return 1;
  // A tag walked from its stored end answers in walking order.
  const bool reversed = Current().Reversed;
  const TIndexPage& leaf = Current().Chain.back();
  // In front of the leaf's first entry the searched key counts as greater, and where there is no
  // key it counts as smaller; a reversed walk swaps both answers.
  if (leaf.EntryNo < 0) return reversed ? -1 : 1;
  const std::uint8_t* key = CurrentKey();
  if (key == nullptr) return reversed ? 1 : -1;
  return reversed ? -CompareKeys(UserKey, key) : CompareKeys(UserKey, key);
}

// Only the sign of the answer counts: positive means Key1 comes after Key2 in the tag's stored
// order. In a descending tag 5 against 3 gives -1, so 5 stands first.
int TIndexFile::CompareKeys(const std::uint8_t* Key1, const std::uint8_t* Key2) const {
  const TTagHeaderView header = HeaderView();
  int result;
  // Character keys are picked out before the length is looked at, since one of kDateKeyLen bytes
  // would otherwise be compared as a double.
  if (header.KeyType() == 'C')
    result = CompareCharKeys(FCollation, Key1, Key2, header.KeyLen());
  else if (FKeysAsBytes)
    result = CompareCharKeys(kBinaryCollation, Key1, Key2, header.KeyLen());
  else if (header.KeyLen() == kDateKeyLen)
    result = CompareDoubleKeys(Key1, Key2);
  else
    result = CompareBcdKeys(Key1, Key2);
  return header.Descending() ? -result : result;
}
