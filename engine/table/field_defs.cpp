/*
 * Keeps the definitions of a table's fields, each with its native type letter, its field type,
 * size and precision, and holds these in line with one another. Setting the field type derives the
 * letter and a default size; setting the letter derives the field type; both end in
 * CheckSizePrecision, which enforces the limits of the letter. What a letter means depends on the
 * version held by the collection, so that must be set before the fields are. The collection owns
 * its definitions and hands out plain pointers to them.
 */
#include "engine/table/field_defs.h"

#include <algorithm>

#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/dbf_globals.h"
#include "engine/table/table_header_layout.h"
#include "platform/db/field_def.h"

namespace {

constexpr const char* kNullFlagsName = "_NULLFLAGS";

// Changes ASCII letters only, whatever the locale, so bytes whose meaning depends on a code page
// stay as they are.
char UpperLetter(char Value) {
  return (Value >= 'a' && Value <= 'z') ? static_cast<char>(Value - 'a' + 'A') : Value;
}

}  // namespace

std::string StoredFieldName(std::string_view Name) {
  std::string name(Name);
  for (char& c : name) c = UpperLetter(c);
  return name;
}

TDbfFieldDef::TDbfFieldDef(TDbfFieldDefs* Collection) : FCollection(Collection) {}

// A definition outside a collection follows the rules of xBaseIV.
TXBaseVersion TDbfFieldDef::DbfVersion() const {
  return FCollection != nullptr ? FCollection->DbfVersion() : xBaseIV;
}

int TDbfFieldDef::Index() const { return FCollection != nullptr ? FCollection->IndexOf(this) : -1; }

void TDbfFieldDef::SetFieldType(TFieldType Value) {
  const char letter = [&] {
    const TFieldType previous = FFieldType;
    // FieldTypeToNative reads the member, so the new type must be in place before the call. When
    // the version has no letter for it, the old type is put back and the definition stays
    // unchanged.
    FFieldType = Value;
    try {
      return FieldTypeToNative();
    } catch (...) {
      FFieldType = previous;
      throw;
    }
  }();
  FNativeFieldType = letter;
  ApplyFoxFlagsOfType();
  SetDefaultSize();
}

// On level 25 the letter alone does not tell a counter from an integer ('I') or a binary memo from
// a text one ('M'). NativeToFieldType tells them apart by these flags, through IsAutoInc and
// IsBinary.
void TDbfFieldDef::ApplyFoxFlagsOfType() {
  if (DbfVersion() != xFoxPro) return;
  if (FFieldType == ftAutoInc) FFoxFlags |= table_layout::kFoxAutoInc | table_layout::kFoxBinary;
  if (FFieldType == ftBlob || FFieldType == ftVarBytes) FFoxFlags |= table_layout::kFoxBinary;
}

bool TDbfFieldDef::Nullable() const {
  return DbfVersion() == xFoxPro && (FFoxFlags & table_layout::kFoxNullable) != 0;
}

bool TDbfFieldDef::IsBinary() const {
  return DbfVersion() == xFoxPro && ((FFoxFlags & table_layout::kFoxBinary) != 0 || FNativeFieldType == 'Q' ||
                                     FNativeFieldType == 'W');
}

bool TDbfFieldDef::IsVarLength() const {
  return DbfVersion() == xFoxPro && (FNativeFieldType == 'V' || FNativeFieldType == 'Q');
}

bool TDbfFieldDef::IsAutoInc() const {
  if (DbfVersion() == xFoxPro) return FNativeFieldType == 'I' && (FFoxFlags & table_layout::kFoxAutoInc) != 0;
  return DbfVersion() == xBaseVII && FNativeFieldType == '+';
}

// Size, precision and flags should be set before the letter: the type of 'N', 'F', 'M' and 'I' is
// derived from them here, and SetSize and SetPrecision do not derive it again.
void TDbfFieldDef::SetNativeFieldType(char Value) {
  FNativeFieldType = UpperLetter(Value);
  NativeToFieldType();
  CheckSizePrecision();
}

void TDbfFieldDef::SetSize(std::int32_t Value) {
  FSize = Value;
  CheckSizePrecision();
}

