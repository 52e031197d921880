// The menu items whose work lives in the column changes, the CSV transfer and printing.
#include <QAction>

#include "app/csv_commands.h"
#include "app/main_window.h"
#include "app/print_commands.h"
#include "app/structure_editor.h"

// These handlers use their command object without testing it, so CsvCommands, PrintCommands and
// StructureEditor must be created before a menu item can trigger.
void TMainForm::ExportierenalsCSV1Click() { CsvCommands->ExportierenalsCSV1Click(); }
void TMainForm::ImportierenausCSVDatei1Click() { CsvCommands->ImportierenausCSVDatei1Click(); }
void TMainForm::Druckereinrichten1Click() { PrintCommands->Druckereinrichten1Click(); }
void TMainForm::Datensatzdrucken1Click() { PrintCommands->Datensatzdrucken1Click(); }
void TMainForm::AlleDatenstzedrucken1Click() { PrintCommands->AlleDatenstzedrucken1Click(); }
// The column changes share one StructureEditor object, so state it keeps carries over from one
// item to the next.
void TMainForm::Feldhinzufgen1Click() { StructureEditor->Feldhinzufgen1Click(); }
void TMainForm::LetztesFeldlschen1Click() { StructureEditor->LetztesFeldlschen1Click(); }
void TMainForm::Feldlngenbearbeiten1Click() { StructureEditor->Feldlngenbearbeiten1Click(); }
void TMainForm::Felderumsortieren1Click() { StructureEditor->Felderumsortieren1Click(); }
void TMainForm::Felderumbennen1Click() { StructureEditor->Felderumbennen1Click(); }
// Counting goes to PrintCommands, not to the structure editor, because the counts are shown as a
// text page in the same form as the record printout.
void TMainForm::AnzahlderEintrgeindeneinzelnenSpaltenzhlen1Click() {
  PrintCommands->AnzahlderEintrgeindeneinzelnenSpaltenzhlen1Click();
}
void TMainForm::ber1Click() { PrintCommands->ber1Click(); }
