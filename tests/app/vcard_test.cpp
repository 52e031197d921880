// vCards: the cards written, the address books' cards read, and the window's import and export.
#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/table_backups.h"
#include "app/vcard.h"
#include "app/vcard_commands.h"
#include "engine/dataset/dbf_dataset.h"
#include "platform/db/field.h"
#include "tests/app/main_window_fixture.h"

namespace {

// Checks the vCard writer and reader against exact text and against each other, then the main
// window's import and export through real files. Contacts are built from column and value pairs
// and compared as one line of text, so a failure names the columns that differ. The window test
// runs as one sequence: the import fills the table that the later searches and exports rely on.
// Its file dialogs are answered by a handler that picks whatever path the test has set last.
TContact Contact(std::initializer_list<std::pair<TContactColumn, const char*>> values) {
  TContact contact;
  for (const auto& [column, text] : values) contact[column] = QString::fromUtf8(text);
  return contact;
}

// Joins the filled columns in column order, so a contact with just a name of Solo gives
// "NAME=Solo|". Empty columns are left out, which keeps the expected texts short.
std::string Text(const TContact& contact) {
  std::string text;
  for (int column = 0; column < ccCount; ++column) {
    if (contact[static_cast<std::size_t>(column)].isEmpty()) continue;
    text += std::string(kContactColumnNames[column]) + "=" + contact[static_cast<std::size_t>(column)].toStdString() + "|";
  }
  return text;
}

TEST(VCard, WritesVersionThreeInUtf8WithEscapesAndFoldedLines) {
  const TContact contact = Contact({{ccFirma, "Müller; Söhne, KG"}, {ccName, "Müller"}, {ccVorname, "Hans"},
                                    {ccAnrede, "Herr"}, {ccStrasseNr, "Hauptstraße 1"}, {ccPlz, "10115"},
                                    {ccOrt, "Berlin"}, {ccLand, "Deutschland"}, {ccTelefon, "030 123"},
                                    {ccFax, "030 9"}, {ccHandy, "0170 1"}, {ccEmail, "hm@example.org"},
                                    {ccMehr, "Erste Zeile\nZweite \\ Zeile"}, {ccKundennr, "K-7"}});
  // The semicolon and comma in the company are escaped because bare ones separate parts of a
  // value; the note's line break becomes a backslash and n, and its backslash is doubled.
  EXPECT_EQ(WriteVCard(contact).toStdString(),
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Müller;Hans;;Herr;\r\nFN:Hans Müller\r\nORG:Müller\\; Söhne\\, KG\r\n"
            "ADR;TYPE=WORK:;;Hauptstraße 1;Berlin;;10115;Deutschland\r\nTEL;TYPE=WORK,VOICE:030 123\r\n"
            "TEL;TYPE=WORK,FAX:030 9\r\nTEL;TYPE=CELL:0170 1\r\nEMAIL;TYPE=INTERNET:hm@example.org\r\n"
            "NOTE:Erste Zeile\\nZweite \\\\ Zeile\r\nX-KUNDENNR:K-7\r\nEND:VCARD\r\n");
  // Long values fold at 75 bytes without cutting a character; reading unfolds them.
  const TContact longNote = Contact({{ccName, "Ärmel"}, {ccMehr, std::string(200, 'x').append("äöü€").c_str()}});
  // The note is 200 one-byte letters plus 9 bytes for the last four characters. With "NOTE:" that
  // makes 214 bytes, so it has to fold at least twice.
  const QByteArray card = WriteVCard(longNote);
  for (const QByteArray& line : card.split('\n')) {
    EXPECT_LE(line.size(), 76) << line.toStdString();  // 75 and the CR
    // A character cut by a fold would leave incomplete UTF-8 on both lines, which decodes to the
    // replacement character.
    EXPECT_FALSE(QString::fromUtf8(line).contains(QChar::ReplacementCharacter)) << line.toStdString();
  }
  EXPECT_EQ(Text(ReadVCards(card).at(0)), Text(longNote));
}

TEST(VCard, ReadsBackWhatItWrites) {
  const TContact cases[] = {
      Contact({{ccFirma, "Acme; Co"}, {ccName, "Ng"}, {ccMehr, "a\nb,c;d\\e"}, {ccKundennr, "7"}}),
      Contact({{ccFirma, "Nur Firma"}}),
      Contact({{ccVorname, "Eva"}, {ccOrt, "Köln"}, {ccHandy, "0171"}}),
      Contact({{ccName, "Solo"}}),
  };
  QByteArray file;
  for (const TContact& contact : cases) file += WriteVCard(contact);
  const std::vector<TContact> read = ReadVCards(file);
  // Has to stop the test on a mismatch, since the loop below indexes cases by the number of cards
  // read.
  ASSERT_EQ(read.size(), std::size(cases));
  for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(Text(read[i]), Text(cases[i])) << i;
}

TEST(VCard, ReadsOutlookAndThunderbirdCards) {
  // Outlook: vCard 2.1, bare types, quoted-printable in Windows-1252 with a soft line break.
  const QByteArray outlook =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN;LANGUAGE=de;CHARSET=Windows-1252:M\xFCller;Hans;;Herr\r\n"
      "FN;CHARSET=Windows-1252:Hans M\xFCller\r\nORG;CHARSET=Windows-1252:M\xFCller GmbH;Vertrieb\r\n"
      "TEL;WORK;VOICE:030 123\r\nTEL;CELL;VOICE:0170 1\r\nTEL;WORK;FAX:030 9\r\n"
      "ADR;HOME;ENCODING=QUOTED-PRINTABLE;CHARSET=Windows-1252:;;Zuhause 2;Potsdam;;14467;Deutschland\r\n"
      "ADR;WORK;PREF;ENCODING=QUOTED-PRINTABLE;CHARSET=Windows-1252:;;Hauptstra=DFe 1;Berlin;;10115;Deutschla=\r\nnd\r\n"
      "EMAIL;PREF;INTERNET:hm@example.org\r\n"
      "NOTE;ENCODING=QUOTED-PRINTABLE:Erste Zeile=0D=0A=\r\nZweite Zeile\r\n"
      "PHOTO;TYPE=JPEG;ENCODING=BASE64:\r\n /9j/4AAQ\r\n\r\nEND:VCARD\r\n";
  // Thunderbird: vCard 4.0 in UTF-8, typed values, a URI telephone, a folded line.
  const QByteArray thunderbird =
      "BEGIN:VCARD\nVERSION:4.0\nN:Schulz;Eva;;;\nFN:Eva Schulz\nEMAIL;PREF=1:eva@example.org\n"
      "TEL;TYPE=cell;VALUE=TEXT:0171 2\nTEL;VALUE=URI:tel:+49301234\n"
      "ADR:;;Am Markt 3;K\xC3\xB6ln;;50667;Deutschland\nNOTE:Zeile 1\\nZeile \n 2\nUID:1234\nEND:VCARD\n";
  // Starts at a value the result cannot have, so the check for 1 proves that the reader set it.
  std::size_t unreadable = 9;
  // The text before the first card is skipped without being counted; the last card, which has no
  // END, is the one counted as unreadable.
  const std::vector<TContact> read = ReadVCards("Vorspann\r\n" + outlook + thunderbird + "BEGIN:VCARD\r\nN:Halb", &unreadable);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(unreadable, 1u);
  // The work address wins although the home address comes first, and the department after the
  // company is dropped. =DF decodes to ß, the soft break rejoins "Deutschla" and "nd", and =0D=0A
  // becomes a single line feed.
  EXPECT_EQ(Text(read[0]),
            "FIRMA=Müller GmbH|NAME=Müller|VORNAME=Hans|ANREDE=Herr|STRASSENR=Hauptstraße 1|PLZ=10115|ORT=Berlin|"
            "LAND=Deutschland|TELEFON=030 123|FAX=030 9|HANDY=0170 1|EMAIL=hm@example.org|MEHR=Erste Zeile\nZweite Zeile|");
  // The number without a type lands in TELEFON, without its "tel:" prefix. Unfolding removes the
  // line break and one blank, so "Zeile " and "2" join to "Zeile 2".
  EXPECT_EQ(Text(read[1]),
            "NAME=Schulz|VORNAME=Eva|STRASSENR=Am Markt 3|PLZ=50667|ORT=Köln|LAND=Deutschland|TELEFON=+49301234|"
            "HANDY=0171 2|EMAIL=eva@example.org|MEHR=Zeile 1\nZeile 2|");
}

const std::vector<std::pair<std::string, TFieldType>> Columns = {
    {"Firma", ftString}, {"Name", ftString},  {"Vorname", ftString}, {"Anrede", ftString}, {"StrasseNr", ftString},
    {"PLZ", ftString},   {"Ort", ftString},   {"Land", ftString},    {"Telefon", ftString}, {"Fax", ftString},
    {"Handy", ftString}, {"Email", ftString}, {"Mehr", ftMemo},      {"Kundennr", ftString}};

// Must return void, because ASSERT_TRUE leaves the function with a plain return. A failed open
// therefore ends this helper, not the calling test.
void Write(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray Read(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(VCard, TheWindowImportsCardsAsCustomersAndExportsTheShownOnes) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), Columns, {{"Alt AG", "Alt"}});
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  TDbfDataSet& customers = *window.Dbf1;
  const QString cards = fixture.Root.filePath(QStringLiteral("in.vcf"));
  // The second card holds an arrow, which code page 1252 lacks: refused whole.
  Write(cards, WriteVCard(Contact({{ccFirma, "Müller GmbH"}, {ccName, "Müller"}, {ccMehr, "a\nb"}, {ccKundennr, "K1"},
                                   {ccOrt, std::string(60, 'o').c_str()}})) +
                   WriteVCard(Contact({{ccName, "Pfeil"}, {ccMehr, "→"}})) +
                   WriteVCard(Contact({{ccName, "Schulz"}, {ccEmail, "s@example.org"}})));
  QString chosen = cards;
  // Captures the path by reference, so assigning chosen later redirects the next dialog. A dialog
  // of another type makes the reference cast throw.
  fixture.Dialogs.DialogAnswer = [&chosen](QDialog& dialog) {
    dynamic_cast<QFileDialog&>(dialog).selectFile(chosen);
    return int(QDialog::Accepted);
  };
  window.ImportierenausvCard1->trigger();
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(fixture.Dialogs.Messages[0].Text.toStdString(),
            "2 Kontakte importiert, 1 abgewiesen:\nPfeil: das Zeichen \u201E\u2192\u201C in MEHR fehlt in der Code "
            "Page 1252\n1 Wert war länger als seine Spalte und wurde gekürzt.");
  // One customer from the setup plus the two accepted cards. The refused card leaves no gap:
  // Schulz is record 3.
  EXPECT_EQ(customers.PhysicalRecordCount(), 3);
  EXPECT_EQ(BackupGenerations(fixture.UserFolder().toStdString()).size(), 1u);
  customers.SetPhysicalRecNo(2);
  EXPECT_EQ(customers.FieldByName("Firma").AsString(), "M\xFCller GmbH");
  // The card's line feed is stored in the memo as CR LF; the export below turns it back.
  EXPECT_EQ(customers.FieldByName("Mehr").AsString(), "a\r\nb");
  EXPECT_EQ(customers.FieldByName("Kundennr").AsString().substr(0, 2), "K1");
  // The 60 letters are cut to the column's 30, which is the one shortened value the message
  // reports.
  EXPECT_EQ(customers.FieldByName("Ort").AsString(), std::string(30, 'o'));
  customers.SetPhysicalRecNo(3);
  EXPECT_EQ(customers.FieldByName("Email").AsString().substr(0, 13), "s@example.org");

