#pragma once

// Messages of opening the customer table. %1, %2 ... are filled in with QString::arg.

// %1 the table file, %2 what is wrong with it (the program's words for the database's error).
inline constexpr const char* kTableDamaged =
    "Die Kundentabelle \"%1\" ist beschädigt und kann nicht geöffnet werden.\n\n%2\n\n"
    "Die Datei wurde nicht verändert. Das Programm arbeitet ohne Tabelle weiter. Bevor Sie eine Sicherung "
    "wiederherstellen (zum Beispiel \"customers0.dbf\" der letzten Feldänderung), kopieren Sie die beschädigte "
    "Datei an einen anderen Ort: Sie kann neuere Daten enthalten als die Sicherung.";
// %1 the table file.
inline constexpr const char* kTableReadOnly =
    "Die Kundentabelle \"%1\" ist schreibgeschützt: Dieses Programm darf sie nicht ändern (fehlende "
    "Schreibrechte für die Datei oder ihren Ordner). Die Tabelle ist unversehrt.\n\n"
    "Sie wird nur zum Lesen geöffnet: Blättern, Suchen, Sortieren, Drucken und Exportieren sind möglich, "
    "Ändern nicht.";
// %1 the table file.
inline constexpr const char* kTableInUseReadOnly =
    "Die Kundentabelle \"%1\" wird gerade von einem anderen Programm benutzt, das keine Änderungen von "
    "außen zulässt. Die Tabelle ist unversehrt.\n\n"
    "Sie wird nur zum Lesen geöffnet: Blättern, Suchen, Sortieren, Drucken und Exportieren sind möglich, "
    "Ändern nicht. Um wieder ändern zu können, schließen Sie die Tabelle im anderen Programm und starten Sie "
    "dieses Programm neu.";
// %1 the table file, %2 the index file in quotes and parentheses (empty when unknown).
inline constexpr const char* kTableIndexNotMaintained =
    "Die Kundentabelle \"%1\" hat eine Indexdatei%2, die dieses Programm nicht aktuell halten kann (sie stammt "
    "von einem anderen Programm, etwa mit einer Sortierung, die es nicht berechnen kann). Die Tabelle ist "
    "unversehrt.\n\n"
    "Sie wird nur zum Lesen geöffnet: Blättern, Suchen, Sortieren, Drucken und Exportieren sind möglich, "
    "Ändern nicht.";
// %1 the table file.
inline constexpr const char* kTableInUse =
    "Die Kundentabelle \"%1\" wird gerade von einem anderen Programm allein benutzt und kann nicht geöffnet "
    "werden. Die Tabelle ist unversehrt.\n\n"
    "Bitte schließen Sie die Tabelle im anderen Programm und starten Sie dieses Programm neu.";
// %1 the table file, %2 the reason.
inline constexpr const char* kTableUnreadable =
    "Die Kundentabelle \"%1\" kann nicht gelesen werden.\n\n%2\n\nDie Datei wurde nicht verändert. "
    "Das Programm arbeitet ohne Tabelle weiter.";
// Shown in the window title while the table is open for reading only.
inline constexpr const char* kReadOnlyTitle = " \u2013 nur lesen";
// %1 the table file, %2 records the header claims, %3 records found whole, %4 how many are
// missing ("1 Datensatz fehlt", "3 Datensätze fehlen"), %5 the copy of the file as it was.
inline constexpr const char* kTableRepaired =
    "Die Kundentabelle \"%1\" war beschädigt: Laut Dateikopf enthält sie %2; vollständig vorhanden: "
    "%3. Die Tabelle wurde auf die vollständigen Datensätze berichtigt; %4.\n\n"
    "Eine Kopie der Datei im vorherigen Zustand liegt in \"%5\".";
// The same when the table is open for reading only and could not be corrected.
inline constexpr const char* kTableCutReadOnly =
    "Die Kundentabelle \"%1\" ist beschädigt: Laut Dateikopf enthält sie %2; vollständig vorhanden: "
    "%3; %4. Angezeigt werden die vollständigen Datensätze.\n\n"
    "Eine Kopie der Datei im jetzigen Zustand liegt in \"%5\".";
// %1 the memo file, %2 the note column.
inline constexpr const char* kMemoFileMissing =
    "Die Notizdatei \"%1\" fehlt. Die Notizen (Spalte %2) werden leer angezeigt und können nicht "
    "geändert werden, bis die Datei wiederhergestellt ist.";

// %1 the stored order's menu item, %2 the column it needs.
inline constexpr const char* kSortOrderDropped =
    "Die gespeicherte Sortierung \"%1\" ist nicht mehr möglich: Das Feld \"%2\" gibt es in der Tabelle nicht "
    "mehr (es wurde umbenannt oder gelöscht). Die Tabelle wird unsortiert angezeigt.";

// A table open for reading only is sorted through an index outside its folder.
inline constexpr const char* kNoScratchOrder =
    "Die Tabelle ist nur zum Lesen geöffnet, und für die Sortierung konnte kein vorübergehender Ordner "
    "angelegt werden. Die Tabelle bleibt in ihrer bisherigen Reihenfolge.";

// %1 the production index file the table's header names.
inline constexpr const char* kIndexFileMissing =
    "Die Indexdatei \"%1\" der Kundentabelle fehlt. Die Daten der Tabelle sind vollständig; die Sortierungen "
    "werden neu angelegt, sobald sie gewählt werden.";
