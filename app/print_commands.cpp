/*
 * Runs the printing and counting commands on the customer table, with one printer and one preview
 * form shared between them. Record text is built elsewhere and either goes to the preview form or,
 * for the whole table, straight into a single print job. The two table walks run under a
 * cancellable progress dialog, whose exception ends them early.
 */
#include "app/print_commands.h"

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QPrinter>
#include <QTextDocument>
#include <QTextEdit>
#include <QStringList>

#include "app/about_box.h"
#include "app/datensatz_drucken_form.h"
#include "app/print_page_text.h"
#include "app/progress_steps.h"
#include "app/record_print.h"
#include "app/controls_disabled.h"
#include "platform/db/dataset.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/dialogs.h"


// The printer is made before the form that receives a reference to it. Members are built in
// declaration order and destroyed in reverse, so the printer also outlives the form; keep that
// order in the class.
TPrintCommands::TPrintCommands(TCustomerWindow& window)
    : FWindow(window),
      FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      FDruckeForm(std::make_unique<TDruckeForm>(window.Dialogs, *FPrinter, window.Window)),
      FAboutBox(std::make_unique<TAboutBox>(window.Dialogs, window.Window)) {
  FPrinter->setDocName(QString::fromLatin1(kPrintJobTitle));
}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and deleting them needs the full types.
TPrintCommands::~TPrintCommands() = default;

void TPrintCommands::Druckereinrichten1Click() {
  QPrintDialog dialog(FPrinter.get(), FWindow.Window);
  dialog.setWindowTitle(QStringLiteral("Drucker einrichten"));
  // The choice is only kept for later printouts: the button must not promise a printout.
  if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
    if (QPushButton* confirm = buttons->button(QDialogButtonBox::Ok)) confirm->setText(QStringLiteral("Übernehmen"));
  }
  FWindow.Dialogs.ExecDialog(dialog);
}

void TPrintCommands::Datensatzdrucken1Click() {
  // The page is set before the branch, as both direct printing and the preview work from the
  // form's text.
  FDruckeForm->SetPageText(AnsiToQString(RecordPageText(FWindow.Dbf1)));
  if (autodruck) {
    FDruckeForm->PrintContent();
  } else {
    FWindow.Dialogs.ExecDialog(*FDruckeForm);
  }
}

void TPrintCommands::AlleDatenstzedrucken1Click() {
  const QMessageBox::StandardButton answer = FWindow.Dialogs.MessageBox(
      FWindow.Window, QMessageBox::Question, QString::fromUtf8(kPrintAllCaption), QString::fromUtf8(kPrintAllQuestion),
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
  // No and Cancel have the same effect: nothing is printed.
  if (answer != QMessageBox::Yes) return;
  QPrintDialog dialog(FPrinter.get(), FWindow.Window);
  if (FWindow.Dialogs.ExecDialog(dialog) != QDialog::Accepted) return;

  // One job, one page per record: a job per record would leave only the last page when the
  // printer writes a PDF file.
  TDataSet& table = FWindow.Dbf1;
  table.CheckBrowseMode();
  // One page per record, laid out and printed while the table is walked.
  QTextDocument page;
  // Font and text options come from the preview form, so these pages are set like a single
  // record's page.
  page.setDefaultFont(FDruckeForm->RichEdit1->font());
  page.setDefaultTextOption(FDruckeForm->RichEdit1->document()->defaultTextOption());
  // Stopping abandons the job; the table is only read.
  TProgressSteps progress(FWindow.Window, QStringLiteral("Die Datensätze werden gedruckt..."), table.RecordCount(), true);
  TControlsDisabled quiet(table);
  // Declared outside the try block so that the handler can still reach the job and abort it.
  std::unique_ptr<TPrintJob> job;
  try {
    table.First();
    while (!table.Eof()) {
      // The job starts with the first record, so an empty table sends nothing to the printer.
      if (!job) job = std::make_unique<TPrintJob>(*FPrinter);
      page.setPlainText(AnsiToQString(RecordPageText(table)));
      job->Print(page);
      progress.Step();
      table.Next();
    }
  } catch (const EProgressCancelled&) {
    // Without the abort, the job's destructor would end it normally and the pages so far would
    // count as a finished printout.
    if (job) job->Abort();
  }
}

void TPrintCommands::AnzahlderEintrgeindeneinzelnenSpaltenzhlen1Click() {
  TDataSet& table = FWindow.Dbf1;
  table.CheckBrowseMode();
  std::vector<std::int64_t> counts;
  try {
    // Stopping only leaves the list unshown.
    TProgressSteps progress(FWindow.Window, QStringLiteral("Die Einträge werden gezählt..."), table.RecordCount(), true);
    TControlsDisabled quiet(table);
    // A click on "Abbrechen" throws out of the callback and through the count, so counts is
    // assigned only after a full walk. Leaving this block also removes the progress dialog before
    // the result is shown.
    counts = CountColumnEntries(table, [&progress] { progress.Step(); });
  } catch (const EProgressCancelled&) {
    return;
  }
  FDruckeForm->SetPageText(AnsiToQString(ColumnCountsText(table, counts)));
  FWindow.Dialogs.ExecDialog(*FDruckeForm);
}

void TPrintCommands::ber1Click() { FWindow.Dialogs.ExecDialog(*FAboutBox); }
