#include "engine/expr/field_vars.h"

#include <algorithm>
#include <cstring>

#include "engine/expr/expr_words.h"
#include "engine/table/blank_padding.h"
#include "engine/table/code_page_conversion.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "platform/os/user_locale.h"

TFieldVar::TFieldVar(const TDbfFieldDef* UseFieldDef, const TDbfFile* ADbfFile)
    : FFieldDef(UseFieldDef), FDbfFile(ADbfFile), FFieldName(UseFieldDef->FieldName()) {}

TStringFieldVar::TStringFieldVar(const TDbfFieldDef* UseFieldDef, const TDbfFile* ADbfFile)
    : TFieldVar(UseFieldDef, ADbfFile) {
  if (UseFieldDef->IsVarLength()) FOwnBuffer.assign(static_cast<std::size_t>(UseFieldDef->Size()) + 1, '\0');
}

void TStringFieldVar::SetExprWord(TExprWord* AExprWord) {
  TFieldVar::SetExprWord(AExprWord);
  UpdateFixedLen();
}

void TStringFieldVar::UpdateFixedLen() {
  if (FExprWord != nullptr) FExprWord->SetFixedLen(FRawStringField ? FFieldDef->Size() : -1);
}

void TStringFieldVar::SetRawStringField(bool Value) {
  if (Value == FRawStringField) return;
  FRawStringField = Value;
  if (FRawStringField && FFieldDef->IsVarLength()) {
    // A varchar is given as the text field it stands for: its value, blank-padded.
    FOwnBuffer.assign(static_cast<std::size_t>(FFieldDef->Size()) + 1, '\0');
    FFieldVal = FOwnBuffer.data();
  } else if (FRawStringField) {
    FOwnBuffer.clear();
    FOwnBuffer.shrink_to_fit();
    FFieldVal = nullptr;
  } else {
    // Room for a code page whose characters take up to three bytes.
    FOwnBuffer.assign(static_cast<std::size_t>(FFieldDef->Size()) * 3 + 1, '\0');
    FFieldVal = FOwnBuffer.data();
  }
  UpdateFixedLen();
}

void TStringFieldVar::Refresh(const std::uint8_t* Buffer) {
  char* field = reinterpret_cast<char*>(const_cast<std::uint8_t*>(Buffer)) + FFieldDef->Offset();
  if (FRawStringField && FFieldDef->IsVarLength()) {
    // Shorter than its field it ends in zeros and its length byte, which no key may hold.
    const auto size = static_cast<std::size_t>(std::max(FFieldDef->Size(), 0));
    const auto length = std::min(static_cast<std::size_t>(std::max(FDbfFile->VarLength(*FFieldDef, Buffer), 0)), size);
    std::memcpy(FOwnBuffer.data(), field, length);
    std::memset(FOwnBuffer.data() + length, ' ', size - length);
    FFieldVal = FOwnBuffer.data();
    return;
  }
  if (FRawStringField) {
    FFieldVal = field;
    return;
  }
  const int length = LengthWithoutTrailingBlanks(field, FFieldDef->Size());
  // Single-byte code pages translate through a byte table, looked up again only when a code
  // page changes.
  const auto tableCodePage = static_cast<std::uint32_t>(FDbfFile->UseCodePage());
  const std::uint32_t ansiCodePage = os::AnsiCodePage();
  if (tableCodePage != FTranslationFrom || ansiCodePage != FTranslationTo) {
    FTranslation = os::SingleByteTable(tableCodePage, ansiCodePage);
    FTranslationFrom = tableCodePage;
    FTranslationTo = ansiCodePage;
  }
  int written = 0;
  if (FTranslation != nullptr) {
    // A zero byte ends the text, as it would for a reader of the terminated copy.
    for (; written < length; ++written) {
      const char translated = (*FTranslation)[static_cast<std::uint8_t>(field[written])];
      if (translated == '\0') break;
      FOwnBuffer[static_cast<std::size_t>(written)] = translated;
    }
  } else {
    if (length > 0) written = ConvertCodePage(FDbfFile->UseCodePage(), 0, field, length, FOwnBuffer.data());
    if (written <= 0 && length > 0) {
      // Without a converter for the table's code page its bytes are the best there is.
      std::memcpy(FOwnBuffer.data(), field, static_cast<std::size_t>(length));
      written = length;
    }
    written = static_cast<int>(strnlen(FOwnBuffer.data(), static_cast<std::size_t>(written)));
  }
  FOwnBuffer[static_cast<std::size_t>(written)] = '\0';
  FFieldVal = FOwnBuffer.data();
  // The expression pushes the text by its length instead of measuring it again.
  if (FExprWord != nullptr) FExprWord->SetFixedLen(written);
}

void TIntegerFieldVar::Refresh(const std::uint8_t* Buffer) {
  FFieldVal = 0;
  if (FFieldDef->FieldType() == ftSmallint) {
    // Small integers come as 16 bits; widen them with their sign.
    std::int16_t value = 0;
    if (FDbfFile->GetFieldDataFromDef(FFieldDef, ftSmallint, Buffer, &value, false)) FFieldVal = value;
  } else if (!FDbfFile->GetFieldDataFromDef(FFieldDef, FFieldDef->FieldType(), Buffer, &FFieldVal, false)) {
    FFieldVal = 0;
  }
}

void TLargeIntFieldVar::Refresh(const std::uint8_t* Buffer) {
  FFieldVal = 0;
  if (!FDbfFile->GetFieldDataFromDef(FFieldDef, FFieldDef->FieldType(), Buffer, &FFieldVal, false)) FFieldVal = 0;
}

void TFloatFieldVar::Refresh(const std::uint8_t* Buffer) {
  FFieldVal = 0;
  if (!FDbfFile->GetFieldDataFromDef(FFieldDef, FFieldDef->FieldType(), Buffer, &FFieldVal, false)) FFieldVal = 0;
}

void TDateTimeFieldVar::Refresh(const std::uint8_t* Buffer) {
  FFieldVal = 0;
  if (!FDbfFile->GetFieldDataFromDef(FFieldDef, ftDateTime, Buffer, &FFieldVal, false)) FFieldVal = 0;
}

void TBooleanFieldVar::Refresh(const std::uint8_t* Buffer) {
  std::int16_t value = 0;
  const bool present = FDbfFile->GetFieldDataFromDef(FFieldDef, ftBoolean, Buffer, &value, false);
  FFieldVal = present && value != 0;
}
