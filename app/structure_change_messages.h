#pragma once

// Messages of the column changes ("Felder" menu). %1, %2 ... are filled in with QString::arg.

inline constexpr const char* kEmptyFieldName = "Der Name des Feldes darf nicht leer sein";
inline constexpr const char* kNoFieldToDelete = "Es sind keine zusätzlichen Felder zum Löschen vorhanden";
inline constexpr const char* kDeleteFieldCaption = "Feld löschen";
// %1: the column that goes.
inline constexpr const char* kDeleteFieldQuestion =
    "Wollen Sie das letzte einfache Textfeld (nicht Memofeld) \"%1\" wirklich endgültig löschen?";

inline constexpr const char* kLengthsFixedHeader = "Feldname";
inline constexpr const char* kLengthsEditHeader = "Feldlänge";
inline constexpr const char* kRenameFixedHeader = "Feldname alt";
inline constexpr const char* kRenameEditHeader = "Feldname neu";

// The files of the table could not be swapped; the previous table is in place.
inline constexpr const char* kSwapFailedRestored =
    "Die Felder konnten nicht geändert werden: %1\n\n"
    "Die Tabelle ist unverändert geblieben.";
// The new files went in place only in part; the next opening of the table finishes the switch.
inline constexpr const char* kSwapUnfinished =
    "Die Felder konnten nicht geändert werden: %1\n\n"
    "Die Tabelle wurde nicht wieder geöffnet. Die Änderung wird beim nächsten Öffnen der Tabelle "
    "zu Ende geführt.";
inline constexpr const char* kCannotDelete = "Die Datei \"%1\" konnte nicht gelöscht werden.";
inline constexpr const char* kCannotSwap = "Die neuen Dateien der Tabelle konnten nicht an ihren Platz gebracht werden.";

// Another program has the table open; its changes would be lost in the backup.
inline constexpr const char* kTableInUse =
    "Die Felder können nicht geändert werden, solange ein anderes Programm die Tabelle geöffnet hat.\n\n"
    "Die Tabelle ist unverändert geblieben.";

// The user stopped the copy; nothing was changed.
inline constexpr const char* kChangeCancelled = "Die Änderung wurde abgebrochen. Die Tabelle ist unverändert geblieben.";

// What the change did other than asked, one line per column, under a heading.
inline constexpr const char* kAdjustmentsCaption = "Felder geändert";
inline constexpr const char* kAdjustmentsHeading = "Die Felder wurden geändert. Nicht alles war so möglich wie angegeben:";
// %1 the name asked for, %2 the name the column got.
inline constexpr const char* kNameAdjusted =
    "Der Name \"%1\" ist so nicht möglich (höchstens 10 Zeichen); das Feld heißt jetzt \"%2\".";
// %1 the name asked for, %2 the column's name, which it keeps.
inline constexpr const char* kNameTaken =
    "Der Name \"%1\" wird schon von einem anderen Feld verwendet; das Feld \"%2\" behält seinen Namen.";
// %1 the length asked for, %2 the column, %3 the length it got.
inline constexpr const char* kLengthAdjusted =
    "Die Länge %1 ist für das Feld \"%2\" nicht möglich; das Feld hat jetzt die Länge %3.";
// %1 the text given, %2 the column, %3 the length it keeps.
inline constexpr const char* kLengthKept =
    "\"%1\" ist keine mögliche Länge für das Feld \"%2\"; es behält die Länge %3.";

// What a usable column name is, said after every refusal of one.
inline constexpr const char* kFieldNameRule =
    "Feldnamen bestehen aus Buchstaben (A bis Z, ohne Umlaute), Ziffern und dem Unterstrich, beginnen mit "
    "einem Buchstaben und haben höchstens 10 Zeichen, zum Beispiel \"E_MAIL\".";
// %1 the name given; the rule follows.
inline constexpr const char* kUnusableFieldName = "Der Feldname \"%1\" ist nicht möglich.";
// Several names refused at once: the rule follows, then one line each after this.
inline constexpr const char* kUnusableFieldNames = "Diese Feldnamen sind nicht möglich.";
inline constexpr const char* kCorrectThem = "Bitte korrigieren Sie sie:";

// Shortening columns would cut values: one line per column under the question.
inline constexpr const char* kCutCaption = "Feldlängen";
inline constexpr const char* kCutHeading = "Beim Kürzen der Felder werden Werte abgeschnitten:";
// %1 the column, %2 how many values ("1 Wert", "9 Werte"), %3 the new length.
inline constexpr const char* kCutLine = "%1: %2 länger als %3 Zeichen";
inline constexpr const char* kCutQuestion = "Wollen Sie die Feldlängen trotzdem ändern? Die abgeschnittenen Zeichen "
                                            "gehen verloren (die vorige Tabelle bleibt als \"customers0.dbf\" erhalten).";
