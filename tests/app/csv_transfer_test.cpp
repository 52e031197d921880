// CSV import and export on the customer table: the line forms, the encodings, the round trip.
#include "app/csv_commands.h"

#include <QFileDialog>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>

#include "app/csv_file_reader.h"
#include "app/csv_transfer.h"
#include "app/progress_steps.h"
#include "platform/db/data_source.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_grid_model.h"
#include "tests/app/customer_tables_fixture.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Runs the real menu commands against the fixture's fourteen-column table. Import writes the given
// bytes to in.csv, scripts the file dialog to pick that file, triggers the command and returns
// what the table then holds.
class TCsvTransferTest : public TCustomerTablesTest {
 protected:
  // Answers the next file dialog with this file.
  void ChooseFile(const std::string& fileName) {
    // The name is captured by value because the lambda runs after this method has returned. The
    // cast to a reference throws if the command opens some other kind of dialog.
    Dialogs.DialogAnswer = [fileName](QDialog& dialog) {
      dynamic_cast<QFileDialog&>(dialog).selectFile(QString::fromStdString(fileName));
      return int(QDialog::Accepted);
    };
  }

  void WriteFile(const std::string& fileName, const std::string& bytes) {
    // Binary mode passes line ends, zero bytes and byte-order marks through as given. The stream
    // closes at the end of the method, so the bytes are in the file before a command reads it.
    std::ofstream file(fileName, std::ios::binary);
    file << bytes;
  }

  // The import appends, so the result also contains records that were in the table before. A test
  // that wants only the new ones empties the table first.
  TRows Import(const std::string& bytes) {
    WriteFile(Path("in.csv"), bytes);
    ChooseFile(Path("in.csv"));
    TCsvCommands(Context).ImportierenausCSVDatei1Click();
    return Rows(Dbf1);
  }

  // A row of the default table with the first values given and the rest empty.
  static std::vector<std::string> Row(std::vector<std::string> values) {
    // Rows returns all fourteen columns of a record, so a shorter expected row would differ in
    // size alone.
    values.resize(14);
    return values;
  }
};

