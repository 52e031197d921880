#pragma once

// Messages of opening the customer table. %1, %2 ... are filled in with QString::arg.

// %1 the table file, %2 the database's own message.
inline constexpr const char* kTableCannotOpen =
    "Die Kundentabelle \"%1\" kann nicht geöffnet werden. Sie ist beschädigt, leer oder wird von "
    "einem anderen Programm gesperrt.\n\n"
    "Die Datei wurde nicht verändert. Das Programm arbeitet ohne Tabelle weiter; bitte stellen Sie "
    "eine Sicherung wieder her (zum Beispiel \"customers0.dbf\" der letzten Feldänderung).\n\n"
    "Meldung der Datenbank: %2";
// %1 the table file, %2 records the header claims, %3 records found whole, %4 the records lost,
// %5 the copy of the file as it was.
inline constexpr const char* kTableRepaired =
    "Die Kundentabelle \"%1\" war beschädigt: Laut Dateikopf enthält sie %2 Datensätze, vollständig "
    "vorhanden sind nur %3. Die Tabelle wurde auf %3 Datensätze berichtigt; %4 Datensätze fehlen.\n\n"
    "Eine Kopie der Datei im vorherigen Zustand liegt in \"%5\".";
// %1 the memo file, %2 the note column.
inline constexpr const char* kMemoFileMissing =
    "Die Notizdatei \"%1\" fehlt. Die Notizen (Spalte %2) werden leer angezeigt und können nicht "
    "geändert werden, bis die Datei wiederhergestellt ist.";