// FStoredSize is the width in the record where it differs from FSize, -1 where it does not. A date
// stored in 10 bytes keeps FSize 8 and gets FStoredSize 10, whereas text and numbers take the
// stored width as their size.
void TDbfFieldDef::SetStoredSize(std::int32_t Value) {
  FStoredSize = Value == FSize ? -1 : Value;
  // Text is text however long: the dataset gets all of it. Numbers are shown, copied and
  // restructured as wide as stored too (other programs write N(24,15), N(30,10), F(50,3)).
  const bool number = FNativeFieldType == 'N' || FNativeFieldType == 'F';
  if ((FNativeFieldType == 'C' || number) && Value > 0) {
    FSize = Value;
    FStoredSize = -1;
  }
  if (number && Value > kWidestNumber) {
    // CheckSizePrecision takes this as the upper limit from now on; without it a later check would
    // cut the field back to kWidestNumber.
    FStoredNumberWidth = Value;
    // More digits than a 64-bit integer holds: read as a floating-point number, which keeps
    // their magnitude, rather than as an integer that cannot take them.
    if (FFieldType == ftLargeint) FFieldType = ftFloat;
  }
}

void TDbfFieldDef::SetPrecision(std::int32_t Value) {
  FPrecision = Value;
  CheckSizePrecision();
}

void TDbfFieldDef::NativeToFieldType() {
  const TXBaseVersion version = DbfVersion();
  switch (FNativeFieldType) {
    case 'C':
    case '\x91':
      FFieldType = ftString;
      break;
    case 'N':
    case 'F':
      // The limits keep every value within its type: four characters reach 9999, which fits 16
      // bits, and nine reach 999999999, which fits 32 bits. Five could hold 99999, too much for a
      // small integer.
      if (FPrecision > 0)
        FFieldType = ftFloat;
      else if (FSize <= 4)
        FFieldType = ftSmallint;
      else if (FSize <= 9)
        FFieldType = ftInteger;
      else
        FFieldType = ftLargeint;
      break;
    case 'L': FFieldType = ftBoolean; break;
    case 'D': FFieldType = ftDate; break;
    case 'M': FFieldType = IsBinary() ? ftBlob : ftMemo; break;
    case 'G': FFieldType = ftDBaseOle; break;
    case 'B': FFieldType = version == xFoxPro ? ftFloat : ftBlob; break;
    case 'I': FFieldType = IsAutoInc() ? ftAutoInc : ftInteger; break;
    // Visual FoxPro: varchar, varbinary, blob, picture.
    case 'V': FFieldType = version == xFoxPro ? ftString : ftUnknown; break;
    case 'Q': FFieldType = version == xFoxPro ? ftVarBytes : ftUnknown; break;
    case 'W': FFieldType = version == xFoxPro ? ftBlob : ftUnknown; break;
    case 'P': FFieldType = version == xFoxPro ? ftGraphic : ftUnknown; break;
    case '+': FFieldType = version == xBaseVII ? ftAutoInc : ftUnknown; break;
    case 'O': FFieldType = ftFloat; break;
    case '@':
    case 'T': FFieldType = ftDateTime; break;
    // The setting is read when the letter is translated, so changing it later does not alter
    // fields already defined.
    case 'Y': FFieldType = DbfGlobals().CurrencyAsBCD() ? ftBCD : ftCurrency; break;
    case '0': FFieldType = ftBytes; break;
    // An unknown letter is replaced by 0, for which CheckSizePrecision sets no limits. Letters
    // known only to another version, such as 'V' outside level 25, become ftUnknown but are kept.
    default:
      FFieldType = ftUnknown;
      FNativeFieldType = 0;
      break;
  }
}

// Not an exact inverse of NativeToFieldType: several types share 'N', and a date-time becomes a
// plain 'D' on versions other than 7 and 25, which leaves no room for the time.
char TDbfFieldDef::FieldTypeToNative() const {
  const TXBaseVersion version = DbfVersion();
  switch (FFieldType) {
    case ftString: case ftFixedChar: case ftWideString: return 'C';
    case ftSmallint: case ftWord: case ftFloat: case ftLargeint: return 'N';
    case ftInteger: return version == xBaseVII ? 'I' : 'N';
    case ftBoolean: return 'L';
    case ftCurrency: case ftBCD:
      if (version == xFoxPro) return 'Y';
      break;
    case ftDate: return 'D';
    case ftDateTime:
      if (version == xBaseVII) return '@';
      if (version == xFoxPro) return 'T';
      return 'D';
    // Visual FoxPro counts in an 'I' field (flags set by SetFieldType); a '+' there would be no
    // type at all when the table is read again.
    case ftAutoInc: return version == xFoxPro ? 'I' : '+';
    // A level-25 'B' is a double: binary data goes into a memo without translation.
    case ftBlob: return version == xFoxPro ? 'M' : 'B';
    case ftVarBytes:
      if (version == xFoxPro) return 'Q';
      break;
    case ftMemo: return 'M';
    case ftDBaseOle: return 'G';
    default: break;
  }
  // Also reached by the cases above that break, such as currency outside level 25.
  throw EDbfError(FieldTypeNotSupportedMessage(FFieldName, FFieldType));
}