TEST_F(TCsvTransferTest, ImportsPlainAndQuotedLines) {
  const struct {
    const char* name;
    std::string file;
    TRows rows;
  } cases[] = {
      {"plain", "Meier;Hans;M\r\n", {Row({"Meier", "Hans", "M"})}},
      {"final separator", "Meier;Hans;M;\n", {Row({"Meier", "Hans", "M"})}},
      {"last line without line end", "a\nb", {Row({"a"}), Row({"b"})}},
      {"single character", "x\n", {Row({"x"})}},
      {"empty lines skipped", "\r\n\na\r\n\r\n", {Row({"a"})}},
      {"title line is a record", "Firma;Name\nAcme;Meier\n", {Row({"Firma", "Name"}), Row({"Acme", "Meier"})}},
      {"quoted with comma", "\"A\",\"B\"\n", {Row({"A", "B"})}},
      {"quoted with semicolon", "\"A\";\"B\"\n", {Row({"A", "B"})}},
      {"line break escape into the memo", ";;;;;;;;;;;;Zeile 1\\r\\nZeile 2;K-9\n",
       {Row({"", "", "", "", "", "", "", "", "", "", "", "", "Zeile 1\r\nZeile 2", "K-9"})}},
      {"more values than columns",
       "1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16\n",
       {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"}}},
  };
  for (const auto& c : cases) {
    // Delete removes the current record, so the cursor is put on the first one and the loop runs
    // until none is left. Without this the rows of the previous case would be compared too.
    Dbf1.First();
    while (!Dbf1.IsEmpty()) Dbf1.Delete();
    Dialogs.Messages.clear();
    EXPECT_EQ(Import(c.file), c.rows) << c.name;
    // Each import ends with its summary, nothing else.
    ASSERT_EQ(Dialogs.Messages.size(), 1u) << c.name;
    EXPECT_EQ(Dialogs.Messages[0].Icon, QMessageBox::Information) << c.name;
    // The cases yield either one record or two, so the singular and one plural text cover them.
    EXPECT_EQ(Dialogs.Messages[0].Text, c.rows.size() == 1 ? QStringLiteral("1 Datensatz importiert.")
                                                           : QStringLiteral("2 Datensätze importiert."))
        << c.name;
  }
}

TEST_F(TCsvTransferTest, BoundControlsStayQuietDuringTheImportAndCatchUpOnce) {
  TDataSource source(&Dbf1);
  TDBGrid grid(Dialogs);
  grid.resize(600, 300);
  grid.SetDataSource(&source);
  TDBComboBox town(Dialogs);
  town.SetDataSource(&source);
  town.SetDataField("ORT");
  // The spies count what the grid's model and the combo box announce. A refresh for each of the
  // 300 records would push the counts far above the limit of 4.
  QSignalSpy cells(grid.Model(), &QAbstractItemModel::dataChanged);
  QSignalSpy resets(grid.Model(), &QAbstractItemModel::modelReset);
  QSignalSpy shown(&town, &QComboBox::editTextChanged);
  std::string lines;
  // Six separators after the company put the town at index 6, which is the ORT column the combo
  // box is bound to.
  for (int i = 1; i <= 300; ++i) lines += "Firma " + std::to_string(i) + ";;;;;;Ort " + std::to_string(i) + "\r\n";
  WriteFile(Path("in.csv"), lines);
  ChooseFile(Path("in.csv"));
  TCsvCommands(Context).ImportierenausCSVDatei1Click();
  // Once for the end of the import, not once per record.
  EXPECT_LE(cells.size() + resets.size(), 4);
  EXPECT_LE(shown.size(), 4);
  EXPECT_EQ(Dbf1.RecordCount(), 300);
  EXPECT_EQ(town.currentText(), QStringLiteral("Ort 300"));  // caught up with the last record
}

// Calls ImportCsvRecords directly, since its progress callback is the place where a cancellation
// can be thrown at a known line.
TEST_F(TCsvTransferTest, StoppingTheImportKeepsTheWholeRecordsReadSoFar) {
  WriteFile(Path("in.csv"), "a\nb\nc\nd\n");
  TCsvFileReader reader;
  ASSERT_TRUE(reader.Open(Path("in.csv")));
  int lines = 0;
  TCsvImportResult result;
  // The callback throws on its second call, and both a and b are in the table by then: a record is
  // posted before its progress is reported. The result is filled in along the way, so its count
  // survives the exception.
  EXPECT_THROW(ImportCsvRecords(Dbf1, reader, result,
                                [&lines](std::uint64_t) {
                                  if (++lines == 2) throw EProgressCancelled();
                                }),
               EProgressCancelled);
  EXPECT_EQ(result.Added, 2);
  EXPECT_EQ(CsvImportSummary(result, true), QStringLiteral("Der Import wurde abgebrochen. 2 Datensätze importiert."));
  // No half-entered record may be left open after the cancellation.
  EXPECT_EQ(Dbf1.State(), dsBrowse);
  EXPECT_EQ(Rows(Dbf1), (TRows{Row({"a"}), Row({"b"})}));
}

TEST_F(TCsvTransferTest, ImportWithASearchInForceTouchesNoOtherRecord) {
  AddCustomer({"Acme", "Meier"});
  AddCustomer({"Beta", "Schulz"});
  Dbf1.OnFilterRecord = [](TDataSet& table, bool& accept) { accept = table.Fields(1).AsString() == "Meier"; };
  Dbf1.SetFiltered(true);
  // The second line does not pass the filter on the NAME column, yet it has to be added like the
  // first. The filter is switched off before the comparison so that hidden records count as well.
  Import("Neu;Meier\nAnders;Kunde\n");
  Dbf1.SetFiltered(false);
  EXPECT_EQ(Rows(Dbf1), (TRows{Row({"Acme", "Meier"}), Row({"Beta", "Schulz"}), Row({"Neu", "Meier"}),
                               Row({"Anders", "Kunde"})}));
}

TEST_F(TCsvTransferTest, ValuesAreCutToTheColumnLength) {
  // PLZ holds ten characters.
  EXPECT_EQ(Import(";;;;;0123456789ABC\n")[0][5], "0123456789");
}

TEST_F(TCsvTransferTest, ReadsUtf8AndAnsiFiles) {
  // The ANSI code page here is Windows-1252: ü is FC.
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"utf-8", "M\xC3\xBCller\n"},
      {"utf-8 with byte-order mark", "\xEF\xBB\xBFM\xC3\xBCller\n"},
      {"ansi", "M\xFCller\n"},
  };
  for (const auto& c : cases) {
    Dbf1.First();
    while (!Dbf1.IsEmpty()) Dbf1.Delete();
    const TRows rows = Import(c.file);
    ASSERT_EQ(rows.size(), 1u) << c.name;
    // The table returns the one byte FC for ü whichever encoding the file had.
    EXPECT_EQ(rows[0][0], "M\xFCller") << c.name;
  }
  // A byte-order mark alone makes the file UTF-8, and is no part of the first value.
  Dbf1.First();
  while (!Dbf1.IsEmpty()) Dbf1.Delete();
  EXPECT_EQ(Import("\xEF\xBB\xBFplain\n")[0][0], "plain");
}

