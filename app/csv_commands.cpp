/*
 * Carries out the import and export of the customer table as CSV, from the file dialog to the
 * closing message. An import passes the chosen file through a TCsvFileReader, which must accept it
 * before the table is backed up and changed; the outcome is gathered in a TCsvImportResult and put
 * into words by CsvImportSummary. An export sends lines to a QSaveFile that takes the target's
 * place only on commit. Both show progress and end early when EProgressCancelled arrives.
 */
#include "app/csv_commands.h"

#include <QFile>
#include <QFileDialog>
#include <QSaveFile>

#include "app/csv_file_reader.h"
#include "app/csv_transfer.h"
#include "app/german_counts.h"
#include "app/progress_steps.h"
#include "engine/dataset/dbf_dataset.h"
#include "platform/ui/user_error_text.h"
#include "platform/db/dataset.h"
#include "platform/ui/dialogs.h"

namespace {

// Pads with zeros but never cuts: with four digits, 0xE9 gives "00E9" and 0x1F600 gives "1F600".
QString Hex(std::uint32_t value, int digits) {
  return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// Explains one refused line. A captured exception takes precedence; otherwise the reader's finding
// is described, and any kind but lpUndefinedByte is worded as a character that cannot be stored.
QString RefusalReason(const TCsvRefusedLine& refused) {
  if (refused.Error) {
    try {
      // An exception_ptr cannot be read directly, so it is thrown again to reach the error as a
      // std::exception.
      std::rethrow_exception(refused.Error);
    } catch (const std::exception& error) {
      return UserErrorText(error);
    }
  }
  const TCsvLineProblem& problem = refused.Problem;
  if (problem.Kind == TCsvLineProblem::lpUndefinedByte) {
    return QStringLiteral("Das Byte 0x%1 ist kein Zeichen der Codepage %2.").arg(Hex(problem.Byte, 2)).arg(problem.CodePage);
  }
  const char32_t character = problem.Character;
  // U+FFFD is the replacement character and has no useful glyph to show, so the quotes stay empty
  // and only the number is given. The length of 1 is needed because the single character has no
  // terminator.
  const QString shown = character == 0xFFFD ? QString() : QString::fromUcs4(&character, 1);
  return QStringLiteral("Das Zeichen \u201E%1\u201C (U+%2) kann in der Tabelle nicht gespeichert werden (Codepage %3).")
      .arg(shown)
      .arg(Hex(character, 4))
      .arg(problem.CodePage);
}

// The file the user chose in a CSV file dialog, or an empty text when cancelled.
QString ChooseCsvFile(TDialogs& dialogs, QWidget* parent, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilter(QString::fromUtf8(kCsvFilter));
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  if (dialogs.ExecDialog(dialog) != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

}  // namespace

void TCsvCommands::ImportierenausCSVDatei1Click() {
  const QString fileName = ChooseCsvFile(FWindow.Dialogs, FWindow.Window, QFileDialog::AcceptOpen);
  if (fileName.isEmpty()) return;
  TCsvFileReader reader;
  const auto* table = dynamic_cast<const TDbfDataSet*>(&FWindow.Dbf1);
  // A table that is no TDbfDataSet gives 0, which makes the reader check against the ANSI code
  // page alone.
  const auto tableCodePage = static_cast<std::uint32_t>(table != nullptr ? table->CodePage() : 0);
  if (!reader.Open(QFile::encodeName(fileName).toStdString(), tableCodePage)) {
    FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption, QString::fromUtf8(kCannotOpenCsv));
    return;
  }
  if (!reader.IsText()) {
    FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption,
                              QString::fromUtf8(kCsvNotText).arg(fileName).arg(reader.NonTextLine()));
    return;
  }
  // Asked only after the file has proved readable, so a wrong file causes no backup. An unset
  // BackUpTable is skipped; one that returns false ends the import before any record is added.
  if (FWindow.BackUpTable && !FWindow.BackUpTable()) return;
  // Declared outside the block so that the counts reached before a stop are still there for the
  // summary.
  TCsvImportResult result;
  bool cancelled = false;
  {
    // Stopping keeps the lines imported so far, each a whole record.
    TProgressSteps progress(FWindow.Window, QStringLiteral("Die CSV Datei wird eingelesen..."),
                            static_cast<std::int64_t>(reader.Size()), true);
    try {
      ImportCsvRecords(FWindow.Dbf1, reader, result,
                       [&progress](std::uint64_t position) { progress.SetDone(static_cast<std::int64_t>(position)); });
    } catch (const EProgressCancelled&) {
      cancelled = true;
    }
  }
  // Told once the progress window is gone.
  FWindow.Dialogs.MessageBox(FWindow.Window, result.RefusedCount > 0 ? QMessageBox::Warning : QMessageBox::Information,
                             FWindow.Dialogs.DefaultCaption, CsvImportSummary(result, cancelled), QMessageBox::Ok,
                             QMessageBox::Ok);
}

void TCsvCommands::ExportierenalsCSV1Click() {
  const QString fileName = ChooseCsvFile(FWindow.Dialogs, FWindow.Window, QFileDialog::AcceptSave);
  if (fileName.isEmpty()) return;
  // The chosen file is replaced only once the whole export is written.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption, QString::fromUtf8(kCannotWriteCsv));
    return;
  }
  try {
    // Stopping leaves the chosen file as it was.
    TProgressSteps progress(FWindow.Window, QStringLiteral("Die CSV Datei wird geschrieben..."),
                            FWindow.Dbf1.RecordCount(), true);
    ExportCsvRecords(
        FWindow.Dbf1,
        [&file](std::string_view line) {
          file.write(line.data(), static_cast<qint64>(line.size()));
          file.write("\r\n", 2);
        },
        [&progress] { progress.Step(); });
  } catch (const EProgressCancelled&) {
    // Discards the temporary file. No message follows, since the user asked to stop.
    file.cancelWriting();
    return;
  }
  // QSaveFile remembers a failed write and then refuses to commit, so this one check also covers
  // the writes above.
  if (!file.commit()) FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption, QString::fromUtf8(kCannotWriteCsv));
}

QString CsvImportSummary(const TCsvImportResult& result, bool cancelled) {
  QString text = cancelled ? QStringLiteral("Der Import wurde abgebrochen. ") : QString();
  text += RecordsText(result.Added) + QStringLiteral(" importiert");
  if (result.RefusedCount == 0) return text + QLatin1Char('.');
  text += QStringLiteral(", ") + LinesText(result.RefusedCount) + QStringLiteral(" abgewiesen:");
  // Both values go into a single arg call, so a "%1" inside the reason is not taken for a
  // placeholder.
  for (const TCsvRefusedLine& refused : result.Refused)
    text += QStringLiteral("\nZeile %1: %2").arg(GroupedNumber(refused.Line), RefusalReason(refused));
  // The list may hold fewer refusals than were counted: 25 counted and 20 kept end in "... und 5
  // weitere."
  const std::int64_t more = result.RefusedCount - static_cast<std::int64_t>(result.Refused.size());
  if (more > 0) text += QStringLiteral("\n... und %1 weitere.").arg(GroupedNumber(more));
  return text;
}
