/*
 * Derives the form of a new FoxPro table from its field definitions alone, keeping no state
 * between calls. One shared test picks the older or the Visual form, both for rewriting the field
 * list and for the version byte. Take the byte from the prepared list, because a leftover flags
 * field of type '0' would by itself count as Visual.
 */
#include "engine/table/foxpro_table_layout.h"

#include "engine/table/field_defs.h"
#include "engine/table/table_header_layout.h"

namespace foxpro_layout {

namespace {

bool IsVisualFoxProLetter(char Letter) {
  switch (Letter) {
    case 'B': case 'I': case 'O': case 'P': case 'Q': case 'T': case 'V': case 'W': case 'Y': case '0':
      return true;
    default:
      return false;
  }
}

bool IsBinaryMemo(const TDbfFieldDef& Def) {
  return (Def.NativeFieldType() == 'M' || Def.NativeFieldType() == 'G') && Def.Size() == 4;
}

}  // namespace

bool NeedsVisualFoxPro(const TDbfFieldDefs& Defs) {
  constexpr std::uint8_t kVisualFlags = table_layout::kFoxNullable | table_layout::kFoxBinary | table_layout::kFoxAutoInc;
  for (int i = 0; i < Defs.Count(); ++i) {
    const TDbfFieldDef& def = *Defs.GetItem(i);
    if (IsVisualFoxProLetter(def.NativeFieldType()) || IsBinaryMemo(def) || (def.FoxFlags() & kVisualFlags) != 0)
      return true;
  }
  return false;
}

void PrepareFields(TDbfFieldDefs& Defs) {
  // A copied "_NullFlags" says nothing about the new layout: it is made anew.
  for (int index = Defs.NullFlagsIndex(); index >= 0; index = Defs.NullFlagsIndex()) Defs.Delete(index);
  // Old flags fields are already gone here, so a FoxPro 2 table keeps its memo widths and gets no
  // new one.
  if (!NeedsVisualFoxPro(Defs)) return;
  for (int i = 0; i < Defs.Count(); ++i) {
    TDbfFieldDef& def = *Defs.GetItem(i);
    if (def.NativeFieldType() == 'M' || def.NativeFieldType() == 'G') def.SetSize(4);
  }
  const std::int32_t bits = Defs.AssignNullBits();
  if (bits == 0) return;
  TDbfFieldDef* flags = Defs.AddFieldDef();
  flags->SetFieldName("_NULLFLAGS");
  flags->SetFoxFlags(table_layout::kFoxSystem | table_layout::kFoxBinary);
  flags->SetNativeFieldType('0');
  // Rounds up to whole bytes: 8 bits take 1 byte, 9 bits take (9 + 7) / 8 = 2.
  flags->SetSize((bits + 7) / 8);
}

std::uint8_t VersionByte(const TDbfFieldDefs& Defs) {
  bool memo = false;
  bool autoInc = false;
  bool variable = false;
  for (int i = 0; i < Defs.Count(); ++i) {
    const TDbfFieldDef& def = *Defs.GetItem(i);
    memo = memo || def.IsBlob();
    autoInc = autoInc || def.IsAutoInc();
    const char letter = def.NativeFieldType();
    variable = variable || letter == 'V' || letter == 'Q' || letter == 'W';
  }
  if (!NeedsVisualFoxPro(Defs)) return memo ? 0xF5 : 0x03;
  // Tested before auto-increment, so a table with both a 'V' field and an auto-increment field
  // gets 0x32.
  if (variable) return 0x32;
  return autoInc ? 0x31 : 0x30;
}

}  // namespace foxpro_layout
