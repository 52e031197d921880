/*
 * Carries out the CSV import and export of the customer table. Both commands ask for a file, open
 * it and pass the table to the transfer functions, whose callbacks move a progress display. A stop
 * by the user comes back through the transfer as EProgressCancelled and is handled here.
 */
#include "app/csv_commands.h"

#include <QFile>
#include <QFileDialog>
#include <QSaveFile>

#include "app/csv_file_reader.h"
#include "app/csv_transfer.h"
#include "app/progress_steps.h"
#include "platform/db/dataset.h"
#include "platform/ui/dialogs.h"

namespace {

// The file the user chose in a CSV file dialog, or an empty text when cancelled.
QString ChooseCsvFile(TDialogs& dialogs, QWidget* parent, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(mode);
  // Importing needs a file that exists, while exporting may name a new one.
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setNameFilter(QString::fromUtf8(kCsvFilter));
  // A name typed without a suffix gets this one: "kunden" becomes "kunden.csv".
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  // The dialog runs through TDialogs, so an implementation without a screen can answer 0, which
  // counts as cancelled here.
  if (dialogs.ExecDialog(dialog) != QDialog::Accepted) return {};
  return dialog.selectedFiles().value(0);
}

}  // namespace

void TCsvCommands::ImportierenausCSVDatei1Click() {
  const QString fileName = ChooseCsvFile(FWindow.Dialogs, FWindow.Window, QFileDialog::AcceptOpen);
  if (fileName.isEmpty()) return;
  TCsvFileReader reader;
  if (!reader.Open(QFile::encodeName(fileName).toStdString())) {
    FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption, QString::fromUtf8(kCannotOpenCsv));
    return;
  }
  // Stopping keeps the lines imported so far, each a whole record.
  TProgressSteps progress(FWindow.Window, QStringLiteral("Die CSV Datei wird eingelesen..."),
                          static_cast<std::int64_t>(reader.Size()), true);
  // Only the stop is swallowed; any other exception leaves this method.
  try {
    ImportCsvRecords(FWindow.Dbf1, reader,
                     [&progress](std::uint64_t position) { progress.SetDone(static_cast<std::int64_t>(position)); });
  } catch (const EProgressCancelled&) {
  }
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
          // The lines arrive without an end, so CR LF is added here; NextLine takes both off again
          // on import.
          file.write(line.data(), static_cast<qint64>(line.size()));
          file.write("\r\n", 2);
        },
        [&progress] { progress.Step(); });
  } catch (const EProgressCancelled&) {
    // Drops what was written so far, so the temporary contents never take the place of the chosen
    // file.
    file.cancelWriting();
    return;
  }
  // commit() also fails when an earlier write failed, so this one check covers the writes above.
  // The progress display ended with the try block, before an error box can appear.
  if (!file.commit()) FWindow.Dialogs.ShowError(FWindow.Window, FWindow.Dialogs.DefaultCaption, QString::fromUtf8(kCannotWriteCsv));
}
