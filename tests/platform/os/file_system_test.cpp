/*
 * Tests the file name masks and the folder functions, the latter on real files in a temporary
 * folder. Windows habits are expected on a file system that may differ: masks ignore case, and a
 * rename does not replace an existing file. Failures come back as false or an empty list.
 */
#include "platform/os/file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/os/temp_folder.h"

namespace {

TEST(MatchesMask, WindowsPatternsWithoutRegardToCase) {
  struct TCase {
    const char* FName;
    const char* FMask;
    bool FMatches;
  };
  // The mask *.* also matches a name without a dot, a star may stand for nothing (t*mp.dbf matches
  // tmp.dbf), and an empty mask does not match x. The last row has many stars and no final c, so a
  // matcher that tries every split would take extremely long.
  const TCase cases[] = {
      {"customers.ndx", "*.NDX", true},   {"CUSTOMERS.NDX", "*.ndx", true},
      {"customers.ndx1", "*.NDX", false}, {"customers.mdx", "*.NDX", false},
      {"a.ndx", "?.ndx", true},           {"ab.ndx", "?.ndx", false},
      {".ndx", "*.ndx", true},            {"temp.dbf", "t*p.*", true},
      {"tmp.dbf", "t*mp.dbf", true},      {"temp", "*.*", true},
      {"x", "", false},                   {"", "*", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::MatchesMask(c.FName, c.FMask), c.FMatches) << c.FName << " against " << c.FMask;
  }
}

TEST(FileSystem, FindsMatchingFilesButNotFolders) {
  TTempFolder folder;
  for (const char* name : {"b.ndx", "A.NDX", "c.dbf", "d.Ndx"}) WriteWholeFile(folder.File(name), "x");
  ASSERT_TRUE(os::ForceDirectories(folder.File("sub.ndx")));
  // The folder sub.ndx fits the mask but is left out. The names come sorted, although b.ndx was
  // written first.
  EXPECT_EQ(os::FindFiles(folder.Path(), "*.ndx"), (std::vector<std::string>{"A.NDX", "b.ndx", "d.Ndx"}));
  EXPECT_TRUE(os::FindFiles(folder.Path(), "*.mdx").empty());
  // A missing folder gives an empty list, just like a folder without matches.
  EXPECT_TRUE(os::FindFiles(folder.File("missing"), "*").empty());
}

TEST(FileSystem, CreatesFoldersWithTheirParents) {
  TTempFolder folder;
  const std::string deep = folder.File("one/two/three");
  EXPECT_TRUE(os::ForceDirectories(deep));
  EXPECT_TRUE(os::DirectoryExists(deep));
  EXPECT_TRUE(os::ForceDirectories(deep + "/"));  // existing, trailing delimiter
  WriteWholeFile(folder.File("file"), "x");
  // A plain file stands where a parent folder is needed, so the path cannot be made.
  EXPECT_FALSE(os::ForceDirectories(folder.File("file/sub")));
  EXPECT_FALSE(os::ForceDirectories(""));
}

TEST(FileSystem, RenamesWithoutReplacingAndDeletes) {
  TTempFolder folder;
  const std::string a = folder.File("a.dbf"), b = folder.File("b.dbf"), c = folder.File("c.dbf");
  WriteWholeFile(a, "first");
  WriteWholeFile(b, "second");
  // POSIX rename would silently replace b; here the call must fail and leave both files as they
  // were.
  EXPECT_FALSE(os::RenameFile(a, b));
  EXPECT_EQ(ReadWholeFile(b), "second");
  EXPECT_TRUE(os::RenameFile(a, c));
  EXPECT_FALSE(os::FileExists(a));
  EXPECT_EQ(ReadWholeFile(c), "first");
  EXPECT_TRUE(os::DeleteFile(c));
  EXPECT_FALSE(os::FileExists(c));
  EXPECT_FALSE(os::DeleteFile(c));
  // DeleteFile removes files only: a folder is refused and is still there afterwards.
  EXPECT_FALSE(os::DeleteFile(folder.Path()));
  EXPECT_TRUE(os::DirectoryExists(folder.Path()));
}

}  // namespace
