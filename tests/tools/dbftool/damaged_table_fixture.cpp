/*
 * Builds a 24-record table with memos and indexes by running the tool's commands inside the test
 * process, then keeps the finished files' bytes in the fixture. Header size, record size and memo
 * block numbers are read back from those bytes, so they match what the tool wrote. The FoxPro
 * build then lays the memo file out again in 64-byte blocks, changing memory and disk together.
 */
#include "tests/tools/dbftool/damaged_table_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <iterator>
#include <sstream>

#include "tools/dbftool/command.h"

TRun RunCommand(int (*Command)(const std::vector<std::string>&, std::ostream&, std::ostream&),
                const std::vector<std::string>& Args) {
  std::ostringstream out, err;
  TRun run;
  try {
    run.Status = Command(Args, out, err);
  } catch (const std::exception& error) {
    // An exception becomes status 1 with its text on the error stream. Output written before the
    // throw is kept, because both streams are read after the catch.
    err << "dbftool: " << error.what() << '\n';
    run.Status = 1;
  }
  run.Out = out.str();
  run.Err = err.str();
  return run;
}


std::size_t ReadLE(const std::string& Bytes, std::size_t At, std::size_t Width) {
  std::size_t value = 0;
  for (std::size_t i = Width; i-- > 0;) value = value << 8 | static_cast<std::uint8_t>(Bytes[At + i]);
  return value;
}

TCdxPlaces CdxPlaces(const std::string& Cdx) {
  const std::size_t directory = ReadLE(Cdx, 0, 4);
  const std::size_t width = static_cast<std::uint8_t>(Cdx[directory + 23]);
  // The entry is read as one little-endian number of width bytes, and the mask stored at offset 14
  // drops the other bits packed into it.
  return {directory, ReadLE(Cdx, directory + 24, width) & ReadLE(Cdx, directory + 14, 4)};
}

std::string Dir(const TTempFolder& Folder, std::size_t N) { return Folder.File("c" + std::to_string(N)); }

namespace {

std::uint32_t ReadBE32(const std::string& Bytes, std::size_t At) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(Bytes[At + i]);
  return value;
}

void PutBE(std::string& Bytes, std::size_t At, std::uint32_t Value, std::size_t Width) {
  for (std::size_t i = 0; i < Width; ++i) Bytes[At + i] = static_cast<char>(Value >> (8 * (Width - 1 - i)));
}

// FoxPro's memo file again with blocks of BlockSize bytes, each memo's block header and text as
// they were, zeros behind; the records get the new block numbers.
void RelayFoxProMemos(TFixture& F, std::int32_t BlockSize) {
  // This refers to the fixture's own bytes, not a copy, so Files[paMemo] must stay unassigned
  // until the loop is done.
  const std::string& old = F.Files[paMemo];
  const auto oldSize = static_cast<std::size_t>((static_cast<std::uint8_t>(old[6]) << 8) | static_cast<std::uint8_t>(old[7]));
  const auto size = static_cast<std::size_t>(BlockSize);
  std::string memo(512, '\0');
  std::string& table = F.Files[paTable];
  for (std::size_t r = 0; r < F.MemoBlocks.size(); ++r) {
    const std::size_t at = static_cast<std::size_t>(F.MemoBlocks[r]) * oldSize;
    std::string chain = old.substr(at, 8 + ReadBE32(old, at + 4));
    // Rounds up to whole blocks: 8 header bytes and 700 of text make 708, which takes 12 blocks of
    // 64, or 768 bytes. The next memo then starts on a block boundary, provided BlockSize divides
    // 512.
    chain.resize((chain.size() + size - 1) / size * size, '\0');
    F.MemoBlocks[r] = static_cast<std::int64_t>(memo.size() / size);
    memo += chain;
    std::string number = std::to_string(F.MemoBlocks[r]);
    // Padding to ten digits keeps the record length; M is the last field, so its number fills the
    // record's last ten bytes.
    number.insert(0, 10 - number.size(), '0');
    table.replace(static_cast<std::size_t>(F.HeaderSize + static_cast<std::int32_t>(r) * F.RecordSize + F.RecordSize - 10),
                  10, number);
  }
  PutBE(memo, 0, static_cast<std::uint32_t>(memo.size() / size), 4);
  PutBE(memo, 6, static_cast<std::uint32_t>(BlockSize), 2);
  F.Files[paMemo] = memo;
  F.MemoBlockSize = BlockSize;
  WriteWholeFile(F.Folder.File(F.Names[paTable]), table);
  WriteWholeFile(F.Folder.File(F.Names[paMemo]), memo);
}

void BuildTable(TFixture& F) {
  const std::string table = F.Folder.File("t.dbf");
  ASSERT_EQ(RunCommand(RunCreateCommand, {table, "--level", F.FoxPro ? "25" : "4", "NAME:C:20", "N:N:8:2", "D:D", "M:M"}).Status, 0);
  std::string csv = "NAME,N,D,M\n";
  for (int i = 1; i <= 24; ++i) {
    const std::string memo = i % 5 == 0 ? std::string(700, static_cast<char>('a' + i % 26)) : "memo " + std::to_string(i);
    // 7 and 24 share no factor, so the names all differ and arrive unsorted: Name7, Name14,
    // Name21, Name4. N runs from -17.5 to 52.5, so its index holds both signs.
    csv += "Name" + std::to_string((i * 7) % 24) + "," + std::to_string(i * 3 - 20) + ".5,2024-01-" +
           std::to_string(1 + i % 28) + "," + memo + "\n";
  }
  WriteWholeFile(F.Folder.File("in.csv"), csv);
  ASSERT_EQ(RunCommand(RunAppendCommand, {table, F.Folder.File("in.csv")}).Status, 0);
  ASSERT_EQ(RunCommand(RunIndexCommand, {"create", table, "NAME", "NAME"}).Status, 0);
  ASSERT_EQ(RunCommand(RunIndexCommand, {"create", table, "NUM", "N"}).Status, 0);
  if (!F.FoxPro) {
    ASSERT_EQ(RunCommand(RunIndexCommand, {"create", table, F.Folder.File("n.ndx"), "UPPER(NAME)"}).Status, 0);
  }
  for (std::size_t p = 0; p < F.Names.size(); ++p) F.Files[p] = ReadWholeFile(F.Folder.File(F.Names[p]));
  const std::string& t = F.Files[paTable];
  auto le16 = [&](std::size_t at) { return static_cast<std::uint8_t>(t[at]) | static_cast<std::uint8_t>(t[at + 1]) << 8; };
  F.HeaderSize = le16(8);
  F.RecordSize = le16(10);
  F.Records = 24;
  for (int r = 0; r < F.Records; ++r) {
    const std::string field = t.substr(static_cast<std::size_t>(F.HeaderSize + r * F.RecordSize + F.RecordSize - 10), 10);
    F.MemoBlocks.push_back(std::atoll(field.c_str()));
  }
}

}  // namespace

void BuildFixture(TFixture& F) {
  F.FoxPro = false;
  F.Names.assign(std::begin(kFileNames), std::end(kFileNames));
  BuildTable(F);
}

void BuildFoxProFixture(TFixture& F) {
  F.FoxPro = true;
  F.Names = {"t.dbf", "t.fpt", "t.cdx"};
  // A failed ASSERT returns only from BuildTable; without this check the memo step would go on
  // with files that were never read.
  ASSERT_NO_FATAL_FAILURE(BuildTable(F));
  RelayFoxProMemos(F, 64);
}
