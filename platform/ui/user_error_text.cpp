/*
 * Words an exception as a German sentence for the user. UserErrorText looks at the error's dynamic
 * type: database errors go to DatabaseText and system errors to SystemText, which choose a
 * sentence by the error's kind and fill in the field or file it concerns. Errors without a
 * sentence of their own get a general one, mostly followed by the raw message from ErrorText.
 * ErrorText only decodes and never calls back into this code, so the two cannot loop.
 */
#include "platform/ui/user_error_text.h"

#include <QFile>

#include <new>
#include <string>
#include <vector>

#include "platform/db/database_error.h"
#include "platform/os/os_error.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/dialogs.h"

namespace {

QString Quoted(const QString& text) { return QStringLiteral("\u201E%1\u201C").arg(text); }

// File names go through Qt's file name decoding, not through the ANSI conversion used for field
// names and values.
QString FileArg(const std::string& name) { return Quoted(QFile::decodeName(QByteArray::fromStdString(name))); }

// What an argument means depends on the kind: errors about a value carry the value at 0 and the
// field at 1, errors about a field alone carry it at 0. Code that raises a kind must fill its
// arguments in the order read here. Too few arguments leave empty quotes in the sentence but do
// not fail.
QString DatabaseText(const EDatabaseError& error) {
  const std::vector<std::string>& args = error.Args();
  // Field names and values are ANSI text; a missing argument reads as empty.
  auto arg = [&args](std::size_t i) { return i < args.size() ? AnsiToQString(args[i]) : QString(); };
  auto field = [&](std::size_t i) { return Quoted(arg(i)); };
  auto file = [&args](std::size_t i) { return FileArg(i < args.size() ? args[i] : std::string()); };
  // There is no default case, so a kind without a sentence reaches the general text after the
  // switch.
  switch (error.Kind()) {
    // Such a message was written for the user where it was raised, as SetLocaleDateText and
    // SetLocaleNumberText do, so it gets no lead-in.
    case TDbErrorKind::UserText: return ErrorText(error);
    case TDbErrorKind::DataSetClosed:
      return QStringLiteral("Es ist keine Tabelle geöffnet; dafür wird eine geöffnete Tabelle gebraucht.");
    case TDbErrorKind::DataSetReadOnly:
      return QStringLiteral("Die Tabelle ist nur zum Lesen geöffnet; sie kann nicht geändert werden.");
    case TDbErrorKind::NotEditing: return QStringLiteral("Der Datensatz wird gerade nicht bearbeitet.");
    case TDbErrorKind::DataSetEmpty: return QStringLiteral("Die Tabelle enthält keinen Datensatz.");
    case TDbErrorKind::RecordNotFound:
      return QStringLiteral("Der Datensatz wurde nicht gefunden; vielleicht hat ein anderes Programm ihn gelöscht.");
    case TDbErrorKind::FieldNotFound: return QStringLiteral("Das Feld %1 gibt es in der Tabelle nicht.").arg(field(0));
    case TDbErrorKind::FieldReadOnly: return QStringLiteral("Das Feld %1 kann nicht geändert werden.").arg(field(0));
    case TDbErrorKind::FieldRequired: return QStringLiteral("Das Feld %1 muss einen Wert haben.").arg(field(0));
    case TDbErrorKind::DuplicateFieldName:
      return QStringLiteral("Der Feldname %1 kommt mehrmals vor.").arg(field(0));
    case TDbErrorKind::FieldTypeMismatch:
      return QStringLiteral("Das Feld %1 hat nicht die erwartete Art.").arg(field(0));
    case TDbErrorKind::NotABoolean:
      // Both texts go into one arg call, which replaces the places in a single pass. With chained
      // calls, a typed value such as "5%2" would have its own "%2" replaced by the field name.
      return QStringLiteral("%1 ist kein Ja/Nein-Wert für das Feld %2.").arg(Quoted(arg(0)), field(1));
    case TDbErrorKind::NotAnInteger:
      return QStringLiteral("%1 ist keine ganze Zahl für das Feld %2.").arg(Quoted(arg(0)), field(1));
    case TDbErrorKind::NotAFloat:
      return QStringLiteral("%1 ist keine Zahl für das Feld %2.").arg(Quoted(arg(0)), field(1));
    case TDbErrorKind::NotADate:
    case TDbErrorKind::NotADateTime:
      return QStringLiteral("%1 ist kein Datum für das Feld %2. Bitte geben Sie ein Datum wie 15.03.2024 ein.")
          .arg(Quoted(arg(0)), field(1));
    case TDbErrorKind::FieldOutOfRange:
      return QStringLiteral("Der Wert %1 ist zu groß oder zu klein für das Feld %2.").arg(arg(0), field(1));
    case TDbErrorKind::RecordLocked:
      return QStringLiteral(
          "Der Datensatz wird gerade von einem anderen Programm bearbeitet und ist gesperrt; die Änderung wurde "
          "nicht übernommen. Bitte versuchen Sie es gleich noch einmal.");
    case TDbErrorKind::NumberTooLarge:
      // The arguments are field, total digits and decimals: "BETRAG", "8" and "2" read as 8
      // Stellen, davon 2 nach dem Komma.
      return QStringLiteral("Die Zahl passt nicht in das Feld %1 (%2 Stellen, davon %3 nach dem Komma).")
          .arg(field(0), arg(1), arg(2));
    case TDbErrorKind::InvalidTable:
      return QStringLiteral("Die Datei %1 ist beschädigt oder keine dBase-Tabelle.").arg(file(0));
    case TDbErrorKind::FileNotFound: return QStringLiteral("Die Datei %1 wurde nicht gefunden.").arg(file(0));
    case TDbErrorKind::ExclusiveRequired:
      return QStringLiteral(
          "Das geht nur, solange kein anderes Programm die Tabelle geöffnet hat. Bitte schließen Sie die Tabelle "
          "dort und versuchen Sie es noch einmal.");
    case TDbErrorKind::WriteFailed:
      return QStringLiteral(
          "Beim Schreiben der Tabelle ist ein Fehler aufgetreten; vielleicht ist der Datenträger voll. Die "
          "Änderung wurde nicht gespeichert.");
    case TDbErrorKind::IndexUnknownField:
      return QStringLiteral("Diese Sortierung braucht das Feld %1, das es in der Tabelle nicht mehr gibt.").arg(field(0));
    case TDbErrorKind::MemoFileMissing:
      return QStringLiteral("Die Notizdatei fehlt; die Notiz kann nicht gespeichert werden.");
    case TDbErrorKind::IndexNotMaintained:
      // The index file is named only when the error carries one; without this case the sentence
      // would show an empty pair of quotes.
      if (args.empty()) {
        return QStringLiteral(
            "Eine Indexdatei der Tabelle kann dieses Programm nicht aktuell halten (sie stammt von einem anderen "
            "Programm). Die Tabelle kann gelesen, aber nicht geändert werden.");
      }
      return QStringLiteral(
                 "Die Indexdatei %1 kann dieses Programm nicht aktuell halten (sie stammt von einem anderen "
                 "Programm). Die Tabelle kann gelesen, aber nicht geändert werden.")
          .arg(file(0));
    case TDbErrorKind::Unspecified: break;
  }
  // The raw message may be English, so it stands apart below a German lead-in.
  return QStringLiteral("Die Datenbank meldet einen Fehler:\n\n%1").arg(ErrorText(error));
}

QString SystemText(const os::EOSError& error) {
  const QString file = FileArg(error.FileName());
  switch (error.Kind()) {
    case os::oeNotFound: return QStringLiteral("Die Datei %1 wurde nicht gefunden.").arg(file);
    // A file opened elsewhere and a locked part of it mean the same to the user: another program
    // is using it.
    case os::oeSharingViolation:
    case os::oeLockViolation:
      return QStringLiteral("Die Datei %1 wird gerade von einem anderen Programm benutzt.").arg(file);
    case os::oeAccessDenied:
      return QStringLiteral("Auf die Datei %1 darf dieses Programm nicht zugreifen (fehlende Rechte oder schreibgeschützt).")
          .arg(file);
    case os::oeAlreadyExists: return QStringLiteral("Die Datei %1 gibt es schon.").arg(file);
    case os::oeNone:
    // These kinds say nothing the user could act on, so the system's error number is given
    // instead.
    case os::oeOther: break;
  }
  return QStringLiteral("Beim Zugriff auf die Datei %1 ist ein Fehler des Systems aufgetreten (Fehler %2).")
      .arg(file)
      .arg(error.SystemCode());
}

}  // namespace

// The casts need the error as it was thrown, so pass the caught reference: a copy made as
// std::exception would lose its type and end in the general sentence. The pointer form of the cast
// gives null for another type instead of throwing.
QString UserErrorText(const std::exception& error) {
  if (const auto* database = dynamic_cast<const EDatabaseError*>(&error)) return DatabaseText(*database);
  if (const auto* system = dynamic_cast<const os::EOSError*>(&error)) return SystemText(*system);
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
    return QStringLiteral("Für diesen Vorgang reicht der Arbeitsspeicher nicht.");
  return QStringLiteral("Ein unerwarteter Fehler ist aufgetreten:\n\n%1").arg(ErrorText(error));
}
