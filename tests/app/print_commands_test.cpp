// Record printouts and the column counts: the page text, the margins, the PDF that comes out,
// and the walk over the records the grid shows.
#include "app/print_commands.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTextEdit>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <QSpinBox>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

#include "app/about_box.h"
#include "app/datensatz_drucken_form.h"
#include "app/print_page_text.h"
#include "app/record_print.h"
#include "tests/app/customer_tables_fixture.h"

namespace {

// Output of a command line; the tests run pdftotext and pdfinfo from poppler-utils.
std::string CommandOutput(const std::string& command) {
  std::string output;
  // pclose is the deleter, so every return path closes the pipe; unique_ptr doesn't call it on
  // null, which covers a failed popen. The exit status is dropped: a command that fails just
  // yields whatever it wrote to standard output, often an empty string.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return output;
  std::array<char, 4096> buffer{};
  std::size_t count = 0;
  while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) output.append(buffer.data(), count);
  return output;
}

// Reads the count from pdfinfo's "Pages:" line. Without such a line, for example when the file
// can't be opened, the result is -1, which no real page count equals. The path goes into the shell
// between single quotes and so must not contain one.
int PdfPages(const std::string& pdf) {
  const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                            .match(QString::fromStdString(CommandOutput("pdfinfo '" + pdf + "'")));
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

TEST(PrintPageText, NamePartIsPaddedToTwentyCharactersAndNeverCut) {
  // The name with its colon and blank is filled up to 20 characters before the tab: "EMAIL: " has
  // 7, so 13 more blanks follow.
  EXPECT_EQ(PrintPageLine("EMAIL", "hans@acme.example"), "EMAIL:              \thans@acme.example");
  const std::string longName(25, 'N');
  // 25 letters plus ": " already make 27 characters, so nothing is padded and nothing is cut off.
  EXPECT_EQ(PrintPageLine(longName, "x"), longName + ": \tx");
  // CR LF, a lone CR and a lone LF each become one line feed. Only the first line of a value gets
  // the name and the tab.
  EXPECT_EQ(PrintPageLine("MEHR", "a\r\nb\rc\nd"), "MEHR:               \ta\nb\nc\nd");
}

TEST(PrintPageText, HalfInchMarginsInPrinterPixels) {
  // At 600 dpi half an inch is 300 pixels, taken off on both sides: 4960 - 600 = 4360 and 7016 -
  // 600 = 6416.
  EXPECT_EQ(HalfInchPageRect(QRect(0, 0, 4960, 7016), 600, 600), QRect(300, 300, 4360, 6416));
  // The two resolutions differ, so a mix-up of them would show: 200 dpi across gives 100 pixels,
  // 100 dpi down gives 50.
  EXPECT_EQ(HalfInchPageRect(QRect(0, 0, 1700, 2200), 200, 100), QRect(100, 50, 1500, 2100));
}

// Runs the print commands on the customer tables without a person or a printer. Printing goes to
// out.pdf, and each dialog passes through the handler set in SetUp, which answers it and leaves a
// trace for the tests to check.
class TPrintCommandsTest : public TCustomerTablesTest {
 protected:
  void SetUp() override {
    TCustomerTablesTest::SetUp();
    FCommands = std::make_unique<TPrintCommands>(Context);
    // Format and file name are set before any command runs, so a printout ends in a file the tests
    // can read back.
    FCommands->Printer().setOutputFormat(QPrinter::PdfFormat);
    FCommands->Printer().setOutputFileName(QString::fromStdString(Path("out.pdf")));
    // The preview and the print dialog are answered; what the preview showed is kept.
    Dialogs.DialogAnswer = [this](QDialog& dialog) {
      if (auto* preview = dynamic_cast<TDruckeForm*>(&dialog)) {
        // The text is taken before the button is pressed, so it is kept whether or not the test
        // prints.
        Previews.push_back(preview->RichEdit1->toPlainText().toStdString());
        // Printing starts from inside the answer to the preview. The print dialog it brings up
        // comes back to this same handler and is counted below.
        if (PrintFromPreview) preview->BitBtn2Click();
        // The preview ends as rejected even after printing: the button does the printing, not the
        // dialog's result.
        return int(QDialog::Rejected);
      }
      if (dynamic_cast<QPrintDialog*>(&dialog) != nullptr) {
        ++PrintDialogs;
        return int(QDialog::Accepted);
      }
      return int(QDialog::Rejected);
    };
  }
  void TearDown() override {
    // The commands were built on the base fixture's Context, so they go first, before the base
    // tears down.
    FCommands.reset();
    TCustomerTablesTest::TearDown();
  }

  std::unique_ptr<TPrintCommands> FCommands;
  std::vector<std::string> Previews;
  // Tests that want a printout by way of the preview set this before they call the command.
  bool PrintFromPreview = false;
  int PrintDialogs = 0;
};

TEST_F(TPrintCommandsTest, ColumnCountsOfOneRecordWithOnlyTheCompany) {
  AddCustomer({"Acme GmbH"});
  FCommands->AnzahlderEintrgeindeneinzelnenSpaltenzhlen1Click();
  ASSERT_EQ(Previews.size(), 1u);
  std::string expected;
  for (const char* name : {"FIRMA", "NAME", "VORNAME", "ANREDE", "STRASSENR", "PLZ", "ORT", "LAND", "TELEFON", "FAX",
                           "HANDY", "EMAIL", "MEHR", "KUNDENNR"}) {
    if (!expected.empty()) expected += "\n";
    // Just the company is filled in, so FIRMA counts 1 and the other columns 0. The lines are
    // joined without a line feed after the last.
    expected += PrintPageLine(name, std::string(name) == "FIRMA" ? "1" : "0");
  }
  EXPECT_EQ(Previews[0], expected);
  // The count walks the table itself and leaves it behind the last record.
  EXPECT_TRUE(Dbf1.Eof());
}

TEST_F(TPrintCommandsTest, ColumnCountsFollowTheSearch) {
  AddCustomer({"A", "Meier", "", "", "", "", "", "", "", "", "", "", "Notiz"});
  AddCustomer({"B", "Schulz"});
  AddCustomer({"", "Meier"});
  // Field 1 is NAME, so the first and third records pass. Unfiltered, FIRMA and NAME would give 2
  // and 3; with the search they give 1 and 2.
  Dbf1.OnFilterRecord = [](TDataSet& table, bool& accept) { accept = table.Fields(1).AsString() == "Meier"; };
  Dbf1.SetFiltered(true);
  FCommands->AnzahlderEintrgeindeneinzelnenSpaltenzhlen1Click();
  ASSERT_EQ(Previews.size(), 1u);
  EXPECT_NE(Previews[0].find(PrintPageLine("FIRMA", "1")), std::string::npos);
  EXPECT_NE(Previews[0].find(PrintPageLine("NAME", "2")), std::string::npos);
  EXPECT_NE(Previews[0].find(PrintPageLine("MEHR", "1")), std::string::npos);
}

TEST_F(TPrintCommandsTest, RecordPrintoutGoesToAPdfWithHalfInchMargins) {
  // The values follow the table's column order, with MEHR in 13th place; its CR LF must come out
  // as two printed lines.
  AddCustomer({"Acme GmbH", "Meier", "Hans", "", "", "", "", "", "", "", "", "hans@acme.example",
               "Erste Zeile\r\nZweite Zeile", "K-7"});
  PrintFromPreview = true;
  FCommands->Datensatzdrucken1Click();
  ASSERT_EQ(Previews.size(), 1u);
  EXPECT_EQ(PrintDialogs, 1);
  ASSERT_TRUE(Exists("out.pdf"));
  EXPECT_EQ(PdfPages(Path("out.pdf")), 1);

  // The closing "-" sends the text to standard output, where CommandOutput picks it up.
  const std::string text = CommandOutput("pdftotext -layout '" + Path("out.pdf") + "' -");
  for (const char* expected : {"FIRMA:", "Acme GmbH", "EMAIL:", "hans@acme.example", "Erste Zeile", "Zweite Zeile",
                               "KUNDENNR:", "K-7"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  }
  // Half an inch is 36 points: the text begins there, not at the paper's edge.
  const std::string boxes = CommandOutput("pdftotext -bbox '" + Path("out.pdf") + "' -");
  // With -bbox each word comes with its box in points, measured from the top left of the page.
  // FIRMA: is the first word printed, so its corner shows where the margins end.
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>FIRMA:"))
          .match(QString::fromStdString(boxes));
  ASSERT_TRUE(match.hasMatch()) << boxes;
  EXPECT_NEAR(match.captured(1).toDouble(), 36.0, 2.0);
  EXPECT_NEAR(match.captured(2).toDouble(), 36.0, 6.0);
  EXPECT_TRUE(QString::fromStdString(CommandOutput("pdfinfo '" + Path("out.pdf") + "'"))
                  .contains(QRegularExpression(QStringLiteral("Title:\\s+Datensatz\n"))));
}

// The height of the word's box in the PDF, in points.
double WordHeight(const std::string& boxes, const char* word) {
  // The first box holding exactly this word counts; -1 means it isn't there. The word goes into
  // the pattern unescaped, so it must hold no characters special to regular expressions.
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("yMin=\"([0-9.]+)\"[^>]*yMax=\"([0-9.]+)\">%1<").arg(QString::fromLatin1(word)))
          .match(QString::fromStdString(boxes));
  return match.hasMatch() ? match.captured(2).toDouble() - match.captured(1).toDouble() : -1;
}

TEST_F(TPrintCommandsTest, TheChosenFontSizeIsPrintedForOneRecordAndForAll) {
  AddCustomer({"Acme GmbH", "Meier"});
  // With autodruck set the record is printed straight away, so the size has to reach the page
  // without the preview being shown.
  FCommands->autodruck = true;
  EXPECT_EQ(FCommands->DruckeForm().FontSize(), 8);
  FCommands->Datensatzdrucken1Click();
  const double small = WordHeight(CommandOutput("pdftotext -bbox '" + Path("out.pdf") + "' -"), "FIRMA:");
  // The later heights are divided by this one, so a missing word must stop the test here.
  ASSERT_GT(small, 0);
  // Chosen in the preview's spin box.
  FCommands->DruckeForm().SchriftgroesseEd->setValue(16);
  EXPECT_EQ(FCommands->DruckeForm().RichEdit1->document()->defaultFont().pointSize(), 16);
  FCommands->Datensatzdrucken1Click();
  // Going from 8 to 16 points should double the word's height; the tolerance leaves room for
  // rounding in the boxes.
  EXPECT_NEAR(WordHeight(CommandOutput("pdftotext -bbox '" + Path("out.pdf") + "' -"), "FIRMA:") / small, 2.0, 0.25);
  FCommands->autodruck = false;
  FCommands->AlleDatenstzedrucken1Click();
  EXPECT_NEAR(WordHeight(CommandOutput("pdftotext -bbox '" + Path("out.pdf") + "' -"), "FIRMA:") / small, 2.0, 0.25);
  // Sizes beyond the choice are brought into it.
  FCommands->DruckeForm().SetFontSize(200);
  EXPECT_EQ(FCommands->DruckeForm().FontSize(), TDruckeForm::kMaxFontSize);
  FCommands->DruckeForm().SetFontSize(0);
  EXPECT_EQ(FCommands->DruckeForm().FontSize(), TDruckeForm::kMinFontSize);
}

TEST_F(TPrintCommandsTest, AutodruckPrintsWithoutThePreview) {
  AddCustomer({"Acme GmbH"});
  FCommands->autodruck = true;
  FCommands->Datensatzdrucken1Click();
  EXPECT_TRUE(Previews.empty());
  EXPECT_EQ(PrintDialogs, 0);
  EXPECT_EQ(PdfPages(Path("out.pdf")), 1);
}

TEST_F(TPrintCommandsTest, AllRecordsOnePageEachOnlyAfterYes) {
  for (const char* name : {"Meier", "Schulz", "Meierhof"}) AddCustomer({"", name});
  for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
    // A fresh answer is laid down for each round, so No and Cancel are each tried on their own.
    Dialogs.MessageAnswers = {answer};
    FCommands->AlleDatenstzedrucken1Click();
    EXPECT_FALSE(Exists("out.pdf"));
  }
  EXPECT_EQ(PrintDialogs, 0);
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(Dialogs.Messages[0].Caption, QStringLiteral("Drucken"));
  EXPECT_EQ(Dialogs.Messages[0].Text, QStringLiteral("Wollen Sie jetzt den Druck aller Datensätze beginnen? Jeweils "
                                                     "ein Datensatz wird pro Blatt gedruckt!"));

  // With a search in force only the matching records are printed, in the grid's order.
  Dbf1.OnFilterRecord = [](TDataSet& table, bool& accept) {
    // A partial match: "Meier" and "Meierhof" pass, "Schulz" doesn't, which makes two pages.
    accept = table.Fields(1).AsString().find("Meier") != std::string::npos;
  };
  Dbf1.SetFiltered(true);
  Dialogs.MessageAnswers = {QMessageBox::Yes};
  FCommands->AlleDatenstzedrucken1Click();
  EXPECT_EQ(PrintDialogs, 1);
  ASSERT_EQ(PdfPages(Path("out.pdf")), 2);
  const std::string first = CommandOutput("pdftotext -f 1 -l 1 '" + Path("out.pdf") + "' -");
  const std::string second = CommandOutput("pdftotext -f 2 -l 2 '" + Path("out.pdf") + "' -");
  EXPECT_NE(first.find("Meier"), std::string::npos);
  // "Meier" is also found within "Meierhof", so finding it on page 1 proves little until the
  // longer name is ruled out there.
  EXPECT_EQ(first.find("Meierhof"), std::string::npos);
  EXPECT_NE(second.find("Meierhof"), std::string::npos);
  // find gives npos when nothing is found, and both sides wrap around alike, so they agree only if
  // neither page has the name.
  EXPECT_EQ(first.find("Schulz") + second.find("Schulz"), 2 * std::string::npos);
  // Page 1 holds its own record only: no line of the next one hides at its foot.
  EXPECT_EQ(first.find("FIRMA:"), first.rfind("FIRMA:")) << first;
  EXPECT_EQ(first.find("EMAIL:"), first.rfind("EMAIL:")) << first;
  EXPECT_TRUE(Dbf1.Eof());
}