  // All shown under a search: only the matching customers, and the current one stays.
  window.FilterEd->setText(QStringLiteral("müller"));
  window.Filterbtn->click();
  customers.First();
  window.FilterEd->setText(QStringLiteral("l"));
  window.Filterbtn->click();  // Alt, Müller and Schulz
  customers.First();
  // Puts the current record on Müller, the second of three, so that the check after the export can
  // tell whether the position was kept.
  customers.Next();
  chosen = fixture.Root.filePath(QStringLiteral("out.vcf"));
  window.AlleangezeigtenalsvCard1->trigger();
  std::vector<TContact> written = ReadVCards(Read(chosen));
  ASSERT_EQ(written.size(), 3u);
  EXPECT_EQ(written[1][ccName], QStringLiteral("Müller"));
  EXPECT_EQ(written[1][ccMehr], QStringLiteral("a\nb"));
  EXPECT_EQ(customers.FieldByName("Name").AsString().substr(0, 7), "M\xFCller");
  window.FilterEd->setText(QStringLiteral("schulz"));
  window.Filterbtn->click();
  customers.First();
  window.KundealsvCard1->trigger();
  written = ReadVCards(Read(chosen));
  // The same file held three cards before; a count of one shows that the export replaces its
  // content rather than appending.
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(Text(written[0]), "NAME=Schulz|EMAIL=s@example.org|");
  // Still just the import's message: neither export reported anything.
  EXPECT_EQ(fixture.Dialogs.Messages.size(), 1u) << fixture.Dialogs.AllTexts().toStdString();
}

}  // namespace
