/*
 * Checks that an in-memory stream keeps a file's rules for position, size and end of data. Each
 * test builds its own stream and drives it through writes, seeks and resizes, then compares the
 * position or the raw bytes.
 */
#include "platform/os/memory_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MemoryStream, WritesReadsAndSeeksLikeAFile) {
  os::TMemoryStream stream;
  EXPECT_EQ(stream.Write("abcdef", 6), 6u);
  EXPECT_EQ(stream.Position(), 6);
  // Counted from the end: 6 - 4 = 2, which leaves four bytes to read.
  EXPECT_EQ(stream.Seek(-4, os::soEnd), 2);
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 8), 4u);  // only what is there
  EXPECT_EQ(std::string(buffer, 4), "cdef");
  EXPECT_EQ(stream.Read(buffer, 8), 0u);  // at the end
  EXPECT_EQ(stream.LastError(), os::oeNone);
}

TEST(MemoryStream, WritingBeyondTheEndFillsTheGapWithZeros) {
  os::TMemoryStream stream;
  EXPECT_EQ(stream.WriteAt("xy", 2, 4), 2u);
  const std::vector<std::uint8_t> expected = {0, 0, 0, 0, 'x', 'y'};
  EXPECT_EQ(stream.Bytes(), expected);
}

TEST(MemoryStream, SetSizeTruncatesAndExtendsKeepingThePosition) {
  os::TMemoryStream stream(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  ASSERT_TRUE(stream.SetPosition(4));
  ASSERT_TRUE(stream.SetSize(2));
  EXPECT_EQ(stream.Size(), 2);
  // The position may lie beyond the end: still 4 with a size of 2.
  EXPECT_EQ(stream.Position(), 4);
  ASSERT_TRUE(stream.SetSize(3));
  // The third byte is 0, not the old 3: truncated bytes do not come back.
  EXPECT_EQ(stream.Bytes(), (std::vector<std::uint8_t>{1, 2, 0}));
  EXPECT_FALSE(stream.SetSize(-1));
}

TEST(MemoryStream, RejectsPositionsBeforeTheStartAndAlwaysGrantsLocks) {
  os::TMemoryStream stream;
  EXPECT_EQ(stream.Seek(-1, os::soBeginning), -1);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_FALSE(stream.SetPosition(-5));
  EXPECT_EQ(stream.LockRange(0xEFFFFFFE, 1), os::lrLocked);
  EXPECT_TRUE(stream.UnlockRange(0xEFFFFFFE, 1));
}

}  // namespace