// The widths for 'N' agree with NativeToFieldType, so that a field reads back as the same kind: 4
// as a small integer, 9 as an integer, 18 as a large one. Types without a case here get their size
// from CheckSizePrecision, which also turns the 9 of a level-25 counter into 4.
void TDbfFieldDef::SetDefaultSize() {
  switch (FFieldType) {
    case ftString: case ftFixedChar: case ftWideString:
      FSize = 30; FPrecision = 0; break;
    case ftInteger: case ftAutoInc:
      FSize = DbfVersion() == xBaseVII ? 4 : 9; FPrecision = 0; break;
    case ftSmallint: case ftWord:
      FSize = 4; FPrecision = 0; break;
    case ftFloat:
      FSize = 18; FPrecision = 8; break;
    case ftCurrency: case ftBCD:
      FSize = 8; FPrecision = 4; break;
    case ftLargeint:
      FSize = 18; FPrecision = 0; break;
    default:
      break;
  }
  CheckSizePrecision();
}

void TDbfFieldDef::CheckSizePrecision() {
  const bool foxPro = DbfVersion() == xFoxPro;
  auto fixed = [this](std::int32_t size, std::int32_t precision) {
    FSize = size;
    FPrecision = precision;
  };
  switch (FNativeFieldType) {
    case 'C':
      FSize = std::clamp<std::int32_t>(FSize, 0, foxPro ? 65535 : 255);
      FPrecision = 0;
      break;
    case 'N':
    case 'F':
      FSize = std::clamp<std::int32_t>(FSize, 1, std::max(kWidestNumber, FStoredNumberWidth));
      // Leaves room for one digit and the point: a width of 5 allows three decimals ("1.234"), and
      // widths 1 and 2 allow none.
      FPrecision = std::max<std::int32_t>(0, std::min<std::int32_t>(FPrecision, FSize - 2));
      break;
    case 'L': fixed(1, 0); break;
    case 'D': fixed(8, 0); break;
    case 'M':
    case 'G':
      // Level 25 keeps 4-byte binary block numbers only when asked for: FoxPro 2 readers know
      // the 10-character form alone.
      if (foxPro)
        fixed(FSize == 4 ? 4 : 10, 0);
      else
        fixed(10, 0);
      break;
    case 'B':
      // On level 25 a 'B' is a double and not a memo block number, so its size and precision stand
      // as they were set.
      if (!foxPro) fixed(10, 0);
      break;
    case 'V':
    case 'Q':
      FSize = std::clamp<std::int32_t>(FSize, 1, 254);
      FPrecision = 0;
      break;
    case 'W':
    case 'P': fixed(4, 0); break;
    case 'I':
    case '+': fixed(4, 0); break;
    case 'O':
    case '@': fixed(8, 0); break;
    case 'T': fixed(foxPro ? 8 : 14, 0); break;
    case 'Y': fixed(8, 4); break;
    default:
      break;
  }
}

// The letter 'B' refers to a memo only outside level 25; there it is a number held in the record
// itself.
bool TDbfFieldDef::IsBlob() const {
  if (FNativeFieldType == 'M' || FNativeFieldType == 'G') return true;
  if (DbfVersion() == xFoxPro) return FNativeFieldType == 'W' || FNativeFieldType == 'P';
  return FNativeFieldType == 'B';
}

void TDbfFieldDef::AllocBuffers() {
  // Values already held survive as long as the size is the same; a new size starts with zeroed
  // bytes.
  if (!FValueBlock.empty() && FAllocSize == FSize) return;
  FAllocSize = std::max<std::int32_t>(FSize, 0);
  // One block serves three values of the field's size: a size of 10 takes 30 bytes. A size of zero
  // or less leaves the block empty.
  FValueBlock.assign(static_cast<std::size_t>(FAllocSize) * 3, 0);
  if (FAllocSize == 0) FValueBlock.clear();
}

