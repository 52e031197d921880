#include <iomanip>
#include <ostream>

#include "engine/table/table_file.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/field_definition_text.h"

namespace {

int TableLevel(TXBaseVersion Version) {
  switch (Version) {
    case xBaseIII: return 3;
    case xBaseIV: return 4;
    case xBaseVII: return 7;
    case xFoxPro: return 25;
    default: return 0;
  }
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
  table.Open();
  if (table.ForceClose()) {
    Err << "dbftool: " << Args[0] << ": the table has no usable header (header or record size 0)\n";
    return 1;
  }
  if (!table.LanguageNote().empty()) Err << "dbftool: note: " << table.LanguageNote() << '\n';
  const std::uint8_t* header = table.Header();
  Out << "level: " << TableLevel(table.DbfVersion()) << '\n';
  Out << "version: 0x" << std::uppercase << std::hex << std::setw(2) << std::setfill('0')
      << static_cast<int>(header[0]) << std::dec << std::nouppercase << std::setfill(' ') << '\n';
  Out << "records: " << table.RecordCount() << '\n';
  Out << "header size: " << table.HeaderSize() << '\n';
  Out << "record size: " << table.RecordSize() << '\n';
  Out << "language driver: " << static_cast<int>(table.FileLangId()) << '\n';
  Out << "code page: " << table.UseCodePage() << '\n';
  Out << "production index: " << (header[28] != 0 ? "yes" : "no") << '\n';
  const TDbfFieldDefs& fields = table.FieldDefs();
  Out << "fields: " << fields.Count() << '\n';
  for (int i = 0; i < fields.Count(); ++i) {
    const TDbfFieldDef* field = fields.GetItem(i);
    Out << FieldNameInUtf8(table, field->FieldName()) << ' ' << field->NativeFieldType() << ' ' << field->Size() << ' '
        << field->Precision() << '\n';
  }
  return 0;
}