// "Abbrechen" in the progress dialog stops the walk at once; the table is left as it was.
TEST_F(TPrintCommandsTest, PrintingAllRecordsStopsWhenTheUserCancels) {
  for (const char* name : {"Meier", "Schulz", "Meierhof", "Lange", "Kurz"}) AddCustomer({"", name});
  int visited = 0;
  // The filter runs while the records are read, which gives the test a way into the middle of the
  // walk. It accepts every record, so the search itself never shortens the run.
  Dbf1.OnFilterRecord = [this, &visited](TDataSet&, bool& accept) {
    accept = true;
    if (++visited == 2) {
      // The progress dialog is looked up as a child of the main window, so it must already exist
      // when the second record is filtered.
      auto* progress = Window.findChild<QProgressDialog*>();
      ASSERT_NE(progress, nullptr);
      auto* stop = progress->findChild<QPushButton*>();
      ASSERT_NE(stop, nullptr);
      EXPECT_EQ(stop->text(), QStringLiteral("Abbrechen"));
      progress->cancel();
    }
  };
  Dbf1.SetFiltered(true);
  Dialogs.MessageAnswers = {QMessageBox::Yes};
  FCommands->AlleDatenstzedrucken1Click();
  // Cancelled at the second call, the walk may look at one more record at most, out of five.
  EXPECT_LT(visited, 4);
  // Whether a file exists by then depends on how far printing got, so it is checked only if there;
  // it may hold no more than the two records reached.
  if (Exists("out.pdf")) {
    EXPECT_LE(PdfPages(Path("out.pdf")), 2);
  }
  EXPECT_EQ(Dbf1.RecordCount(), 5);
  EXPECT_EQ(Dbf1.State(), dsBrowse);
}

