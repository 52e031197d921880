/*
 * Builds the field list of the new table from the arguments, then lets RestructureTable rebuild
 * the table with it. Each argument becomes one definition, in the order given, that also records
 * which old field its values come from. A bad argument ends the command with status 2 before the
 * rebuild starts.
 */
#include <ostream>

#include "engine/index/table_restructure.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/field_definition_text.h"
#include "tools/dbftool/table_indexes_option.h"
#include "tools/dbftool/terminal_progress.h"

namespace {


// Adds one field of the new table: NAME (an existing field as it is) or NAME:TYPE[:SIZE[:DECIMALS]],
// either followed by =OLDNAME to take the values of that field (else of the field of the same name).
bool AddNewField(const TDbfFile& Table, const std::string& Arg, TDbfFieldDefs& Defs, std::ostream& Err) {
  // "CITY:C:30=TOWN" splits into the definition "CITY:C:30" and the old name "TOWN". Without "="
  // the position is npos, and substr keeps the whole argument.
  const std::size_t equals = Arg.rfind('=');
  const std::string definition = Arg.substr(0, equals);
  const std::string oldName = equals == std::string::npos ? std::string() : Arg.substr(equals + 1);
  const std::string name = definition.substr(0, definition.find(':'));
  const int source = FieldIndexByUtf8Name(Table, oldName.empty() ? name : oldName);
  if (!oldName.empty() && source < 0) {
    Err << "dbftool restructure: the table has no field \"" << oldName << "\"\n";
    return false;
  }
  if (definition.find(':') == std::string::npos) {
    if (source < 0) {
      Err << "dbftool restructure: \"" << definition << "\" is no field of the table; new fields are NAME:TYPE[:SIZE[:DECIMALS]]\n";
      return false;
    }
    TDbfFieldDef* def = Defs.AddFieldDef();
    // The old definition is copied whole and then renamed, so "CITY=TOWN" keeps TOWN's type and
    // size.
    def->Assign(*Table.FieldDefs().GetItem(source));
    def->SetFieldName(name);
  } else if (!AddFieldDefinition(definition, Defs, "restructure", Err)) {
    return false;
  }
  // The definition just added is the last one. A negative source means that no old field supplies
  // values.
  Defs.GetItem(Defs.Count() - 1)->SetCopyFrom(source);
  return true;
}

}  // namespace

int RunRestructureCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  std::vector<std::string> args = Arguments;
  const std::vector<std::string> ndx = TakeNdxOptions(args);
  if (args.size() < 2) {
    Err << "Usage: dbftool restructure TABLE FIELD... [--ndx NDXFILE]...\n";
    return 2;
  }
  std::unique_ptr<TDbfFile> table = OpenTableForRebuild(args[0], ndx);
  TDbfFieldDefs defs;
  defs.SetDbfVersion(table->DbfVersion());
  for (std::size_t i = 1; i < args.size(); ++i)
    if (!AddNewField(*table, args[i], defs, Err)) return 2;
  const TRestructureResult result = RestructureTable(*table, &defs, false, TerminalProgress("restructuring"));
  table->Close();
  Out << "restructured " << args[0] << ": " << result.RecordCount << " records; the old table is "
      << result.BackupFileName << '\n';
  // Values lost in the conversion are reported as warnings; the status stays 0, since the rebuild
  // itself was completed.
  if (result.NumbersNotFitting > 0)
    Err << "dbftool restructure: " << result.NumbersNotFitting << " numbers did not fit their new field and were left empty\n";
  if (result.DamagedMemos > 0)
    Err << "dbftool restructure: " << result.DamagedMemos << " memos were damaged and kept as far as they could be read\n";
  return 0;
}
