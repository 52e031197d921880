#pragma once

// Messages of the column changes ("Felder" menu). %1, %2 ... are filled in with QString::arg.

inline constexpr const char* kEmptyFieldName = "Der Name des Feldes darf nicht leer sein";
inline constexpr const char* kNoFieldToDelete = "Es sind keine zusätzlichen Felder zum Löschen vorhanden";
inline constexpr const char* kDeleteFieldCaption = "Feld löschen";
inline constexpr const char* kDeleteFieldQuestion =
    "Wollen Sie das letzte einfache Textfeld (nicht Memofeld) wirklich endgültig löschen?";

inline constexpr const char* kLengthsFixedHeader = "Feldname";
inline constexpr const char* kLengthsEditHeader = "Feldlänge";
inline constexpr const char* kRenameFixedHeader = "Feldname alt";
inline constexpr const char* kRenameEditHeader = "Feldname neu";

// The files of the table could not be swapped; the previous table was put back.
inline constexpr const char* kSwapFailedRestored =
    "Die Felder konnten nicht geändert werden: %1\n\n"
    "Die Tabelle ist unverändert geblieben.";
// The swap failed and could not be undone: where the files are now.
inline constexpr const char* kSwapFailedStuck =
    "Die Felder konnten nicht geändert werden: %1\n\n"
    "Der vorherige Zustand ließ sich nicht wiederherstellen. Die bisherige Tabelle liegt jetzt in "
    "\"%2\"%3, die neue Tabelle in \"%4\"%5. Die Tabelle wurde nicht wieder geöffnet; bitte stellen "
    "Sie die Dateien von Hand wieder her.";
// Appended to a table file name: its memo file.
inline constexpr const char* kWithMemoFile = " mit der Memodatei \"%1\"";
inline constexpr const char* kCannotDelete = "Die Datei \"%1\" konnte nicht gelöscht werden.";
inline constexpr const char* kCannotRename = "Die Datei \"%1\" konnte nicht in \"%2\" umbenannt werden.";