TEST_F(TPrintCommandsTest, PrinterSetUpConfirmsWithoutPromisingAPrintout) {
  QString confirm;
  // Replaces the fixture's handler: this one notes the caption of the OK button and accepts, so
  // the test covers the confirmed case.
  Dialogs.DialogAnswer = [&confirm](QDialog& dialog) {
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) confirm = buttons->button(QDialogButtonBox::Ok)->text();
    return int(QDialog::Accepted);
  };
  FCommands->Druckereinrichten1Click();
  EXPECT_EQ(confirm, QStringLiteral("Übernehmen"));
  EXPECT_FALSE(Exists("out.pdf"));
}

TEST_F(TPrintCommandsTest, AboutBoxOpensTheMakersSite) {
  FCommands->ber1Click();
  EXPECT_EQ(FCommands->AboutBox().windowTitle(), QStringLiteral("Info"));
  // The year is passed in, so the expected text doesn't depend on the day the test runs.
  EXPECT_EQ(TAboutBox::NoticeText(2031), QStringLiteral("Copyright © 2031 Norvaxe. Alle Rechte vorbehalten."));
  FCommands->AboutBox().WebSiteButtonClick();
  ASSERT_EQ(Dialogs.OpenedUrls.size(), 1u);
  EXPECT_EQ(Dialogs.OpenedUrls[0], QUrl(QString::fromLatin1(kMakerWebSite)));
}

TEST_F(TPrintCommandsTest, EnterAfterClickingTheWebButtonPressesOK) {
  TAboutBox& box = FCommands->AboutBox();
  box.show();
  // Showing and activating the window take effect through events, which must be handled before the
  // click and the question of focus.
  QApplication::processEvents();
  QTest::mouseClick(box.WebSiteButton, Qt::LeftButton);
  EXPECT_EQ(Dialogs.OpenedUrls.size(), 1u);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  // The key goes to whichever widget has the focus after the click, as it would for a user. The
  // box must close as accepted, and the count of opened addresses must stay at 1.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(box.result(), int(QDialog::Accepted));
  EXPECT_EQ(Dialogs.OpenedUrls.size(), 1u);
  // Tabbed to, the web button takes Enter itself.
  box.setResult(QDialog::Rejected);
  box.show();
  box.WebSiteButton->setFocus();
  QTest::keyClick(box.WebSiteButton, Qt::Key_Return);
  EXPECT_EQ(Dialogs.OpenedUrls.size(), 2u);
  EXPECT_NE(box.result(), int(QDialog::Accepted));
  box.close();
}

}  // namespace
