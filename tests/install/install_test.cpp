#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/table/process_runner.h"
#include "tests/platform/os/temp_folder.h"

namespace {

// The build installed under Folder as a package would install it (prefix /usr).
struct TInstalled {
  TTempFolder Folder;
  TProcessResult Install;
  TInstalled() {
    Install = RunProcess("DESTDIR=" + ShellQuoted(Folder.Path()) + " " + ShellQuoted(PELMARIN_CMAKE) + " --install " +
                         ShellQuoted(PELMARIN_BUILD_DIR) + " --prefix /usr 2>&1");
  }
  std::string File(const std::string& Name) const { return Folder.Path() + "/usr/" + Name; }
};

bool HasProgram(const std::string& Name) { return RunProcess("command -v " + Name + " >/dev/null").Status == 0; }

// The commands a man page describes: the first word after each ".TP" line's ".B" in COMMANDS.
std::set<std::string> ManPageCommands(const std::string& Page) {
  std::set<std::string> commands;
  const std::string text = ReadWholeFile(Page);
  std::size_t start = text.find("\n.SH COMMANDS\n");
  if (start == std::string::npos) start = text.find("\n.SH BEFEHLE\n");
  if (start == std::string::npos) return commands;
  const std::string section = text.substr(start, text.find("\n.SH ", start + 1) - start);
  for (std::size_t at = section.find("\n.TP\n.B "); at != std::string::npos; at = section.find("\n.TP\n.B ", at + 1)) {
    const std::size_t name = at + 8;
    commands.insert(section.substr(name, section.find_first_not_of("abcdefghijklmnopqrstuvwxyz", name) - name));
  }
  return commands;
}

// The commands `dbftool --help` lists: two blanks, then the name, at the start of a line.
std::set<std::string> HelpCommands(const std::string& Help) {
  std::set<std::string> commands;
  std::istringstream lines(Help.substr(0, Help.find("\n\n  --codepage")));
  for (std::string line; std::getline(lines, line);) {
    // "  name USAGE": two blanks, a lower-case word, a blank; summaries are indented further.
    const std::size_t end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz", 2);
    if (line.rfind("  ", 0) == 0 && end > 2 && end != std::string::npos && line[end] == ' ') commands.insert(line.substr(2, end - 2));
  }
  return commands;
}

}  // namespace

TEST(InstallTest, ProgramsEntryIconAndManPagesLandWhereTheDesktopAndManLookAndHoldTogether) {
  const TInstalled installed;
  ASSERT_EQ(0, installed.Install.Status) << installed.Install.Out;

  std::vector<std::string> files = {"bin/dbftool", "share/man/man1/dbftool.1", "share/man/de/man1/dbftool.1"};
  if (PELMARIN_WITH_GUI)
    files.insert(files.end(), {"bin/pelmarin", "share/applications/pelmarin.desktop",
                               "share/icons/hicolor/scalable/apps/pelmarin.svg", "share/man/man1/pelmarin.1",
                               "share/man/de/man1/pelmarin.1"});
  for (const std::string& file : files) EXPECT_TRUE(std::filesystem::exists(installed.File(file))) << file;

  // Every page renders without a warning.
  for (const std::string& file : files) {
    if (file.rfind("share/man/", 0) != 0) continue;
    const TProcessResult render = RunProcess("groff -man -ww -z -K utf8 " + ShellQuoted(installed.File(file)) + " 2>&1");
    EXPECT_EQ(0, render.Status) << file;
    EXPECT_EQ("", render.Out) << file;
  }

  // The installed tool runs on its own, and both of its pages describe exactly its commands.
  const TProcessResult help = RunProcess(ShellQuoted(installed.File("bin/dbftool")) + " --help");
  ASSERT_EQ(0, help.Status);
  const std::set<std::string> commands = HelpCommands(help.Out);
  EXPECT_GT(commands.size(), 10u);
  EXPECT_TRUE(commands.count("export"));
  for (const std::string page : {"share/man/man1/dbftool.1", "share/man/de/man1/dbftool.1"})
    EXPECT_EQ(commands, ManPageCommands(installed.File(page)))
        << page << " (tools/dbftool/man/) must describe every command of dbftool --help, and no other";
}

TEST(InstallTest, TheDesktopEntryIsValidInGermanAndEnglishAndStartsTheInstalledProgram) {
  if (!PELMARIN_WITH_GUI) GTEST_SKIP() << "built without the program";
  const TInstalled installed;
  ASSERT_EQ(0, installed.Install.Status) << installed.Install.Out;
  const std::string entry = installed.File("share/applications/pelmarin.desktop");
  if (HasProgram("desktop-file-validate")) {
    const TProcessResult valid = RunProcess("desktop-file-validate " + ShellQuoted(entry) + " 2>&1");
    EXPECT_EQ(0, valid.Status) << valid.Out;
    EXPECT_EQ("", valid.Out);
  }
  const std::string text = ReadWholeFile(entry);
  for (const std::string line : {"\nName=Pelmarin\n", "\nGenericName[de]=Kundenkartei\n", "\nExec=pelmarin\n",
                                 "\nIcon=pelmarin\n", "\nComment=", "\nComment[de]="})
    EXPECT_NE(std::string::npos, text.find(line)) << line;
  // The names the entry uses are the installed program and icon.
  EXPECT_TRUE(std::filesystem::exists(installed.File("bin/pelmarin")));
  EXPECT_TRUE(std::filesystem::exists(installed.File("share/icons/hicolor/scalable/apps/pelmarin.svg")));
  EXPECT_NE(std::string::npos, ReadWholeFile(installed.File("share/icons/hicolor/scalable/apps/pelmarin.svg")).find("<svg"));

  // The installed program starts without the build tree beside it (its data in the scratch folder).
  const std::string home = installed.Folder.Path();
  const std::string shot = installed.Folder.File("window.png");
  const TProcessResult run =
      RunProcess("XDG_DATA_HOME=" + ShellQuoted(home + "/data") + " XDG_CONFIG_HOME=" + ShellQuoted(home + "/config") +
                 " " + ShellQuoted(installed.File("bin/pelmarin")) + " --screenshot " + ShellQuoted(shot) + " 2>&1");
  EXPECT_EQ(0, run.Status) << run.Out;
  EXPECT_TRUE(std::filesystem::exists(shot));
  EXPECT_TRUE(std::filesystem::exists(home + "/data/Norvaxe/Pelmarin/customers.dbf"));
}
