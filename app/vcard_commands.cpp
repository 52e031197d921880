/*
 * Carries customers between the window's table and vCard files, with TContact as the form in
 * between: Unicode text with "\n" breaks on one side, ANSI columns on the other. Export turns one
 * record or all shown ones into cards and puts the file in place with a single commit. Import
 * reads and parses the whole file before it touches the table, lets the table be backed up, and
 * then appends card by card, so that a refused card does not stop the rest. The counts gathered on
 * the way make up the closing message.
 */
#include "app/vcard_commands.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSaveFile>

#include <optional>
#include <string>
#include <utility>

#include "app/controls_disabled.h"
#include "app/current_record_kept.h"
#include "app/german_counts.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "engine/dataset/dbf_dataset.h"
#include "platform/os/code_pages.h"
#include "platform/os/user_locale.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/user_error_text.h"

namespace {

constexpr const char* kVCardFilter = "vCard Dateien (*.vcf)";
// A file of cards larger than this is no address book export.
constexpr qint64 kMaxVCardFile = 64LL << 20;

// An empty answer means that no file was chosen, and the commands then end without a message.
QString ChooseVCardFile(TDialogs& dialogs, QWidget* parent, QFileDialog::AcceptMode mode, const QString& suggested) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilter(QString::fromUtf8(kVCardFilter));
  dialog.setDefaultSuffix(QStringLiteral("vcf"));
  if (!suggested.isEmpty()) dialog.selectFile(suggested);
  if (dialogs.ExecDialog(dialog) != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

// The first character of `text` that the program's ANSI code page or the table's lacks, with the
// code page; none when both hold every character.
std::optional<std::pair<char32_t, std::uint32_t>> Unstorable(const QString& text, std::uint32_t tableCodePage) {
  const QByteArray utf8 = text.toUtf8();
  const std::string_view bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  for (const std::uint32_t codePage : {os::AnsiCodePage(), tableCodePage}) {
    // ImportContacts passes 0 when it knows no code page for the table; then the program's own
    // code page decides alone.
    if (codePage == 0) continue;
    if (const std::optional<char32_t> lacking = os::FirstUnmappableCharacter(codePage, bytes))
      return std::make_pair(*lacking, codePage);
  }
  return std::nullopt;
}

// Names a card in refusal messages and in the suggested file name. It is empty when the contact
// has neither a personal name nor a company.
QString CardName(const TContact& contact) {
  const QString name = (contact[ccVorname] + QLatin1Char(' ') + contact[ccName]).trimmed();
  return name.isEmpty() ? contact[ccFirma] : name;
}

}  // namespace

TContact ContactOfRecord(const TDataSet& table) {
  TContact contact;
  for (int column = 0; column < ccCount; ++column) {
    const TField* field = table.FindField(kContactColumnNames[column]);
    // A table without this column leaves the value empty, and WriteVCard then omits the optional
    // lines.
    if (field == nullptr) continue;
    QString text = AnsiToQString(field->AsString());
    // Text columns keep blanks at their end; the note keeps what was typed.
    if (field->DataType() == ftString) {
      while (!text.isEmpty() && text.back() == QLatin1Char(' ')) text.chop(1);
    }
    // Contacts use "\n" alone; ImportContacts turns it back into CR LF for memo fields.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    contact[static_cast<std::size_t>(column)] = text;
  }
  return contact;
}

TVCardImportResult ImportContacts(TDataSet& table, const std::vector<TContact>& contacts) {
  TVCardImportResult result;
  // The code page is known for a TDbfDataSet alone; with another kind of table the check against
  // it is left out.
  const auto* dbf = dynamic_cast<const TDbfDataSet*>(&table);
  const auto tableCodePage = static_cast<std::uint32_t>(dbf != nullptr ? dbf->CodePage() : 0);
  TControlsDisabled quiet(table);
  for (const TContact& contact : contacts) {
    // Every value is checked before the record is made: a card goes in whole or not at all.
    std::vector<std::pair<TField*, std::string>> values;
    QString refusal;
    for (int column = 0; column < ccCount && refusal.isEmpty(); ++column) {
      QString text = contact[static_cast<std::size_t>(column)];
      // Empty values are not written, so their fields stay as Append left them.
      if (text.isEmpty()) continue;
      TField* field = table.FindField(kContactColumnNames[column]);
      if (field == nullptr) continue;
      // The note editor keeps line breaks as CR LF.
      if (field->DataType() == ftMemo) text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
      if (const auto lacking = Unstorable(text, tableCodePage)) {
        // The character may lie above U+FFFF and need two UTF-16 units, which fromUcs4 takes care
        // of.
        const char32_t character = lacking->first;
        refusal = QStringLiteral("das Zeichen \u201E%1\u201C in %2 fehlt in der Code Page %3")
                      .arg(QString::fromUcs4(&character, 1), QString::fromLatin1(kContactColumnNames[column]))
                      .arg(lacking->second);
        break;
      }
      std::string ansi = QStringToAnsi(text);
      // The limit is applied after the conversion because it is compared with ANSI bytes. With a
      // size of 30, a text of 34 bytes loses its last 4. Cut counts values, not cards: two
      // overlong values in one card add two.
      if (field->DataType() == ftString && field->Size() > 0 && ansi.size() > static_cast<std::size_t>(field->Size())) {
        ansi.resize(static_cast<std::size_t>(field->Size()));
        ++result.Cut;
      }
      values.emplace_back(field, std::move(ansi));
    }
    if (!refusal.isEmpty()) {
      result.Refused.push_back(CardName(contact) + QStringLiteral(": ") + refusal);
      continue;
    }
    // From here on a failure costs this one card. An exception from Append itself is outside the
    // try and ends the whole import.
    table.Append();
    try {
      for (auto& [field, value] : values) field->SetAsString(value);
      table.Post();
    } catch (const std::exception& error) {
      // The half-filled record is given up before the next card is appended; the cards posted
      // earlier stay in the table.
      table.Cancel();
      result.Refused.push_back(CardName(contact) + QStringLiteral(": ") + UserErrorText(error));
      continue;
    }
    ++result.Imported;
  }
  return result;
}

// ImportContacts leaves Unreadable alone, so the caller must set it before asking for this text.
QString VCardImportSummary(const TVCardImportResult& result) {
  QString text = result.Imported == 1 ? QStringLiteral("1 Kontakt importiert")
                                      : QStringLiteral("%1 Kontakte importiert").arg(GroupedNumber(result.Imported));
  if (!result.Refused.empty()) {
    text += QStringLiteral(", %1 abgewiesen:").arg(GroupedNumber(static_cast<std::int64_t>(result.Refused.size())));
    // At most ten reasons are listed to keep the message box readable: 12 refusals give the count
    // 12, ten lines and an ellipsis.
    for (std::size_t i = 0; i < result.Refused.size() && i < 10; ++i) text += QStringLiteral("\n") + result.Refused[i];
    if (result.Refused.size() > 10) text += QStringLiteral("\n…");
  } else {
    // The full stop ends the sentence when no list of refusals follows.
    text += QLatin1Char('.');
  }
  if (result.Cut > 0) {
    text += result.Cut == 1 ? QStringLiteral("\n1 Wert war länger als seine Spalte und wurde gekürzt.")
                            : QStringLiteral("\n%1 Werte waren länger als ihre Spalte und wurden gekürzt.")
                                  .arg(GroupedNumber(result.Cut));
  }
  if (result.Unreadable > 0) {
    text += QStringLiteral("\n%1 unvollständige Karte(n) ohne END:VCARD wurden übergangen.")
                .arg(GroupedNumber(static_cast<std::int64_t>(result.Unreadable)));
  }
  return text;
}

void TVCardCommands::WriteCards(const QString& fileName, bool allShown) {
  TDataSet& table = FWindow.Dbf1;
  // QSaveFile writes to a temporary file and replaces the target on commit, so an export that
  // fails leaves an existing file as it was.
  QSaveFile file(fileName);
  const QString failure = QStringLiteral("Die vCard Datei \"%1\" konnte nicht geschrieben werden.").arg(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption, failure);
    return;
  }
  if (allShown) {
    // The records the grid shows, in its order; the current one stays current.
    TCurrentRecordKept current(table);
    TControlsDisabled quiet(table);
    for (table.First(); !table.Eof(); table.Next()) file.write(WriteVCard(ContactOfRecord(table)));
  } else {
    file.write(WriteVCard(ContactOfRecord(table)));
  }
  // The results of the single writes need no test: QSaveFile remembers a write error, and commit
  // then fails.
  if (!file.commit()) FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption, failure);
}

