/*
 * Prints a table's header facts and field list as text lines. RunInfoCommand configures a
 * TDbfFile, opens it read-only, stops if no usable header was found, and then writes the header
 * values followed by one line per field. Notes and errors go to Err, which keeps Out to the report
 * itself.
 */
#include <iomanip>
#include <string>
#include <ostream>

#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"
#include "engine/table/table_header_layout.h"
#include "engine/messages/table_messages.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/field_definition_text.h"

namespace {

// Versions not named here give level 0.
int TableLevel(TXBaseVersion Version) {
  switch (Version) {
    case xBaseIII: return 3;
    case xBaseIV: return 4;
    case xBaseVII: return 7;
    case xFoxPro: return 25;
    default: return 0;
  }
}

// What the descriptor says beyond type and size: the bits a field has in "_NullFlags", text kept
// without translation, the counter of an auto-increment field.
std::string FieldFlagsText(const TDbfFieldDef& Field) {
  std::string text;
  // Positions count from 0, so a negative one means that the field has no such bit.
  if (Field.VarLengthPosition() >= 0) text += " varlength=" + std::to_string(Field.VarLengthPosition());
  if (Field.NullPosition() >= 0) text += " null=" + std::to_string(Field.NullPosition());
  if ((Field.FoxFlags() & table_layout::kFoxSystem) != 0) text += " system";
  if (Field.IsBinary()) text += " binary";
  // For FoxPro tables the step follows the counter: counter 7 with step 2 gives "autoinc=7/2",
  // elsewhere "autoinc=7".
  if (Field.IsAutoInc())
    text += " autoinc=" + std::to_string(Field.AutoInc()) + (Field.DbfVersion() == xFoxPro ? "/" + std::to_string(Field.AutoIncStep()) : "");
  return text;
}

}  // namespace

int RunInfoCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  if (Args.size() != 1) {
    Err << "Usage: dbftool info FILE\n";
    return 2;
  }
  TDbfFile table;
  table.SetFileName(Args[0]);
  table.SetMode(pfReadOnly);
  // Without the index engine a structural CDX would be reported as one that changes are refused
  // for, which is true only of this opening.
  table.SetProductionIndexOpener(IndexEngineOpener());
  // The name, mode and index opener must be set before this call, which uses them.
  table.Open();
  // Open can return without an exception and still have found no usable header; this is checked
  // before Header and the fields are read.
  if (table.ForceClose()) {
    Err << "dbftool: " << NoUsableHeaderMessage(Args[0]) << '\n';
    return 1;
  }
  if (!table.LanguageNote().empty()) Err << "dbftool: note: " << table.LanguageNote() << '\n';
  const std::uint8_t* header = table.Header();
  Out << "level: " << TableLevel(table.DbfVersion()) << '\n';
  // Hex, upper case and fill persist in the stream, so they are reset at the end of the line or
  // the numbers below would print in hex. The cast prevents the byte from being written as a
  // character: 3 becomes "0x03".
  Out << "version: 0x" << std::uppercase << std::hex << std::setw(2) << std::setfill('0')
      << static_cast<int>(header[0]) << std::dec << std::nouppercase << std::setfill(' ') << '\n';
  Out << "records: " << table.RecordCount() << '\n';
  Out << "header size: " << table.HeaderSize() << '\n';
  Out << "record size: " << table.RecordSize() << '\n';
  Out << "language driver: " << static_cast<int>(table.FileLangId()) << '\n';
  Out << "code page: " << table.UseCodePage() << " (" << CodePageSourceText(table.CodePageChoice()) << ")\n";
  // Any nonzero value in header byte 28 counts as yes.
  Out << "production index: " << (header[28] != 0 ? "yes" : "no") << '\n';
  for (const std::string& refusal : table.ChangeRefusals()) Out << "changes refused: " << refusal << '\n';
  const TDbfFieldDefs& fields = table.FieldDefs();
  Out << "fields: " << fields.Count() << '\n';
  for (int i = 0; i < fields.Count(); ++i) {
    const TDbfFieldDef* field = fields.GetItem(i);
    Out << FieldNameInUtf8(table, field->FieldName()) << ' ' << field->NativeFieldType() << ' ' << field->Size() << ' '
        << field->Precision() << FieldFlagsText(*field) << '\n';
  }
  return 0;
}