void TDbfFieldDef::Assign(const TDbfFieldDef& Source) {
  FFieldName = Source.FFieldName;
  FFieldType = Source.FFieldType;
  FNativeFieldType = Source.FNativeFieldType;
  FSize = Source.FSize;
  FPrecision = Source.FPrecision;
  FRequired = Source.FRequired;
  FIsLockField = Source.FIsLockField;
  FNullPosition = Source.FNullPosition;
  FFoxFlags = Source.FFoxFlags;
  FVarLengthPosition = Source.FVarLengthPosition;
  FAutoIncStep = Source.FAutoIncStep;
  FHasDefault = Source.FHasDefault;
  FHasMin = Source.FHasMin;
  FHasMax = Source.FHasMax;
  FOffset = Source.FOffset;
  FAutoInc = Source.FAutoInc;
  // Remembers the position of the source in its own collection, from which TFieldCopyMap finds the
  // old field; -1 when the source belongs to none. The collection of this definition stays its
  // own.
  FCopyFrom = Source.Index();
  FStoredNumberWidth = Source.FStoredNumberWidth;
  FValueBlock = Source.FValueBlock;
  FAllocSize = Source.FAllocSize;
}

void TDbfFieldDef::AssignDb(const TFieldDef& Source) {
  FFieldName = Source.Name();
  FFieldType = Source.DataType();
  FSize = Source.Size();
  FPrecision = Source.Precision();
  FRequired = Source.Required();
  FCopyFrom = Source.Index();
  FNativeFieldType = FieldTypeToNative();
  ApplyFoxFlagsOfType();
  // Size 0 means that none was given, so the default of the type applies. The letter must be known
  // by now, since both ways limit the size by it.
  if (Source.Size() != 0)
    CheckSizePrecision();
  else
    SetDefaultSize();
  AllocBuffers();
  FHasDefault = false;
  FHasMin = false;
  FHasMax = false;
  FOffset = 0;
  FAutoInc = 0;
}

void TDbfFieldDef::AssignTo(TFieldDef& Dest) const {
  Dest.SetAttributes(0);
  Dest.SetDataType(FFieldType);
  Dest.SetRequired(FRequired);
  Dest.SetSize(FSize);
  Dest.SetName(FFieldName);
}

TDbfFieldDef* TDbfFieldDefs::AddFieldDef() {
  FItems.push_back(std::make_unique<TDbfFieldDef>(this));
  return FItems.back().get();
}

TDbfFieldDef* TDbfFieldDefs::Add(const std::string& Name, TFieldType DataType, std::int32_t Size,
                                 bool Required) {
  // Filled in before it joins the collection, so a type that the version does not support throws
  // without leaving half a field behind. The name is set first because the error message contains
  // it.
  auto item = std::make_unique<TDbfFieldDef>(this);
  item->SetFieldName(Name);
  item->SetFieldType(DataType);
  // The precision stays that of the type's default, limited by the new size: a float of size 10
  // becomes N(10,8).
  if (Size != 0) item->SetSize(Size);
  item->SetRequired(Required);
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

void TDbfFieldDefs::Assign(const TDbfFieldDefs& Source) {
  // Assigning a collection to itself would otherwise clear the items before they are copied.
  if (&Source == this) return;
  FItems.clear();
  // The version goes first, so that the new definitions answer by the source's rules.
  FDbfVersion = Source.FDbfVersion;
  for (const auto& item : Source.FItems) AddFieldDef()->Assign(*item);
}

int TDbfFieldDefs::IndexOf(const TDbfFieldDef* Item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == Item) return static_cast<int>(i);
  return -1;
}

// Numbers the bits in field order, a field's varlength bit before its null bit. A nullable varchar
// followed by a nullable character field gets bits 0 and 1, the second field gets bit 2, and the
// answer is 3. Positions are reset first, so fields without a bit, and all fields of other
// versions, end with -1. Adding, moving or changing fields calls for a new run.
std::int32_t TDbfFieldDefs::AssignNullBits() {
  std::int32_t bit = 0;
  for (const auto& item : FItems) {
    item->SetVarLengthPosition(-1);
    item->SetNullPosition(-1);
    if (FDbfVersion != xFoxPro || item->FieldName() == kNullFlagsName) continue;
    if (item->IsVarLength()) item->SetVarLengthPosition(bit++);
    if (item->Nullable()) item->SetNullPosition(bit++);
  }
  return bit;
}

// The name is compared exactly, in upper case; -1 tells callers such as TFieldCopyMap that the
// table keeps no null flags.
int TDbfFieldDefs::NullFlagsIndex() const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->FieldName() == kNullFlagsName) return static_cast<int>(i);
  return -1;
}
