#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/table/code_page_evidence.h"
#include "engine/table/dbf_globals.h"
#include "engine/table/table_file.h"
#include "platform/os/user_locale.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

namespace {

void WriteText(const std::string& FileName, const std::string& Text) { std::ofstream(FileName, std::ios::binary) << Text; }

// A Clipper table in code page 850: "Zürn" with ü as 0x81.
std::vector<std::uint8_t> ClipperTable() { return TableBytes(0x03, 0x00, {{"NAME", 'C', 8}}, {"Z\x81rn"}); }

// Resets the code page named for tables without a language driver when the test ends.
struct TNamedCodePage {
  explicit TNamedCodePage(int Value) { DbfGlobals().SetNamedOpenCodePage(Value); }
  ~TNamedCodePage() { DbfGlobals().SetNamedOpenCodePage(0); }
};

}  // namespace

TEST(CodePageEvidence, CpgTextsNameTheirCodePages) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"1252", 1252},       {"CP850\r\n", 850},    {"ANSI 1251", 1251},  {"OEM 866", 866},
      {"windows-1250", 1250}, {"ISO-8859-1", 1252}, {"88591", 1252},     {"UTF-8", 65001},
      {"utf8\n", 65001},    {"", std::nullopt},    {"Latin", std::nullopt}, {"12a", std::nullopt},
      {"0", std::nullopt},  {"CP", std::nullopt},
  };
  for (const auto& [text, codePage] : cases) EXPECT_EQ(CodePageFromCpgText(text), codePage) << text;
}

// Without a language driver: the caller's code page, else the .cpg file, else a Clipper index
// beside the table (the OEM code page), else the default for opening; with a language driver
// none of these count.
TEST(CodePageEvidence, TablesWithoutLanguageDriverTakeTheCodePageTheFilesGive) {
  const int oem = static_cast<int>(os::OemCodePage());
  const int ansi = DbfGlobals().DefaultOpenCodePage();
  struct TCase {
    const char* What;
    std::uint8_t LanguageByte;
    const char* Cpg;       // nullptr: no .cpg file
    const char* Ntx;       // nullptr: no index file
    int Named;
    int CodePage;
    TCodePageSource Source;
  };
  const TCase cases[] = {
      {"nothing", 0, nullptr, nullptr, 0, ansi, csDefault},
      {"a .cpg file", 0, "866", nullptr, 0, 866, csCpgFile},
      {"a .CPG file in capitals", 0, "852", nullptr, 0, 852, csCpgFile},
      {"an NTX file", 0, nullptr, "names.ntx", 0, oem, csClipperIndex},
      {"a .cpg file before an NTX file", 0, "1251", "NAMES.NTX", 0, 1251, csCpgFile},
      {"an unreadable .cpg before an NTX file", 0, "none", "x.ntx", 0, oem, csClipperIndex},
      {"the caller before everything", 0, "1251", "x.ntx", 850, 850, csNamed},
      {"a language driver", 0x57, "866", "x.ntx", 850, 1252, csLanguageDriver},
  };
  for (const TCase& c : cases) {
    TTempFolder folder;
    const std::string name = folder.File("t.dbf");
    WriteFileBytes(name, TableBytes(0x03, c.LanguageByte, {{"NAME", 'C', 8}}, {"a"}));
    if (c.Cpg != nullptr) WriteText(folder.File(std::string(c.What).find("capitals") != std::string::npos ? "t.CPG" : "t.cpg"), c.Cpg);
    if (c.Ntx != nullptr) WriteText(folder.File(c.Ntx), "");
    TNamedCodePage named(c.Named);
    TDbfFile table;
    OpenTable(table, name, pfReadOnly);
    EXPECT_EQ(table.UseCodePage(), c.CodePage) << c.What;
    EXPECT_EQ(table.CodePageChoice().Source, c.Source) << c.What;
  }
}

// A level-3 table keeps no language driver, so its text is written in the code page it is read
// with again (before, in the code page of the default driver, which reading then ignored).
TEST(CodePageEvidence, NewLevel3TablesWriteTheCodePageTheyAreReadWith) {
  TTempFolder folder;
  const std::string name = folder.File("three.dbf");
  TNamedCodePage named(866);
  {
    TDbfFile table;
    table.SetFileName(name);
    table.SetMode(pfExclusiveCreate);
    table.SetDbfVersion(xBaseIII);
    table.SetFileLangId(55);  // code page 850, which the header cannot keep
    table.Open();
    TDbfFieldDefs defs;
    defs.SetDbfVersion(xBaseIII);
    defs.Add("NAME", ftString, 8);
    table.FinishCreate(defs, 512);
    EXPECT_EQ(table.UseCodePage(), 866);
  }
  TDbfFile reopened;
  OpenTable(reopened, name, pfReadOnly);
  EXPECT_EQ(reopened.UseCodePage(), 866);
}

// dbftool: a Clipper table in 850 dumps as its writer meant with --codepage 850 or a .cpg file,
// and info says where the code page came from.
TEST(CodePageEvidence, DbftoolNamesAndReportsTheCodePage) {
  TTempFolder folder;
  const std::string name = folder.File("clip.dbf");
  WriteFileBytes(name, ClipperTable());
  const std::string tool = BuiltTool("dbftool");
  EXPECT_EQ(RunProcess(tool + " dump " + name + " --codepage 850 2>&1").Out, "NAME\r\nZürn\r\n");
  const TProcessResult info = RunProcess(tool + " info --codepage 850 " + name + " 2>&1");
  EXPECT_NE(info.Out.find("code page: 850 (named for tables without a language driver)\n"), std::string::npos)
      << info.Out;
  EXPECT_NE(RunProcess(tool + " info " + name + " --codepage 620x 2>&1").Status, 0);
  EXPECT_NE(RunProcess(tool + " info " + name + " --codepage 868 2>&1").Out.find("not installed"), std::string::npos);

  WriteText(folder.File("clip.cpg"), "850\n");
  EXPECT_EQ(RunProcess(tool + " dump " + name + " 2>&1").Out, "NAME\r\nZürn\r\n");
  EXPECT_NE(RunProcess(tool + " info " + name + " 2>&1").Out.find(
                "code page: 850 (the .cpg file beside the table says \"850\")\n"),
            std::string::npos);
}

// Language drivers of code pages ICU lacks (Mazovia, Kamenický) read as their writers meant.
TEST(CodePageEvidence, TablesInMazoviaAndKamenickyDumpTheirLetters) {
  TTempFolder folder;
  const std::string tool = BuiltTool("dbftool");
  const struct {
    std::uint8_t LanguageByte;
    const char* Bytes;
    const char* Utf8;
  } cases[] = {
      {105, "\x9C\xA2" "d\xA6", "Łódź"},      // FoxPro Mazovia (620)
      {104, "\x80" "esk\xA0 \xEC", "Česká ∞"},  // FoxPro Kamenický (895); 0xEC is 437's ∞
      {32, "\x9B" "koda", "Škoda"},           // dBase DB867CZ0
  };
  for (const auto& c : cases) {
    const std::string name = folder.File("t" + std::to_string(c.LanguageByte) + ".dbf");
    WriteFileBytes(name, TableBytes(0x03, c.LanguageByte, {{"NAME", 'C', 8}}, {c.Bytes}));
    const TProcessResult dump = RunProcess(tool + " dump " + name + " 2>&1");
    EXPECT_EQ(dump.Out, std::string("NAME\r\n") + c.Utf8 + "\r\n") << int(c.LanguageByte);
  }
}