TEST_F(TCsvTransferTest, AFileThatCannotBeOpenedImportsNothing) {
  // The second name is the data folder itself, which exists but is no file; both attempts must end
  // in a message.
  for (const std::string& fileName : {Path("missing.csv"), FFolder}) {
    ChooseFile(fileName);
    TCsvCommands(Context).ImportierenausCSVDatei1Click();
  }
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(Dialogs.Messages[0].Text, QStringLiteral("Konnte die CSV Datei nicht öffnen!"));
  EXPECT_EQ(Dialogs.Messages[0].Icon, QMessageBox::Critical);
  EXPECT_TRUE(Dbf1.IsEmpty());
}

TEST_F(TCsvTransferTest, CancellingTheDialogsDoesNothing) {
  // The old content shows whether a cancelled export has already touched its target.
  WriteFile(Path("out.csv"), "old");
  Dialogs.DialogAnswer = [](QDialog&) { return int(QDialog::Rejected); };
  TCsvCommands(Context).ImportierenausCSVDatei1Click();
  TCsvCommands(Context).ExportierenalsCSV1Click();
  EXPECT_TRUE(Dbf1.IsEmpty());
  EXPECT_EQ(Bytes("out.csv"), "old");
}

TEST_F(TCsvTransferTest, ExportThenImportReproducesEveryColumn) {
  // The second record needs the quoted form because of its semicolon and its leading quote. The
  // third is empty throughout and must still produce a line, or it would be lost on the way back.
  const TRows customers = {
      Row({"Acme GmbH", "Meier", "Hans", "Herr", "Hauptstr. 1", "10115", "Berlin", "DE", "030 1", "", "",
           "hans@acme.example", "Zeile 1\r\nZeile 2\r\n\r\nZeile 4", "K-1"}),
      Row({"M\xFCller & S\xF6hne; GmbH", "\"Quote\" Name", "", "Frau", "", "", "", "", "", "", "", "",
           "C:\\Daten", "K-2"}),
      Row({"", "", "", "", "", "", "", "", "", "", "", "", "", ""}),
      Row({"", "", "", "", "", "", "", "", "", "", "", "", "Nur Notiz\n", ""}),
  };
  for (const auto& customer : customers) AddCustomer(customer);
  // Makes sure the table itself stored the values unchanged, so that a later difference comes from
  // the CSV steps.
  ASSERT_EQ(Rows(Dbf1), customers);

  WriteFile(Path("out.csv"), "an older export, replaced");
  ChooseFile(Path("out.csv"));
  TCsvCommands(Context).ExportierenalsCSV1Click();
  const std::string exported = Bytes("out.csv");
  EXPECT_EQ(exported.substr(0, 36), "Acme GmbH;Meier;Hans;Herr;Hauptstr. ");
  // Breaks inside the note are written as the characters \r\n, while the record ends with a real
  // line break.
  EXPECT_NE(exported.find("Zeile 1\\r\\nZeile 2\\r\\n\\r\\nZeile 4;K-1\r\n"), std::string::npos);

  Dbf1.First();
  while (!Dbf1.IsEmpty()) Dbf1.Delete();
  ChooseFile(Path("out.csv"));
  TCsvCommands(Context).ImportierenausCSVDatei1Click();
  EXPECT_EQ(Rows(Dbf1), customers);
  // This one message is the import's summary; the export before it finished without any.
  ASSERT_EQ(Dialogs.Messages.size(), 1u) << Dialogs.AllTexts().toStdString();
  EXPECT_EQ(Dialogs.Messages[0].Text, QStringLiteral("4 Datensätze importiert."));
}

// The refusal covers the whole file: the third case has two good lines before the bad one, and the
// table still stays empty. Literals with zero bytes are given an explicit length, as they would
// otherwise end at the first zero.
TEST_F(TCsvTransferTest, AFileThatIsNoTextIsRefusedWhole) {
  const struct {
    const char* name;
    std::string file;
    int line;
  } cases[] = {
      {"picture", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0", 20), 2},
      {"utf-16", std::string("M\0e\0i\0e\0r\0\n\0", 12), 1},
      {"control character in line 3", "Meier\nSchulz\nAb\x02" "c\n", 3},
      {"control character deep in a long line", std::string(37, 'x') + "\n" + std::string(45, 'y') + "\x07z\n", 2},
      {"control character among accented letters", "M\xFCller\n" + std::string(21, '\xE4') + "\x03\n", 2},
  };
  for (const auto& c : cases) {
    Dialogs.Messages.clear();
    Import(c.file);
    EXPECT_TRUE(Dbf1.IsEmpty()) << c.name;
    ASSERT_EQ(Dialogs.Messages.size(), 1u) << c.name;
    EXPECT_EQ(Dialogs.Messages[0].Icon, QMessageBox::Critical) << c.name;
    EXPECT_EQ(Dialogs.Messages[0].Text,
              QStringLiteral("Die Datei \"%1\" ist keine Textdatei (Zeile %2 enthält Null- oder Steuerzeichen) und "
                             "wurde nicht importiert. Bitte wählen Sie eine CSV-Datei, wie sie ein Tabellenprogramm "
                             "als Text speichert.")
                  .arg(QString::fromStdString(Path("in.csv")))
                  .arg(c.line))
        << c.name;
  }
  // An end-of-file mark of old DOS programs ends a text file.
  Dialogs.Messages.clear();
  // The same byte 0x1A is refused in the picture above, where more bytes follow it.
  EXPECT_EQ(Import("Meier\r\n\x1A"), (TRows{Row({"Meier"})}));
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, QStringLiteral("1 Datensatz importiert."));
}

