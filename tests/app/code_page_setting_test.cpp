// The code page of tables whose header names none (a Clipper or dBase III table: language driver
// byte 0, text in a DOS code page) is chosen in the "Admin Menü", kept in the settings and used
// for the customer table from the next start on.
#include <QComboBox>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include "app/admin_form.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/table/dbf_globals.h"
#include "platform/db/field.h"
#include "tests/app/main_window_fixture.h"

namespace {

// A customer table as a DOS program leaves it: no code page in its header, "Köln" in code
// page 850 (0x94 is ö there; in the Windows code page 1252 it is a quotation mark).
void WriteDosTable(const QString& Folder) {
  TMainWindowFixture::CreateTable(Folder, {{"Ort", ftString}}, {{"Kxln"}});
  QFile file(Folder + QStringLiteral("customers.dbf"));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  const int headerSize = static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned char>(bytes[9]) << 8);
  bytes[29] = 0;
  ASSERT_EQ(bytes.mid(headerSize + 1, 4), QByteArray("Kxln"));
  bytes[headerSize + 2] = '\x94';
  file.seek(0);
  file.write(bytes);
}

TEST(CodePageSetting, TheChosenCodePageReadsATableThatNamesNone) {
  struct TCase {
    const char* What;
    const char* Stored;  // nothing stored: nullptr
    int CodePage;
    const char* Town;    // in the ANSI code page (1252)
  };
  const std::vector<TCase> cases = {
      {"nothing chosen: the Windows code page", nullptr, 0, "K\x94ln"},
      {"850 chosen", "850", 850, "K\xF6ln"},
      {"a code page the list lacks", "12345", 0, "K\x94ln"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TMainWindowFixture fixture;
    WriteDosTable(fixture.UserFolder());
    if (c.Stored != nullptr) {
      QSettings stored(fixture.IniFile(), QSettings::IniFormat);
      stored.setValue(QStringLiteral("TAdminForm/CodePageBox_CodePage"), QString::fromLatin1(c.Stored));
    }
    TMainForm& window = fixture.Start();
    ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
    EXPECT_EQ(window.AdminForm->NamedCodePage(), c.CodePage);
    EXPECT_EQ(window.Dbf1->FieldByName("ORT").AsString(), c.Town);
    fixture.Stop();
    DbfGlobals().SetNamedOpenCodePage(0);
  }
}

TEST(CodePageSetting, AChoiceInTheAdminMenuIsKeptForTheNextStart) {
  TMainWindowFixture fixture;
  WriteDosTable(fixture.UserFolder());
  {
    TMainForm& window = fixture.Start();
    EXPECT_EQ(window.Dbf1->FieldByName("ORT").AsString(), "K\x94ln");
    fixture.Dialogs.DialogAnswer = [&](QDialog& dialog) {
      auto& admin = static_cast<TAdminForm&>(dialog);
      admin.CodePageBox->setCurrentIndex(admin.CodePageBox->findData(850));
      return int(QDialog::Accepted);
    };
    window.AdminMen1->trigger();
    // The table open stays as it was read until the next start.
    EXPECT_EQ(window.Dbf1->FieldByName("ORT").AsString(), "K\x94ln");
    fixture.Stop();
  }
  QSettings stored(fixture.IniFile(), QSettings::IniFormat);
  EXPECT_EQ(stored.value(QStringLiteral("TAdminForm/CodePageBox_CodePage")).toString(), QStringLiteral("850"));
  TMainForm& window = fixture.Start();
  EXPECT_EQ(window.Dbf1->FieldByName("ORT").AsString(), "K\xF6ln");
  fixture.Stop();
  DbfGlobals().SetNamedOpenCodePage(0);
}

}  // namespace
