/*
 * Runs a dataset over DBF tables from creation to record locks, and checks both what it answers
 * and the bytes it leaves in its files. Tests that need a ready table have a helper write and
 * close t.dbf, then open it through another dataset, so that the values come from the file. Other
 * users are played by a second dataset, a forked process or direct writes to the files. The locale
 * is set while the program's static data is initialized, ahead of the test bodies, and the byte
 * strings in code pages 1252 and 850 depend on it.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "platform/db/blob_stream.h"
#include "platform/db/string_field.h"
#include "platform/os/file_system.h"
#include "platform/os/file_layer.h"
#include "tests/engine/dataset/dataset_test_support.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

// Before any dataset exists: the engine's defaults follow the locale.
const bool kLocaleSet = (UseGermanLocale(), true);

// A level-4 table with a name column, a number column and a memo, holding `names`.
void MakeTable(const TTempFolder& folder, const std::vector<std::string>& names) {
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.FieldDefs().Add("NAME", ftString, 20);
  ds.FieldDefs().Add("NUM", ftInteger);
  ds.FieldDefs().Add("NOTE", ftMemo);
  ds.CreateTable();
  ds.Open();
  // NUM gets the length of the name in bytes, so "n1000" stores 5, which the filter test counts
  // on. Two values are given for three fields, so NOTE stays without a memo.
  for (const std::string& name : names) ds.AppendRecord({name, std::to_string(name.size())});
  ds.Close();
}

// Opens `ds` on a table MakeTable made of `names`.
void OpenMadeTable(TDbfDataSet& ds, const TTempFolder& folder, const std::vector<std::string>& names) {
  MakeTable(folder, names);
  PointAt(ds, folder, "t.dbf");
  ds.Open();
}

// Another program rewrites the first memo of MakeTable's table in place (block 1, after its
// 8-byte block header).
void RewriteFirstMemoInPlace(const TTempFolder& folder, const std::string& text) {
  // Opening for both input and output keeps the existing bytes; output alone would cut the memo
  // file to nothing.
  std::fstream memo(folder.File("t.dbt"), std::ios::in | std::ios::out | std::ios::binary);
  // Block 1 starts at byte 512, so the text starts at 520. The block header is left as it is, so
  // the new text must be as long as the old one, as "HELLO" is for "hello".
  memo.seekp(512 + 8);
  memo.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

TEST(DbfDataSetTest, CreatesTheCustomerTableAndStaysClosed) {
  ASSERT_TRUE(kLocaleSet);
  TTempFolder folder;
  TDbfDataSet ds;
  PointAt(ds, folder, "customers.dbf");
  const char* names[] = {"Firma", "Name", "Vorname", "Anrede", "StrasseNr", "PLZ", "Ort",
                         "Land", "Telefon", "Fax", "Handy", "EMail", "Kundennr"};
  // Names of more than four letters get 45 characters: "Firma" has five and becomes 45 wide,
  // "Name" has four and becomes 10 wide.
  for (const char* name : names) ds.FieldDefs().Add(name, ftString, std::strlen(name) > 4 ? 45 : 10);
  ds.FieldDefs().Add("Mehr", ftMemo);
  ds.CreateTable();
  EXPECT_FALSE(ds.Active());
  EXPECT_TRUE(os::FileExists(folder.File("customers.dbf")));
  EXPECT_TRUE(os::FileExists(folder.File("customers.dbt")));
  const std::string bytes = ReadFileBytes(folder.File("customers.dbf"));
  ASSERT_GE(bytes.size(), 32u);
  // The cast matters where char is signed: the byte 0x8B would otherwise compare as a negative
  // number.
  EXPECT_EQ(0x8B, static_cast<unsigned char>(bytes[0]));
  ds.Open();
  // Thirteen text fields and the memo make fourteen. The names come back in capitals, yet a lookup
  // by "Mehr" still finds its field.
  EXPECT_EQ(14, ds.FieldCount());
  EXPECT_EQ("FIRMA", ds.Fields(0).FieldName());
  EXPECT_EQ(45, ds.Fields(0).Size());
  EXPECT_EQ(ftMemo, ds.FieldByName("Mehr").DataType());
  EXPECT_EQ(4, ds.TableLevel());
  EXPECT_EQ(1252, ds.CodePage());
  EXPECT_EQ("1.00", ds.Version());
  const std::vector<std::string> files = {folder.File("customers.dbf"), folder.File("customers.dbt")};
  std::vector<std::string> listed;
  // All three kinds are asked for, but this table has no index, so the list holds the table and
  // then its memo file.
  ds.GetFileNames(listed, dfDbf | dfMemo | dfIndex);
  EXPECT_EQ(files, listed);
  ds.Close();
  // The string form ends the name with a newline and also answers on a closed dataset.
  EXPECT_EQ(folder.File("customers.dbf") + "\n", ds.GetFileNames(dfDbf));
}

TEST(DbfDataSetTest, CreationFillsDefaultSizesAndRefusesUnsupportedKinds) {
  TTempFolder folder;
  {
    TDbfDataSet ds;
    PointAt(ds, folder, "sized.dbf");
    ds.FieldDefs().Add("TEXT", ftString, 0);
    ds.CreateTable();
    ds.Open();
    // A text field defined with size 0 is created with 30 characters instead of being refused.
    EXPECT_EQ(30, ds.FieldByName("TEXT").Size());
  }
  TDbfDataSet ds;
  PointAt(ds, folder, "bad.dbf");
  ds.FieldDefs().Add("OK", ftString, 5);
  ds.FieldDefs().Add("WHEN", ftTime);
  EXPECT_EQ("Cannot create field \"WHEN\", VCL field type A not supported by DBF.", ErrorOf([&] { ds.CreateTable(); }));
  // The definitions are checked before anything is written, so a refused creation leaves no
  // half-made file behind.
  EXPECT_FALSE(os::FileExists(folder.File("bad.dbf")));
  // Index 1 is WHEN. With it gone the same dataset can create the table, so the refusal left
  // nothing behind that blocks a second try.
  ds.FieldDefs().Delete(1);
  ds.CreateTable();
  ds.Open();
  EXPECT_EQ("Cannot perform this operation on an open dataset", ErrorOf([&] { ds.CreateTable(); }));
}

TEST(DbfDataSetTest, CheckDbfFieldDefsNamesTheBadTypeLetter) {
  TDbfDataSet ds;
  TDbfFieldDefs defs;
  defs.SetDbfVersion(xBaseIV);
  defs.Add("NAME", ftString, 10);
  EXPECT_EQ("", ErrorOf([&] { ds.CheckDbfFieldDefs(&defs); }));
  defs.AddFieldDef()->SetFieldName("COUNT");
  defs.Items(1)->SetNativeFieldType('I');
  // The number in the message is the letter's code in hexadecimal: 'I' is 73, which is 49 in base
  // 16.
  EXPECT_EQ("Invalid field type '  \"I\" (#49) ' for field 'COUNT'.", ErrorOf([&] { ds.CheckDbfFieldDefs(&defs); }));
  // The definitions still say xBaseIV, yet the same letter passes now: the check goes by the
  // dataset's level, not by the version stored in the definitions.
  ds.SetTableLevel(7);
  EXPECT_EQ("", ErrorOf([&] { ds.CheckDbfFieldDefs(&defs); }));
  // A null list has to be accepted quietly; an exception here would fail the test.
  ds.CheckDbfFieldDefs(nullptr);
}

TEST(DbfDataSetTest, FolderNameLevelAndLanguageSetters) {
  TDbfDataSet ds;
  char exe[4096] = {};
  // readlink writes no terminating zero. The buffer starts zeroed and one byte is held back, so
  // the path is a proper string at any length.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::string programFolder(exe);
  // Erasing from one past the last slash keeps the slash, which the folder comparisons below need.
  programFolder.erase(programFolder.rfind('/') + 1);
  // A relative folder gains its trailing delimiter and is resolved against the folder of the
  // running program, not against the current directory.
  ds.SetFilePath("data");
  EXPECT_EQ("data/", ds.FilePath());
  EXPECT_EQ(programFolder + "data/", ds.FilePathFull());
  ds.SetFilePath("");
  EXPECT_EQ(programFolder, ds.AbsolutePath());
  // A table name that carries a path is split: the name alone stays in TableName, and the path
  // decides AbsolutePath.
  ds.SetTableName("/srv/cards/customers.dbf");
  EXPECT_EQ("customers.dbf", ds.TableName());
  EXPECT_EQ("/srv/cards/", ds.AbsolutePath());
  // Level 5 is not taken over and the dataset reports 4, while 25 below is kept as given.
  ds.SetTableLevel(5);
  EXPECT_EQ(4, ds.TableLevel());
  ds.SetTableLevel(25);
  EXPECT_EQ(25, ds.TableLevel());

  TTempFolder folder;
  MakeTable(folder, {"a"});
  TDbfDataSet open;
  PointAt(open, folder, "t.dbf");
  open.Open();
  const std::string openError = "Cannot perform this operation on an open dataset";
  EXPECT_EQ(openError, ErrorOf([&] { open.SetFilePath("x"); }));
  EXPECT_EQ(openError, ErrorOf([&] { open.SetTableName("x.dbf"); }));
  EXPECT_EQ(openError, ErrorOf([&] { open.SetTableLevel(3); }));
  EXPECT_EQ(openError, ErrorOf([&] { open.SetLanguageID(3); }));
}

TEST(DbfDataSetTest, MissingTableFailsWithTheFileNameOrIsCreatedOnRequest) {
  TTempFolder folder;
  TDbfDataSet ds;
  PointAt(ds, folder, "none.dbf");
  // The failed open must also leave the dataset inactive, because the same object is opened again
  // below in another mode.
  EXPECT_EQ("Open: file not found: \"" + folder.File("none.dbf") + "\".", ErrorOf([&] { ds.Open(); }));
  EXPECT_FALSE(ds.Active());

  ds.SetOpenMode(omAutoCreate);
  ds.FieldDefs().Add("NAME", ftString, 8);
  bool asked = false;
  // The handler can veto the creation by clearing its second argument. Open then returns without
  // an error, so a caller has to look at Active to learn that no table was opened.
  ds.BeforeAutoCreate = [&](TDbfDataSet&, bool& create) {
    asked = true;
    create = false;
  };
  ds.Open();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(ds.Active());
  EXPECT_FALSE(os::FileExists(folder.File("none.dbf")));
  // With no handler to object, the same Open creates the table from FieldDefs and leaves it open.
  ds.BeforeAutoCreate = nullptr;
  ds.Open();
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(1, ds.FieldCount());
}

TEST(DbfDataSetTest, EmptyTableAnswersEndAtOnce) {
  TTempFolder folder;
  MakeTable(folder, {});
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.Open();
  // With no record to stand on, both ends hold at once and the record number is 0.
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(0, ds.RecordCount());
  EXPECT_EQ(0, ds.ExactRecordCount());
  EXPECT_EQ(0, ds.PhysicalRecordCount());
  EXPECT_EQ(0, ds.RecNo());
  // IsDeleted answers true when there is no current record, so true alone does not prove that a
  // flagged record exists.
  EXPECT_TRUE(ds.IsDeleted());
  EXPECT_TRUE(ds.FieldByName("NAME").IsNull());
}

TEST(DbfDataSetTest, RecordsWrittenReadBackInAnotherDataset) {
  TTempFolder folder;
  // Text handed to fields is in the ANSI code page (1252 here).
  MakeTable(folder, {"M\xFCller", "Zo\xEB", "\xC4rger"});
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.Open();
  EXPECT_EQ((std::vector<std::string>{"M\xFCller", "Zo\xEB", "\xC4rger"}), Names(ds));
  EXPECT_EQ(3, ds.RecordCount());
  ds.First();
  ds.Next();
  // With no index in use, the logical and the physical record number are the same.
  EXPECT_EQ(2, ds.RecNo());
  EXPECT_EQ(2, ds.PhysicalRecNo());
  // "Zo\xEB" is three bytes in code page 1252, so NUM is 3; in UTF-8 the same name would take
  // four.
  EXPECT_EQ(3, ds.FieldByName("NUM").AsInteger());
  // A new table gets the driver of the ANSI code page: the bytes are stored unchanged.
  const std::string bytes = ReadFileBytes(folder.File("t.dbf"));
  EXPECT_NE(std::string::npos, bytes.find("M\xFCller"));
}

TEST(DbfDataSetTest, TextIsTranslatedToTheTablesCodePage) {
  TTempFolder folder;
  {
    TDbfDataSet ds;
    PointAt(ds, folder, "oem.dbf");
    ds.SetLanguageID(0x10);  // dBase, code page 850, German
    ds.FieldDefs().Add("NAME", ftString, 10);
    ds.FieldDefs().Add("NOTE", ftMemo);
    ds.CreateTable();
    ds.Open();
    EXPECT_EQ(850, ds.CodePage());
    std::string longNote;
    // With its 8-byte header the memo needs 908 bytes and so runs over the end of a 512-byte
    // block, which tests translation across that border too.
    for (int i = 0; i < 300; ++i) longNote += "\xC4\xD6\xDC";  // ÄÖÜ in 1252, 900 bytes
    ds.AppendRecord({"\xC4pfel"});
    // AppendRecord leaves the new record current, so Edit works on it without any move.
    ds.Edit();
    ds.FieldByName("NOTE").SetAsString(longNote);
    ds.Post();
    EXPECT_EQ(longNote, ds.FieldByName("NOTE").AsString());
  }
  const std::string table = ReadFileBytes(folder.File("oem.dbf"));
  // The letter 0xC4 of code page 1252 is 0x8E in code page 850, so finding this byte shows that
  // the text was translated on its way to the file.
  EXPECT_NE(std::string::npos, table.find("\x8E" "pfel"));
  const std::string memo = ReadFileBytes(folder.File("oem.dbt"));
  EXPECT_NE(std::string::npos, memo.find("\x8E\x99\x9A\x8E\x99\x9A"));
  // The note holds 0xC4 three hundred times before translation, so a single one left in the file
  // would mean that part of it was stored untranslated.
  EXPECT_EQ(std::string::npos, memo.find('\xC4'));
  TDbfDataSet ds;
  PointAt(ds, folder, "oem.dbf");
  ds.Open();
  EXPECT_EQ("\xC4pfel", ds.FieldByName("NAME").AsString());
  EXPECT_EQ(900u, ds.FieldByName("NOTE").AsString().size());
  // The offset 510 is 170 times 3, so the piece starts on a whole triple. It lies past the 504
  // bytes of text that fit in the first block behind the header.
  EXPECT_EQ("\xC4\xD6\xDC", ds.FieldByName("NOTE").AsString().substr(510, 3));
}

// Reading into the caller's string gives what AsString gives, whatever the string held before:
// text translated from the table's code page, empty fields and memos, in both orders.
TEST(DbfDataSetTest, TextReadIntoTheCallersStringMatchesAsString) {
  TTempFolder folder;
  for (const std::uint8_t languageId : {std::uint8_t{0}, std::uint8_t{0x10}}) {  // ANSI, code page 850
    const std::string name = "t" + std::to_string(languageId) + ".dbf";
    TDbfDataSet ds;
    PointAt(ds, folder, name);
    ds.SetLanguageID(languageId);
    ds.FieldDefs().Add("NAME", ftString, 20);
    ds.FieldDefs().Add("NOTE", ftMemo);
    ds.CreateTable();
    ds.Open();
    ds.AppendRecord({"\xC4pfel und Birnen 20"});
    ds.Edit();
    ds.FieldByName("NOTE").SetAsString("M\xFCller");
    ds.Post();
    ds.AppendRecord({""});
    ds.AppendRecord({"Zo\xEB"});
    // Closing and opening again makes the reads below start from the stored table instead of the
    // state left by the appends.
    ds.Close();
    ds.Open();
    const std::vector<std::vector<std::string>> expected = {
        {"\xC4pfel und Birnen 20", "M\xFCller"}, {"", ""}, {"Zo\xEB", ""}};
    // Both strings are declared outside the loop, so each read meets the text of the record
    // before. On the second record, whose fields are empty, a read that did not clear its target
    // would still show "\xC4pfel und Birnen 20".
    std::string text = "left over from before", note = "left over from before";
    std::size_t record = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++record) {
      // This stops the test before an extra record could index past the expected rows; the count
      // after the loop catches missing ones.
      ASSERT_LT(record, expected.size());
      ds.FieldByName("NAME").AsStringTo(text);
      ds.FieldByName("NOTE").AsStringTo(note);
      EXPECT_EQ(text, expected[record][0]) << name << " record " << record;
      EXPECT_EQ(note, expected[record][1]) << name << " record " << record;
      EXPECT_EQ(text, ds.FieldByName("NAME").AsString());
    }
    EXPECT_EQ(record, expected.size());
  }
}

// A text field reads what was written whatever lies where its bytes are: translated from the
// table's code page before, inside and after runs of ASCII, the full width, cut at a zero byte
// (other programs pad with them), and through the translation event when one is set.
TEST(DbfDataSetTest, TextFieldsReadAsTheyWereWritten) {
  TTempFolder folder;
  // The texts put the first byte outside ASCII at positions 1, 8, 9 and 16, and one fills all 20
  // characters. Some literals are split because a hex escape would otherwise swallow a following
  // letter such as b or e. "ZERO1234" must stay last, since the last expected text is replaced
  // below.
  const std::vector<std::string> texts = {
      "\xC4", "abcdefg\xFC", "abcdefgh\xFC", "abcdefghijklmno\xFCp", "\xDF" "bcdefghijklmnopqrs",
      "Gr\xFC\xDF" "e aus M\xFCnchen", "12345678901234567890", "  two blanks first", "ZERO1234"};
  for (const std::uint8_t languageId : {std::uint8_t{0}, std::uint8_t{0x10}}) {  // ANSI, code page 850
    SCOPED_TRACE(languageId);
    const std::string name = "t" + std::to_string(languageId) + ".dbf";
    {
      TDbfDataSet ds;
      PointAt(ds, folder, name);
      ds.SetLanguageID(languageId);
      ds.FieldDefs().Add("NAME", ftString, 20);
      ds.CreateTable();
      ds.Open();
      for (const std::string& text : texts) ds.AppendRecord({text});
    }
    // Another program wrote zero bytes into the last record's text.
    std::string bytes = ReadFileBytes(folder.File(name));
    const std::size_t zero = bytes.find("ZERO1234");
    ASSERT_NE(zero, std::string::npos);
    // The digits give way to four bytes, so no offset in the file moves. The explicit length keeps
    // the zeros, and the field then holds "ZERO", a zero, "ab" and another zero; reading stops at
    // the first zero, so "ab" must not show.
    bytes.replace(zero + 4, 4, std::string("\0" "ab\0", 4));
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before the dataset opens it.
    std::ofstream(folder.File(name), std::ios::binary | std::ios::trunc) << bytes;

    std::vector<std::string> expected = texts;
    expected.back() = "ZERO";
    TDbfDataSet ds;
    PointAt(ds, folder, name);
    // No language is set on this dataset, so the code page has to come from the table itself.
    ds.Open();
    std::vector<std::string> read, readInto;
    std::string into = "left over from before";
    for (ds.First(); !ds.Eof(); ds.Next()) {
      read.push_back(ds.FieldByName("NAME").AsString());
      ds.FieldByName("NAME").AsStringTo(into);
      readInto.push_back(into);
    }
    EXPECT_EQ(read, expected);
    EXPECT_EQ(readInto, expected);

    // The handler fills Dest, ends it with a zero and returns the length without that zero.
    // Turning 'a' into 'A' is a change no code page makes, so it shows that the handler was used.
    ds.OnTranslate = [](TDbfDataSet&, const char* Src, char* Dest, bool) {
      std::int32_t length = 0;
      for (; Src[length] != '\0'; ++length) Dest[length] = Src[length] == 'a' ? 'A' : Src[length];
      Dest[length] = '\0';
      return length;
    };
    ds.First();
    // Two records past the first is the third text, "abcdefgh" followed by one byte outside ASCII.
    // Just the eight ASCII letters are compared, because the handler copies that last byte as it
    // gets it.
    ds.MoveBy(2);
    EXPECT_EQ(ds.FieldByName("NAME").AsString().substr(0, 8), "Abcdefgh");
  }
}

TEST(DbfDataSetTest, InsertPostsAndMakesTheNewRecordCurrent) {
  TTempFolder folder;
  MakeTable(folder, {"a", "b"});
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.Open();
  ds.Next();
  // Insert is called on record 2, but Post stores the new record at the end of the file, as number
  // 3, and stays on it.
  ds.Insert();
  ds.FieldByName("NAME").SetAsString("new");
  ds.Post();
  EXPECT_EQ("new", ds.FieldByName("NAME").AsString());
  EXPECT_EQ(3, ds.PhysicalRecNo());
  ds.Insert();
  // A cancelled insert goes back to the record that was current before it and adds nothing to the
  // file.
  ds.Cancel();
  EXPECT_EQ("new", ds.FieldByName("NAME").AsString());
  EXPECT_EQ(3, ds.PhysicalRecordCount());
}

TEST(DbfDataSetTest, DeleteFlagsTheRecordAndUndeleteRecallsIt) {
  TTempFolder folder;
  MakeTable(folder, {"a", "b", "c"});
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.Open();
  ds.Next();
  // While deleted records are hidden, the cursor moves on to the next record shown, here "c".
  ds.Delete();
  EXPECT_EQ("c", ds.FieldByName("NAME").AsString());
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), Names(ds));
  // RecordCount includes the flagged record, whereas ExactRecordCount counts those the dataset
  // shows.
  EXPECT_EQ(3, ds.RecordCount());
  EXPECT_EQ(2, ds.ExactRecordCount());
  const std::string bytes = ReadFileBytes(folder.File("t.dbf"));
  // Header length and record size are stored low byte first. The casts keep bytes above 127 from
  // turning negative before they are combined.
  const std::size_t header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  const std::size_t recordSize = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
  // The first byte of a record is its deletion flag, and the second record starts one record size
  // behind the header.
  EXPECT_EQ('*', bytes[header + recordSize]);

  ds.SetShowDeleted(true);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Names(ds));
  ds.First();
  ds.Next();
  EXPECT_TRUE(ds.IsDeleted());
  ds.Undelete();
  EXPECT_EQ(dsEdit, ds.State());
  ds.Cancel();  // the recall is already in the file
  EXPECT_EQ(' ', ReadFileBytes(folder.File("t.dbf"))[header + recordSize]);
  ds.SetShowDeleted(false);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Names(ds));

  // All records deleted: none shown, but still counted.
  while (!ds.IsEmpty()) {
    // Delete flags one shown record per round, so the loop ends after three rounds with nothing
    // left to show.
    ds.First();
    ds.Delete();
  }
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(3, ds.RecordCount());
  EXPECT_EQ(0, ds.ExactRecordCount());
}

TEST(DbfDataSetTest, DuplicateFieldNamesAreNumbered) {
  TTempFolder folder;
  TDbfDataSet maker;
  PointAt(maker, folder, "dup.dbf");
  TDbfFieldDefs defs;
  defs.SetDbfVersion(xBaseIV);
  defs.Add("NAME", ftString, 5);
  defs.Add("NAME", ftString, 6);
  maker.CreateTableEx(&defs);
  TDbfDataSet ds;
  PointAt(ds, folder, "dup.dbf");
  ds.Open();
  ASSERT_EQ(2, ds.FieldCount());
  EXPECT_EQ("NAME", ds.Fields(0).FieldName());
  EXPECT_EQ("NAME2", ds.Fields(1).FieldName());
  // The number is added to the table's field definitions as well as to the dataset's fields, so
  // both sides agree on the name. The size 6 confirms that NAME2 is still the second column.
  EXPECT_EQ("NAME2", ds.DbfFieldDefs()->Items(1)->FieldName());
  EXPECT_EQ(6, ds.Fields(1).Size());
}

TEST(DbfDataSetTest, BookmarksAndRecordNumbers) {
  TTempFolder folder;
  std::vector<std::string> names;
  for (int i = 1; i <= 40; ++i) names.push_back("n" + std::to_string(i));
  MakeTable(folder, names);
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.Open();
  // The dataset stands on record 1 after opening, so nine steps lead to record 10.
  ds.MoveBy(9);
  const TBookmark tenth = ds.GetBookmark();
  ds.Last();
  EXPECT_EQ("n40", ds.FieldByName("NAME").AsString());
  ds.GotoBookmark(tenth);
  EXPECT_EQ("n10", ds.FieldByName("NAME").AsString());
  // These bookmarks are built by hand as four-byte integers. Zero leads to the first record and
  // the largest 32-bit value to the last, although neither is the number of a record in this
  // table.
  TBookmark zero(4, 0), last(4, 0);
  const std::int32_t max = INT32_MAX;
  std::memcpy(last.data(), &max, 4);
  ds.GotoBookmark(zero);
  EXPECT_EQ("n1", ds.FieldByName("NAME").AsString());
  ds.GotoBookmark(last);
  EXPECT_EQ("n40", ds.FieldByName("NAME").AsString());
  EXPECT_EQ(-1, ds.CompareBookmarks(tenth, last));
  EXPECT_EQ(1, ds.CompareBookmarks(last, tenth));
  // An empty bookmark sorts behind a filled one, and two empty ones are equal.
  EXPECT_EQ(-1, ds.CompareBookmarks(tenth, {}));
  EXPECT_EQ(1, ds.CompareBookmarks({}, tenth));
  EXPECT_EQ(0, ds.CompareBookmarks({}, {}));
  ds.SetRecNo(25);
  EXPECT_EQ("n25", ds.FieldByName("NAME").AsString());
  ds.SetPhysicalRecNo(7);
  EXPECT_EQ("n7", ds.FieldByName("NAME").AsString());
  EXPECT_EQ(7, ds.RecNo());
}

// A filter expression walks a shared table in pieces, not with a read of the header for every
// record it looks at; RECCOUNT() still counts what another program appended since.
TEST(DbfDataSetTest, AFilterReadsTheTableInPiecesAndRecCountSeesOthersAppends) {
  TTempFolder folder;
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("n" + std::to_string(i));
  MakeTable(folder, names);
  // The layer outlives the tables, whose closing still goes through its streams.
  TFaultFileLayer layer;
  // MakeTable has already run, so building the table does not pass through the layer; the two
  // datasets below are opened while it is in force.
  os::TFileLayerScope scope(layer);
  TDbfDataSet ds, other;
  PointAt(ds, folder, "t.dbf");
  PointAt(other, folder, "t.dbf");
  ds.Open();
  other.Open();
  ds.SetFilter("NUM = 5");
  ds.SetFiltered(true);
  // The counters are cleared after opening and filtering, so the limit below is for the walk
  // alone.
  layer.Reset();
  // NUM is the length of the name, and "n1000" to "n2999" are the 2000 names with five letters.
  EXPECT_EQ(Names(ds).size(), 2000u);  // the names of five letters
  // A read for each record would come to 3000 or more, so staying under 300 means that over ten
  // records arrive per read.
  EXPECT_LT(layer.Reads(), 300);
  // The table has exactly 3000 records, so the first condition is false for each of them until
  // another one is added.
  ds.SetFilter("RECCOUNT() > 3000 .AND. NUM = 5");
  EXPECT_TRUE(Names(ds).empty());
  // The count becomes 3001, which makes the first condition true throughout. The new record has 5
  // in NUM as well, so it joins the 2000 matches.
  other.AppendRecord({"later", "5"});
  ds.Refresh();
  EXPECT_EQ(Names(ds).size(), 2001u);
}

TEST(DbfDataSetTest, FilterEventSeesEachRecordAndTogglingRefetches) {
  TTempFolder folder;
  MakeTable(folder, {"Anna", "Bernd", "Anton", "Clara"});
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.Open();
  std::string prefix = "An";
  ds.OnFilterRecord = [&](TDataSet& d, bool& accept) {
    // Searching backwards from position 0 can match at the start alone, so this tests for a prefix
    // without scanning the name.
    accept = d.FieldByName("NAME").AsString().rfind(prefix, 0) == 0;
  };
  ds.SetFiltered(true);
  EXPECT_EQ((std::vector<std::string>{"Anna", "Anton"}), Names(ds));
  EXPECT_EQ(4, ds.RecordCount());
  EXPECT_EQ(2, ds.ExactRecordCount());
  // The handler holds prefix by reference, but the dataset cannot see that it changed. Switching
  // the filter off and on makes it fetch again and land on the first record that now passes.
  prefix = "C";
  ds.SetFiltered(false);
  ds.SetFiltered(true);
  EXPECT_EQ("Clara", ds.FieldByName("NAME").AsString());
}

TEST(DbfDataSetTest, MemoStreamsFollowTheirModes) {
  TTempFolder folder;
  TDbfDataSet ds;
  OpenMadeTable(ds, folder, {"a", "b"});
  // The reference stays in use through edits, posts and moves; it reads whatever record is current
  // at the time.
  TField& note = ds.FieldByName("NOTE");
  EXPECT_EQ("Dataset not in edit or insert mode", ErrorOf([&] { ds.CreateBlobStream(note, bmWrite); }));
  ds.Edit();
  note.SetAsString("first line\r\nsecond line");
  ds.Post();
  // The record carries the block number the memo was written to.
  char digits[11] = {};
  // The address is the file's bytes plus the header length plus the field's offset in the record.
  // Both strings returned by ReadFileBytes live until the end of this statement, so the copy must
  // happen within it. The low byte of the header length is enough for a header this short.
  std::memcpy(digits, ds.DbfFile()->FieldDefs().Items(2)->Offset() + ReadFileBytes(folder.File("t.dbf")).data() +
                          static_cast<unsigned char>(ReadFileBytes(folder.File("t.dbf"))[8]),
              10);
  // The block number is stored as ten digits padded with zeros. This first memo lands in block 1,
  // the block that RewriteFirstMemoInPlace overwrites.
  EXPECT_EQ("0000000001", std::string(digits));
  ds.Next();
  EXPECT_EQ("", note.AsString());
  ds.Prior();
  EXPECT_EQ("first line\r\nsecond line", note.AsString());

  // Opened for writing and left alone, the memo is stored empty; read-only opens change nothing.
  ds.Edit();
  { TBlobStreamPtr reader = ds.CreateBlobStream(note, bmRead); }
  ds.Post();
  EXPECT_EQ("first line\r\nsecond line", note.AsString());
  ds.Edit();
  { TBlobStreamPtr writer = ds.CreateBlobStream(note, bmWrite); }
  // Merely opening and releasing a write stream counts as a change, so the post below stores an
  // empty memo.
  EXPECT_TRUE(ds.Modified());
  ds.Post();
  EXPECT_TRUE(note.IsNull());

  // A read-write stream keeps what it is not told to change, even after a reader looked at it.
  ds.Edit();
  note.SetAsString("keep me");
  ds.Post();
  ds.Edit();
  {
    TBlobStreamPtr rw = ds.CreateBlobStream(note, bmReadWrite);
    // Asking for the field while the stream is open makes a second reader look at the memo; the
    // stream must still keep the old text afterwards.
    EXPECT_FALSE(note.IsNull());
  }
  ds.Post();
  EXPECT_EQ("keep me", note.AsString());

  // A new record's memo is written before the record.
  ds.Append();
  ds.FieldByName("NAME").SetAsString("c");
  note.SetAsString("fresh");
  ds.Post();
  // A second dataset has to find the memo through the block number in the stored record, so it
  // sees the text if both reached the files and agree.
  TDbfDataSet other;
  PointAt(other, folder, "t.dbf");
  other.Open();
  other.Last();
  EXPECT_EQ("c", other.FieldByName("NAME").AsString());
  EXPECT_EQ("fresh", other.FieldByName("NOTE").AsString());
}

TEST(DbfDataSetTest, AStreamHeldPastCloseStaysUsable) {
  TTempFolder folder;
  MakeTable(folder, {"a"});
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.Open();
  ds.Edit();
  ds.FieldByName("NOTE").SetAsString("text");
  ds.Post();
  // Reading needs no edit mode, so the stream is taken while browsing. It is first read after
  // Close, when the table behind it is no longer open.
  TBlobStreamPtr held = ds.CreateBlobStream(ds.FieldByName("NOTE"), bmRead);
  ds.Close();
  char text[5] = {};
  EXPECT_EQ(4, held->Read(text, 4));
  EXPECT_STREQ("text", text);
}

TEST(DbfDataSetTest, ReadOnlyDatasetRefusesChanges) {
  TTempFolder folder;
  MakeTable(folder, {"a"});
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.SetReadOnly(true);
  ds.Open();
  EXPECT_FALSE(ds.CanModify());
  EXPECT_EQ("Cannot modify a read-only dataset", ErrorOf([&] { ds.Edit(); }));
}

TEST(DbfDataSetTest, LocksAndExclusiveUse) {
  TTempFolder folder;
  MakeTable(folder, {"a"});
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  EXPECT_EQ("Cannot perform this operation on a closed dataset", ErrorOf([&] { ds.LockTable(false); }));
  EXPECT_EQ("Cannot perform this operation on a closed dataset", ErrorOf([&] { ds.UnlockTable(); }));
  // Exclusive use can be asked for on a closed dataset and, further down, on an open one;
  // EndExclusive takes it back in both cases.
  ds.TryExclusive();
  EXPECT_TRUE(ds.Exclusive());
  ds.EndExclusive();
  EXPECT_FALSE(ds.Exclusive());
  ds.Open();
  EXPECT_TRUE(ds.LockTable(false));
  ds.UnlockTable();
  ds.TryExclusive();
  EXPECT_TRUE(ds.Exclusive());
  // Taking exclusive use of the open table must not turn the dataset read-only.
  EXPECT_FALSE(ds.ReadOnly());
  ds.EndExclusive();
  EXPECT_FALSE(ds.Exclusive());
}

// The other end of a pipe pair to a forked process; closing it ends the child's waiting.
struct TChildGuard {
  // A negative number means that there is no child to wait for; the test puts it back once it has
  // collected the child itself.
  pid_t Pid = -1;
  int ToChild = -1, FromChild = -1;
  ~TChildGuard() {
    // The pipes are closed before the wait. A child blocked in read then sees the end of its input
    // and exits, whereas waiting first could block both processes for good.
    if (ToChild >= 0) close(ToChild);
    if (FromChild >= 0) close(FromChild);
    if (Pid > 0) waitpid(Pid, nullptr, 0);
  }
  bool Send(char c) const { return write(ToChild, &c, 1) == 1; }
  char Receive() const {
    char c = 0;
    // A closed pipe or a failed read gives a zero character, so the caller's comparison with a
    // letter fails instead of passing on stale data.
    return read(FromChild, &c, 1) == 1 ? c : '\0';
  }
};

// A record that another process holds locked cannot be edited; it can once that process cancels.
TEST(DbfDataSetTest, EditingARecordLockedByAnotherProcessFailsAtOnce) {
  TTempFolder folder;
  MakeTable(folder, {"a", "b"});
  int toChild[2], toParent[2];
  ASSERT_EQ(0, pipe(toChild));
  ASSERT_EQ(0, pipe(toParent));
  // The fork comes before this test opens a dataset of its own, so parent and child each open the
  // table for themselves and share no open file.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child must give up its own copy of the writing end, or its read would never see the end
    // of input when the parent closes the pipe.
    close(toChild[1]);
    close(toParent[0]);
    char command = 0;
    int status = 1;
    try {
      TDbfDataSet ds;
      PointAt(ds, folder, "t.dbf");
      ds.Open();
      ds.Edit();
      // The "L" goes out once Edit has succeeded, and the read then keeps the record in edit until
      // the parent answers.
      if (write(toParent[1], "L", 1) == 1 && read(toChild[0], &command, 1) == 1) {
        ds.Cancel();
        if (write(toParent[1], "C", 1) == 1 && read(toChild[0], &command, 1) == 1) status = 0;
      }
    } catch (...) {
    }
    // _exit skips the destructors of this copied process. Without it the child's copy of the
    // temporary folder would remove the files the parent is still using. The status is 0 if every
    // step above worked.
    _exit(status);
  }
  // With the child's ends closed here, a child that dies early gives an end of input to Receive
  // rather than an endless wait.
  close(toChild[0]);
  close(toParent[1]);
  TChildGuard guard;
  guard.Pid = child;
  guard.ToChild = toChild[1];
  guard.FromChild = toParent[0];
  ASSERT_EQ('L', guard.Receive());
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.Open();
  EXPECT_EQ("Record locked.", ErrorOf([&] { ds.Edit(); }));
  // The refused edit leaves the dataset browsing, so it can move to another record and edit that
  // one.
  EXPECT_EQ(dsBrowse, ds.State());
  ds.Next();
  ds.Edit();  // another record is free
  ds.Cancel();
  // The cursor goes back to the record the child still holds, so the edit below retries the one
  // that was refused.
  ds.First();
  ASSERT_TRUE(guard.Send('c'));
  // Waiting for the answer ensures that the child has finished its Cancel before the record is
  // tried again.
  ASSERT_EQ('C', guard.Receive());
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("mine");
  ds.Post();
  ASSERT_TRUE(guard.Send('q'));
  int status = -1;
  waitpid(child, &status, 0);
  // The child has just been collected for its exit status, so the guard must not wait for the same
  // process number again.
  guard.Pid = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ("mine", ds.FieldByName("NAME").AsString());
}

TEST(DbfDataSetTest, ChangesOfAnotherUserShowAfterRefresh) {
  TTempFolder folder;
  MakeTable(folder, {"a", "b", "c"});
  TDbfDataSet reader, writer;
  PointAt(reader, folder, "t.dbf");
  PointAt(writer, folder, "t.dbf");
  reader.Open();
  writer.Open();
  // This fetch reads the following records ahead, so the reader may hold the old "b" when the
  // writer changes it.
  EXPECT_EQ("a", reader.FieldByName("NAME").AsString());
  writer.Next();
  writer.Edit();
  writer.FieldByName("NAME").SetAsString("B2");
  writer.Post();
  writer.AppendRecord({"d"});
  // The records read ahead with the first one are given up by a refresh.
  reader.Refresh();
  reader.Next();
  EXPECT_EQ("B2", reader.FieldByName("NAME").AsString());
  EXPECT_EQ((std::vector<std::string>{"a", "B2", "c", "d"}), Names(reader));
}

// Records read ahead count as read for a moment only: after a pause, a change another user made
// meanwhile shows without a refresh.
TEST(DbfDataSetTest, RecordsReadAheadAreReadAgainAfterAPause) {
  TTempFolder folder;
  MakeTable(folder, {"a", "b", "c"});
  TDbfDataSet reader, writer;
  PointAt(reader, folder, "t.dbf");
  PointAt(writer, folder, "t.dbf");
  reader.Open();
  writer.Open();
  EXPECT_EQ("a", reader.FieldByName("NAME").AsString());
  writer.Next();
  writer.Edit();
  writer.FieldByName("NAME").SetAsString("B2");
  writer.Post();
  // The pause is a tenth of a second, longer than records read ahead are trusted; without it the
  // old "b" could still be served.
  usleep(100'000);
  reader.Next();
  EXPECT_EQ("B2", reader.FieldByName("NAME").AsString());
}

// A filtered fetch that passes over refused records reads the clock only now and then, but the
// filter's event may pause: a change made meanwhile to a record further on still shows.
TEST(DbfDataSetTest, RecordsReadAheadAreReadAgainAfterAPausingFilterEvent) {
  TTempFolder folder;
  MakeTable(folder, {"a", "b", "c", "d"});
  TDbfDataSet reader, writer;
  PointAt(reader, folder, "t.dbf");
  PointAt(writer, folder, "t.dbf");
  reader.Open();
  writer.Open();
  bool paused = false;
  reader.OnFilterRecord = [&](TDataSet& d, bool& accept) {
    const std::string name = d.FieldByName("NAME").AsString();
    // The flag limits the change and the pause to one run, since the filter may be asked about "b"
    // more than once.
    if (name == "b" && !paused) {
      paused = true;
      // The writer has no filter and stands on record 1, so two steps bring it to "c", the record
      // the reader will reach next.
      writer.Next();
      writer.Next();
      writer.Edit();
      writer.FieldByName("NAME").SetAsString("C2");
      writer.Post();
      usleep(100'000);
    }
    // Refusing "b" makes the same fetch go on to "c", so the pause falls in the middle of one
    // fetch.
    accept = name != "b";
  };
  reader.SetFiltered(true);
  EXPECT_EQ("a", reader.FieldByName("NAME").AsString());
  reader.Next();
  // If the handler had not paused by now, the comparison below would prove nothing about reading
  // again.
  EXPECT_TRUE(paused);
  EXPECT_EQ("C2", reader.FieldByName("NAME").AsString());
}

TEST(DbfDataSetTest, MemoryStorageKeepsTheTableInAStream) {
  TDbfDataSet ds;
  ds.SetStorage(stoMemory);
  ds.FieldDefs().Add("NAME", ftString, 8);
  // Neither a file name nor CreateTable is needed: in memory, opening makes the table from
  // FieldDefs.
  ds.Open();
  ASSERT_TRUE(ds.Active());
  ASSERT_NE(nullptr, ds.UserStream());
  ds.AppendRecord({"mem"});
  ds.Close();
  // The stream outlives Close, so this second open finds the stored record instead of starting an
  // empty table.
  ds.Open();
  EXPECT_EQ(1, ds.RecordCount());
  EXPECT_EQ("mem", ds.FieldByName("NAME").AsString());
}

TEST(DbfDataSetTest, PersistentAndCalculatedFields) {
  TTempFolder folder;
  MakeTable(folder, {"one", "two"});
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  auto name = std::make_unique<TStringField>(20);
  name->SetFieldName("NAME");
  // Once fields are added by hand, the dataset no longer makes its own from the table. NUM and
  // NOTE therefore stay out, and the count is 2.
  ds.AddField(std::move(name));
  auto shout = std::make_unique<TStringField>(30);
  shout->SetFieldName("SHOUT");
  shout->SetFieldKind(fkCalculated);
  ds.AddField(std::move(shout));
  ds.OnCalcFields = [](TDataSet& d) {
    // The check sits in the handler so that it holds for each calculation, including the one an
    // edit sets off.
    EXPECT_EQ(dsCalcFields, d.State());
    d.FieldByName("SHOUT").SetAsString(d.FieldByName("NAME").AsString() + "!");
  };
  ds.Open();
  EXPECT_EQ(2, ds.FieldCount());
  EXPECT_EQ(nullptr, ds.FindField("NUM"));
  EXPECT_EQ("one!", ds.FieldByName("SHOUT").AsString());
  ds.Next();
  EXPECT_EQ("two!", ds.FieldByName("SHOUT").AsString());
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("zwei");
  // Assigning NAME recalculates SHOUT at once, before anything is posted.
  EXPECT_EQ("zwei!", ds.FieldByName("SHOUT").AsString());
  ds.Cancel();
  ds.Close();
  ds.Open();
  // The fields added by hand survive closing, and the cancelled "zwei" has not reached the table.
  EXPECT_EQ("one!", ds.FieldByName("SHOUT").AsString());
}

// A record without a memo reads an empty memo, also while someone holds the field's stream, yet
// an unposted memo of a new record reads as written, and a memo read before is read again after
// a record without one (another program may have rewritten it meanwhile).
TEST(DbfDataSetTest, RecordsWithoutAMemoReadAnEmptyOne) {
  TTempFolder folder;
  TDbfDataSet ds;
  OpenMadeTable(ds, folder, {"a", "b"});
  TField& note = ds.FieldByName("NOTE");
  ds.Edit();
  note.SetAsString("hello");
  ds.Post();
  {
    TBlobStreamPtr held = ds.CreateBlobStream(note, bmRead);
    // The stream on the first record's memo is still held here, yet the field must follow the
    // cursor to a record without one.
    ds.Next();
    EXPECT_EQ("", note.AsString());
    ds.Prior();
    EXPECT_EQ("hello", note.AsString());
  }
  ds.Next();
  EXPECT_EQ("", note.AsString());
  EXPECT_TRUE(note.IsNull());
  // The rewrite happens while the cursor is on the record without a memo, so going back shows
  // whether the first memo is read from the file again.
  RewriteFirstMemoInPlace(folder, "HELLO");
  ds.Prior();
  EXPECT_EQ("HELLO", note.AsString());

  ds.Append();
  EXPECT_EQ("", note.AsString());
  note.SetAsString("draft");
  EXPECT_EQ("draft", note.AsString());
  ds.Cancel();
  // Record "b" is the last one again, so the empty memo shows that the cancelled draft was neither
  // stored nor kept in memory.
  ds.Last();
  EXPECT_EQ("", note.AsString());
}

TEST(DbfDataSetTest, AMemoIsReadOnceUntilEditingAsksForItAgain) {
  TTempFolder folder;
  TDbfDataSet ds;
  OpenMadeTable(ds, folder, {"a"});
  ds.Edit();
  ds.FieldByName("NOTE").SetAsString("hello");
  ds.Post();
  // This read fetches the memo, and the next one without an edit gives the same text although the
  // file has changed in between.
  EXPECT_EQ("hello", ds.FieldByName("NOTE").AsString());
  RewriteFirstMemoInPlace(folder, "HELLO");
  EXPECT_EQ("hello", ds.FieldByName("NOTE").AsString());
  // Edit drops the memo held so far, so that a change starts from what the file contains now.
  ds.Edit();
  EXPECT_EQ("HELLO", ds.FieldByName("NOTE").AsString());
  ds.Cancel();
}

// A Visual FoxPro character field marked binary (NOCPTRANS) keeps its bytes as stored, both ways;
// its neighbour in the table's code page (850 here) is translated as ever.
TEST(DbfDataSetTest, BinaryFoxProTextIsNotTranslated) {
  UseGermanLocale();
  TTempFolder folder;
  std::string header(32, '\0');
  header[0] = 0x30;
  header[29] = 0x02;  // code page 850
  // The header is 32 bytes, two descriptors of 32, one end byte and 263 zeros, 360 in all. Stored
  // low byte first that is 104 and 1, since 256 + 104 = 360.
  const int headerSize = 32 + 2 * 32 + 1 + 263;
  header[8] = static_cast<char>(headerSize & 0xFF);
  header[9] = static_cast<char>(headerSize >> 8);
  // A record is one flag byte and two fields of five characters, 11 bytes. This is also why the
  // fields start at offsets 1 and 6.
  header[10] = 11;
  header[4] = 1;
  auto descriptor = [](const char* name, int offset, char flags) {
    std::string d(32, '\0');
    std::memcpy(d.data(), name, std::strlen(name));
    d[11] = 'C';
    d[12] = static_cast<char>(offset);
    d[16] = 5;
    d[18] = flags;
    return d;
  };
  // Both fields hold the same byte, 0x81, padded to five characters, so any difference in what
  // they read comes from the flag in the descriptor.
  const std::string bytes = header + descriptor("NAME", 1, 0) + descriptor("RAW", 6, 0x04) + "\r" +
                            std::string(263, '\0') + " \x81    \x81    " + "\x1A";
  std::ofstream(folder.File("bin.dbf"), std::ios::binary) << bytes;
  TDbfDataSet ds;
  PointAt(ds, folder, "bin.dbf");
  ds.Open();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "\xFC");  // ü
  EXPECT_EQ(ds.FieldByName("RAW").AsString(), "\x81");
  ds.Edit();
  // In code page 850 the letter 0xFC would be stored as 0x81, so finding it unchanged in the file
  // shows that writing left this field alone.
  ds.FieldByName("RAW").SetAsString("\xFC\x01");
  ds.FieldByName("NAME").SetAsString("\xC4");  // Ä
  ds.Post();
  ds.Close();
  const std::string stored = ReadFileBytes(folder.File("bin.dbf")).substr(headerSize, 11);
  // The record is the blank flag, the translated name with four blanks, and the raw bytes with
  // three: 1 + 5 + 5 = 11.
  EXPECT_EQ(stored, std::string(" \x8E    \xFC\x01   "));
}