// Here only the offending line is left out, while its neighbours are imported. The message names
// the first character that fails: the ź later in the same name is missing from the code page too,
// but is not mentioned.
TEST_F(TCsvTransferTest, LinesWithTextTheTableCannotHoldAreRefusedAndListed) {
  // The code page here is Windows-1252: it lacks the Polish Ł, and its byte 0x90 is no character.
  const struct {
    const char* name;
    std::string file;
    QString refusal;
  } cases[] = {
      {"utf-8", "Meier\n\xC5\x81\xC3\xB3" "d\xC5\xBA GmbH;Nowak\nM\xC3\xBCller\n",
       QStringLiteral("Zeile 2: Das Zeichen \u201E\u0141\u201C (U+0141) kann in der Tabelle nicht gespeichert werden "
                      "(Codepage 1252).")},
      {"ansi", "Meier\n\x90X\nM\xFCller\n", QStringLiteral("Zeile 2: Das Byte 0x90 ist kein Zeichen der Codepage 1252.")},
  };
  for (const auto& c : cases) {
    Dbf1.First();
    while (!Dbf1.IsEmpty()) Dbf1.Delete();
    Dialogs.Messages.clear();
    EXPECT_EQ(Import(c.file), (TRows{Row({"Meier"}), Row({"M\xFCller"})})) << c.name;
    ASSERT_EQ(Dialogs.Messages.size(), 1u) << c.name;
    EXPECT_EQ(Dialogs.Messages[0].Icon, QMessageBox::Warning) << c.name;
    EXPECT_EQ(Dialogs.Messages[0].Text, QStringLiteral("2 Datensätze importiert, 1 Zeile abgewiesen:\n") + c.refusal)
        << c.name;
  }
  // The byte never reaches the table file.
  Dbf1.Close();
  // The table is closed first, so the search sees the file as the dataset leaves it.
  EXPECT_EQ(Bytes("customers.dbf").find('\x90'), std::string::npos);
  Dbf1.Open();

  // Many refusals: the first ten are listed, the rest counted.
  std::string lines;
  // Twelve bad lines give ten listed refusals and a remainder of 12 - 10 = 2. The good line after
  // them is still imported.
  for (int i = 1; i <= 12; ++i) lines += "\x90\n";
  lines += "ok\n";
  Dialogs.Messages.clear();
  Import(lines);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  const QString text = Dialogs.Messages[0].Text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("1 Datensatz importiert, 12 Zeilen abgewiesen:\nZeile 1: "))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\nZeile 10: "))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("\nZeile 11: "))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("\n... und 2 weitere."))) << text.toStdString();
}

TEST_F(TCsvTransferTest, ExportWritesTheRecordsTheGridShows) {
  for (const char* name : {"Meier", "Schulz", "Meierhof"}) AddCustomer({"", name});
  Dbf1.OnFilterRecord = [](TDataSet& table, bool& accept) {
    accept = table.Fields(1).AsString().find("Meier") != std::string::npos;
  };
  Dbf1.SetFiltered(true);
  // Puts the cursor on Meierhof, so that an export which walks the records without returning would
  // be noticed below.
  Dbf1.Last();
  ChooseFile(Path("out.csv"));
  TCsvCommands(Context).ExportierenalsCSV1Click();
  // Schulz is filtered out. Each line has 13 separators for its 14 columns, beginning with the
  // empty company.
  EXPECT_EQ(Bytes("out.csv"), ";Meier;;;;;;;;;;;;\r\n;Meierhof;;;;;;;;;;;;\r\n");
  EXPECT_EQ(Dbf1.Fields(1).AsString(), "Meierhof");  // the current record stays
}

}  // namespace
