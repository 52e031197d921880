#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/dataset/dataset_test_support.h"
#include "tests/engine/table/process_runner.h"
#include "tools/dbftool/csv_records.h"

namespace {

using TBytes = std::vector<char>;

TBytes ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& Path, const TBytes& Bytes) {
  std::ofstream out(Path, std::ios::binary);
  out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

std::string TextOf(const std::string& Path) {
  const TBytes bytes = ReadAll(Path);
  return std::string(bytes.begin(), bytes.end());
}

// One damaged copy of the table and its memo file, and what the checks may expect of it.
struct TDamage {
  std::string What;
  TBytes Table, Memo;
  // Damage to records or memos, not to the header: every value the dump shows differently
  // must come with a warning naming its record and field.
  bool ValuesChecked;
};

constexpr const char* kFields[] = {"NAME", "N", "D", "OK", "MEMO"};

// A small table with memos (one over two blocks), damaged a few hundred ways: cut at many
// lengths and overwritten byte by byte; info, dump and eval run on every copy. None may crash
// or abort the dump of intact records, and every damaged value is reported.
TEST(DbftoolDamageSweepTest, DamagedCopiesNeverCrashNorAbortAndEveryDamagedValueIsReported) {
  TTempFolder folder;
  const std::string env = "LC_ALL=de_DE.UTF-8 PELMARIN_CODEPAGES=1252,850 ";
  const std::string dbftool = ShellQuoted(BuiltTool("dbftool"));
  const std::string table = folder.File("t.dbf");
  ASSERT_EQ(0, RunProcess(env + dbftool + " create " + ShellQuoted(table) +
                          " NAME:C:20 N:N:8:2 D:D OK:L MEMO:M >/dev/null").Status);
  {
    std::ofstream csv(folder.File("in.csv"), std::ios::binary);
    csv << "NAME,N,D,OK,MEMO\n"
        << "M\xC3\xBCller,1.5,2024-03-07,T,kurz\n"
        << "Smith,-42,1999-12-31,F,\"" << std::string(700, 'x') << "\"\n"
        << "Ng,0.25,2000-02-29,T,\"zwei\nZeilen\"\n"
        << "Zoe,12345.67,1970-01-01,F,ende\n";
  }
  ASSERT_EQ(0, RunProcess(env + dbftool + " append " + ShellQuoted(table) + " " + ShellQuoted(folder.File("in.csv")) +
                          " >/dev/null").Status);
  const TBytes table0 = ReadAll(table);
  const TBytes memo0 = ReadAll(folder.File("t.dbt"));
  const TProcessResult intact = RunProcess(env + dbftool + " dump " + ShellQuoted(table));
  ASSERT_EQ(0, intact.Status);
  const std::vector<TCsvRecord> baseline = ParseCsvRecords(intact.Out);
  ASSERT_EQ(baseline.size(), 5u);

  const auto headerSize = static_cast<std::size_t>(static_cast<unsigned char>(table0[8]) |
                                                   static_cast<unsigned char>(table0[9]) << 8);
  const std::size_t recordSize = 48;
  std::vector<TDamage> damages;
  // Every byte of two records, and of a third's memo number, overwritten with a zero byte.
  for (std::size_t i = 0; i < 2 * recordSize; i += 2) {
    TBytes bytes = table0;
    bytes[headerSize + recordSize + i] = '\0';
    damages.push_back({"table byte " + std::to_string(headerSize + recordSize + i), bytes, memo0, true});
  }
  for (std::size_t i = 38; i < recordSize; ++i) {
    TBytes bytes = table0;
    bytes[headerSize + 3 * recordSize + i] = 'x';
    damages.push_back({"memo number byte " + std::to_string(i), bytes, memo0, true});
  }
  // The table cut at many lengths, inside the header too.
  for (std::size_t length = 0; length < table0.size(); length += 7)
    damages.push_back({"table cut to " + std::to_string(length), TBytes(table0.begin(), table0.begin() + static_cast<long>(length)),
                       memo0, length >= headerSize});
  // Header bytes overwritten: only crashes and hangs count there.
  for (std::size_t i = 0; i < headerSize; i += 7) {
    TBytes bytes = table0;
    bytes[i] = static_cast<char>(0xFF);
    damages.push_back({"header byte " + std::to_string(i), bytes, memo0, false});
  }
  // The memo file cut, and its block headers' marks and high length bytes overwritten (a
  // smaller length in the low bytes cannot be told from a shorter memo).
  for (std::size_t length = 0; length < memo0.size(); length += 96)
    damages.push_back({"memo cut to " + std::to_string(length), table0,
                       TBytes(memo0.begin(), memo0.begin() + static_cast<long>(length)), true});
  for (std::size_t block = 512; block + 8 <= memo0.size(); block += 512) {
    if (static_cast<unsigned char>(memo0[block]) != 0xFF) continue;
    for (const std::size_t offset : {0, 1, 2, 3, 6, 7}) {
      TBytes bytes = memo0;
      bytes[block + offset] = offset < 4 ? 'y' : static_cast<char>(0x7F);
      damages.push_back({"memo byte " + std::to_string(block + offset), table0, bytes, true});
    }
  }
  ASSERT_GE(damages.size(), 150u);

  // All copies run in one shell, each command's output kept beside its copy.
  std::string script;
  for (std::size_t d = 0; d < damages.size(); ++d) {
    const std::string dir = folder.File("d" + std::to_string(d));
    RunProcess("mkdir -p " + ShellQuoted(dir));
    WriteAll(dir + "/t.dbf", damages[d].Table);
    WriteAll(dir + "/t.dbt", damages[d].Memo);
    const std::string copy = ShellQuoted(dir + "/t.dbf");
    const std::string at = ShellQuoted(dir) + "/";
    script += dbftool + " info " + copy + " >" + at + "info.out 2>" + at + "info.err; echo $? >" + at + "info.rc; " +
              dbftool + " dump " + copy + " >" + at + "dump.out 2>" + at + "dump.err; echo $? >" + at + "dump.rc; " +
              dbftool + " eval " + copy + " \"STR(N, 10, 2) + DTOS(D) + NAME\" >" + at + "eval.out 2>" + at +
              "eval.err; echo $? >" + at + "eval.rc\n";
  }
  std::ofstream(folder.File("sweep.sh")) << script;
  RunProcess(env + "sh " + ShellQuoted(folder.File("sweep.sh")));

  for (std::size_t d = 0; d < damages.size(); ++d) {
    const TDamage& damage = damages[d];
    SCOPED_TRACE(damage.What);
    const std::string at = folder.File("d" + std::to_string(d)) + "/";
    for (const char* command : {"info", "dump", "eval"}) {
      const std::string err = TextOf(at + command + ".err");
      const int status = std::stoi(TextOf(at + command + ".rc"));
      EXPECT_TRUE(status == 0 || status == 1) << command << " ended with " << status << ": " << err;
      EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << command << ": " << err;
      EXPECT_EQ(err.find("runtime error"), std::string::npos) << command << ": " << err;
    }
    if (!damage.ValuesChecked) continue;
    const std::string dumpErr = TextOf(at + "dump.err");
    ASSERT_EQ(TextOf(at + "dump.rc"), "0\n") << dumpErr;
    const std::vector<TCsvRecord> rows = ParseCsvRecords(TextOf(at + "dump.out"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().Values, baseline.front().Values);
    // Records cut off the end are counted, not dropped without a word.
    if (rows.size() < baseline.size()) {
      EXPECT_NE(dumpErr.find("whole records of the 4 its header counts"), std::string::npos) << dumpErr;
    }
    for (std::size_t r = 1; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r].Values.size(), baseline[r].Values.size());
      for (std::size_t f = 0; f < rows[r].Values.size(); ++f) {
        if (rows[r].Values[f] == baseline[r].Values[f]) continue;
        const std::string warning = "record " + std::to_string(r) + ", field " + kFields[f] + ":";
        EXPECT_NE(dumpErr.find(warning), std::string::npos)
            << "\"" << rows[r].Values[f] << "\" instead of \"" << baseline[r].Values[f] << "\" without a warning";
      }
    }
    // The expression runs over every whole record.
    EXPECT_EQ(TextOf(at + "eval.rc"), "0\n") << TextOf(at + "eval.err");
    const std::string evalOut = TextOf(at + "eval.out");
    EXPECT_EQ(static_cast<std::size_t>(std::count(evalOut.begin(), evalOut.end(), '\n')), rows.size() - 1);
  }
}

}  // namespace