void TVCardCommands::KundealsvCard1Click() {
  TDataSet& table = FWindow.Dbf1;
  table.CheckBrowseMode();
  if (table.IsEmpty()) return;
  QString suggested = CardName(ContactOfRecord(table));
  // These characters are not allowed in Windows file names, and a slash would be read as a folder:
  // "Nord/Süd" is suggested as "Nord_Süd.vcf".
  suggested.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
  const QString fileName = ChooseVCardFile(FWindow.Dialogs, FWindow.Window, QFileDialog::AcceptSave,
                                           suggested.isEmpty() ? QString() : suggested + QStringLiteral(".vcf"));
  if (!fileName.isEmpty()) WriteCards(fileName, false);
}

void TVCardCommands::AlleanzeigtenalsvCard1Click() {
  FWindow.Dbf1.CheckBrowseMode();
  const QString fileName = ChooseVCardFile(FWindow.Dialogs, FWindow.Window, QFileDialog::AcceptSave, {});
  if (!fileName.isEmpty()) WriteCards(fileName, true);
}

void TVCardCommands::ImportierenausvCard1Click() {
  TDataSet& table = FWindow.Dbf1;
  table.CheckBrowseMode();
  const QString fileName = ChooseVCardFile(FWindow.Dialogs, FWindow.Window, QFileDialog::AcceptOpen, {});
  if (fileName.isEmpty()) return;
  QFile file(fileName);
  // The size is tested before readAll takes the whole file into memory; exactly 64 MiB still
  // passes.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxVCardFile) {
    FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption,
                              QStringLiteral("Die vCard Datei \"%1\" konnte nicht gelesen werden.").arg(fileName));
    return;
  }
  std::size_t unreadable = 0;
  const std::vector<TContact> contacts = ReadVCards(file.readAll(), &unreadable);
  // A file holding nothing but unfinished cards ends here as well, with the table untouched.
  if (contacts.empty()) {
    FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption,
                              QStringLiteral("Die Datei \"%1\" enthält keine vCard.").arg(fileName));
    return;
  }
  // The backup comes after the file has proved to hold cards and before the first record is
  // appended. Its answer false stops the import; when no such function is set, the import goes
  // ahead without one.
  if (FWindow.BackUpTable && !FWindow.BackUpTable()) return;
  TVCardImportResult result = ImportContacts(table, contacts);
  result.Unreadable = unreadable;
  // Refused cards alone turn the message into a warning; cut values and unfinished cards are just
  // mentioned in its text.
  FWindow.Dialogs.MessageBox(FWindow.Window, result.Refused.empty() ? QMessageBox::Information : QMessageBox::Warning,
                             FWindow.Dialogs.DefaultCaption, VCardImportSummary(result), QMessageBox::Ok, QMessageBox::Ok);
}
