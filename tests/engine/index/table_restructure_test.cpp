/*
 * Rebuilds a small customer table with RestructureTable, either packing out deleted records or
 * giving it new fields, and compares records, memos, indexes and files with snapshots taken
 * beforehand. The table has to be open exclusively before a rebuild. The two interruption tests
 * share kRebuilds: CleanOutcome supplies the expected new table, then each pass builds the old
 * table in a fresh folder, strikes one step later than the pass before and lets ExpectOldOrNew
 * judge what is left, until a pass runs through undisturbed. The other tests check finished
 * rebuilds, refused ones and the moving of number texts.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "engine/index/table_restructure.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/field_copy_map.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "engine/table/table_check.h"
#include "engine/table/table_swap.h"
#include "tests/engine/index/table_rebuild_support.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/fault_file_layer.h"
#include "tests/platform/os/temp_folder.h"

namespace {

// Bare names in a sorted set, so two listings compare equal whatever order the directory is read
// in, and a leftover or missing file shows.
std::set<std::string> FilesIn(const std::string& Folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) names.insert(entry.path().filename().string());
  return names;
}

// Gives what a pack should leave: each snapshot line starts with its deletion flag, so dropping
// the lines with '*' and keeping the order of the rest yields the expected table.
std::vector<std::string> LiveLines(const std::vector<std::string>& Lines) {
  std::vector<std::string> live;
  for (const std::string& line : Lines)
    if (line[0] != '*') live.push_back(line);
  return live;
}

// The operations whose interruption is tested, each on an exclusively opened table.
struct TRebuild {
  const char* Name;
  // Gets the table already open and must leave it open, since CleanOutcome takes its snapshot
  // through the same object.
  std::function<void(TDbfFile&)> Run;
};

// Without field definitions and with the flag true, deleted records go and the fields stay; with
// definitions and false, the fields change and deleted records are kept with their mark.
const std::vector<TRebuild> kRebuilds = {
    {"pack", [](TDbfFile& Table) { RestructureTable(Table, nullptr, true); }},
    {"restructure",
     [](TDbfFile& Table) {
       TDbfFieldDefs defs;
       RestructuredFields(defs);
       RestructureTable(Table, &defs, false);
     }},
};

// The outcome of an operation run without faults, in a folder of its own.
std::vector<std::string> CleanOutcome(const TRebuild& Rebuild, const std::vector<TRebuildRow>& Rows) {
  TTempFolder folder;
  const std::string name = folder.File("customers.dbf");
  MakeRebuildTable(name, Rows, true);
  TDbfFile table;
  OpenWithIndexes(table, name, {folder.File("qty.ndx")});
  Rebuild.Run(table);
  return Snapshot(table);
}

// After an interrupted rebuild the table opens with every record of the old or of the new
// table and their memos; an index that does not match is found by the check and made whole by
// regenerating it.
void ExpectOldOrNew(const std::string& Folder, const std::vector<std::string>& Before,
                    const std::vector<std::string>& After, const std::string& Context) {
  TDbfFile table;
  ASSERT_NO_THROW(OpenWithIndexes(table, Folder + "/customers.dbf", {Folder + "/qty.ndx"})) << Context;
  const std::vector<std::string> now = Snapshot(table);
  // Whole snapshots are compared, so a table with some old and some new records matches neither.
  EXPECT_TRUE(now == Before || now == After) << Context;
  EXPECT_FALSE(std::filesystem::exists(TableSwapListName(Folder + "/customers.dbf"))) << Context;
  if (!IndexFaults(table).empty()) {
    table.RegenerateIndexes();
    EXPECT_EQ(IndexFaults(table), std::vector<std::string>()) << Context;
  }
}

}  // namespace

TEST(TableRestructure, PackLeavesTheLiveRecordsInOrderWithTheirMemosAndNoBackup) {
  TTempFolder folder;
  const std::string name = folder.File("customers.dbf");
  const std::vector<TRebuildRow> rows = SampleRows(5);  // record 3 is deleted
  // Records 2 and 4 are marked instead of 3, so 1, 3 and 5 stay: the survivors have to close up
  // over two separate gaps, and the count must come out as 3.
  std::vector<TRebuildRow> marked = rows;
  marked[1].Deleted = true;
  marked[3].Deleted = true;
  marked[2].Deleted = false;
  MakeRebuildTable(name, marked, true);
  const std::vector<std::string> before = SnapshotOf(name);
  const std::set<std::string> filesBefore = FilesIn(folder.Path());

  TDbfFile table;
  OpenWithIndexes(table, name, {folder.File("qty.ndx")});
  const TRestructureResult result = RestructureTable(table, nullptr, true);
  EXPECT_EQ(result.RecordCount, 3);
  EXPECT_EQ(Snapshot(table), LiveLines(before));
  EXPECT_EQ(UnreferencedMemoBlocks(table), 0);
  EXPECT_EQ(IndexFaults(table), std::vector<std::string>());
  table.Close();
  // Listed after closing; the same set of names means neither a backup nor a working file was
  // left.
  EXPECT_EQ(FilesIn(folder.Path()), filesBefore);
  std::vector<std::string> damage;
  CheckTableFiles(name, damage);
  EXPECT_EQ(damage, std::vector<std::string>());
  const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
  // Byte 4 is the low byte of the record count in the dBase header, so the count on disk is
  // checked as well as the one returned.
  EXPECT_EQ(bytes[4], 3);
}

TEST(TableRestructure, RestructuringKeepsEveryValueThatFitsAndTheOldTableAsBackup) {
  TTempFolder folder;
  const std::string name = folder.File("customers.dbf");
  std::vector<TRebuildRow> rows = SampleRows(12);
  rows[0].Qty = "99999";     // 99999.00 fits N(8,2)
  rows[1].Amount = "12345.67";  // 12345.670 fits N(10,3)
  rows[2].Qty = "";          // no value stays no value
  MakeRebuildTable(name, rows, true);
  // The names a rebuild picks skip files that exist.
  WriteFileBytes(folder.File("customers_1.dbf"), {1, 2, 3});
  const std::vector<std::string> before = SnapshotOf(name);
  const std::vector<std::uint8_t> oldBytes = ReadFileBytes(name);
  const std::vector<std::uint8_t> oldMemo = ReadFileBytes(folder.File("customers.dbt"));

  TDbfFile table;
  OpenWithIndexes(table, name, {folder.File("qty.ndx")});
  TDbfFieldDefs defs;
  RestructuredFields(defs);
  const TRestructureResult result = RestructureTable(table, &defs, false);
  EXPECT_EQ(result.NumbersNotFitting, 0);
  EXPECT_EQ(result.RecordCount, 12);
  const std::vector<std::string> after = Snapshot(table);
  ASSERT_EQ(after.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TRebuildRow& row = rows[i];
    // Builds the expected number text without ReformatNumberText: leading blanks go, a point is
    // added if missing, zeros fill the decimals and blanks the width. With 8 and 2, "99999"
    // becomes "99999." and then "99999.00"; with 10 and 3, "12345.67" gains one zero and one
    // leading blank. The text must not be blank, as substr would throw, nor have more decimals or
    // characters than asked for, as the unsigned subtractions would wrap around.
    auto number = [](const std::string& Text, int Width, int Decimals) {
      std::string digits = Text.substr(Text.find_first_not_of(' '));
      if (digits.find('.') == std::string::npos) digits += ".";
      digits += std::string(static_cast<std::size_t>(Decimals) - (digits.size() - digits.find('.') - 1), '0');
      return std::string(static_cast<std::size_t>(Width) - digits.size(), ' ') + digits;
    };
    const std::string qty = row.Qty.empty() ? std::string(8, ' ') : number(row.Qty, 8, 2);
    // Fields come in their new order: CODE cut to three characters, NAME padded from its own
    // length to 16, and FLAG blank because it has no source field.
    const std::string expected = std::string(row.Deleted ? "*" : " ") + "|CODE=" + (row.Code + "   ").substr(0, 3) +
                                 "|AMOUNT=" + number(row.Amount, 10, 3) + "|NAME=" + row.Name +
                                 std::string(16 - row.Name.size(), ' ') + "|QTY=" + qty + "|NOTE=" + row.Note +
                                 "|FLAG=    ";
    EXPECT_EQ(after[i], expected) << "record " << i + 1;
  }
  EXPECT_EQ(IndexFaults(table), std::vector<std::string>());
  table.Close();
  // customers_1.dbf was taken, the new table was customers_2.dbf, the backup is customers_3.
  EXPECT_EQ(ReadFileBytes(folder.File("customers_3.dbf")), oldBytes);
  EXPECT_EQ(ReadFileBytes(folder.File("customers_3.dbt")), oldMemo);
  EXPECT_EQ(SnapshotOf(folder.File("customers_3.dbf")), before);
  EXPECT_FALSE(std::filesystem::exists(folder.File("customers_2.dbf")));
  std::vector<std::string> damage;
  CheckTableFiles(name, damage);
  EXPECT_EQ(damage, std::vector<std::string>());
}

TEST(TableRestructure, NumbersMoveByValueAndOnesThatDoNotFitLoseTheirValue) {
  struct TCase {
    const char* Old;
    int Size;
    int Decimals;
    const char* Expected;  // null: does not fit
  };
  // Decimals are cut, not rounded: 123.456 with two decimals gives 123.45, and -0.4 with none
  // gives 0 without its sign. Width decides whether a value fits: 99.5 with two decimals needs the
  // five characters 99.50, so a width of 4 refuses it. An exponent is written out, 1.5E+3 becoming
  // 1500.0.
  const TCase cases[] = {
      {"  123", 8, 2, "  123.00"},     // gaining decimals keeps the last digit
      {"    123.45", 10, 2, "    123.45"},
      {"  123.45", 10, 2, "    123.45"},  // wider: the text moves right
      {"  123.456", 7, 2, " 123.45"},   // fewer decimals drop the last ones
      {"   -7.5", 6, 0, "    -7"},
      {"   -0.4", 4, 0, "   0"},
      {"123456", 5, 0, nullptr},        // a cut number would be another number
      {"  99.5", 4, 2, nullptr},
      {"1.5E+3", 8, 1, "  1500.0"},
      {"abc", 5, 0, nullptr},
  };
  for (const TCase& c : cases) {
    char dest[32] = {};
    const bool fits = ReformatNumberText(c.Old, static_cast<std::int32_t>(std::strlen(c.Old)), c.Size, c.Decimals, dest);
    EXPECT_EQ(fits, c.Expected != nullptr) << c.Old;
    if (c.Expected != nullptr && fits) {
      EXPECT_EQ(std::string(dest, static_cast<std::size_t>(c.Size)), c.Expected) << c.Old;
    }
  }
}

TEST(TableRestructure, ATableOpenedSharedIsRefusedAndUnchanged) {
  TTempFolder folder;
  const std::string name = folder.File("customers.dbf");
  MakeRebuildTable(name, SampleRows(4), false);
  const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
  const std::set<std::string> files = FilesIn(folder.Path());
  TDbfFile table;
  table.SetFileName(name);
  table.SetMode(pfReadWriteOpen);
  table.Open();
  for (const bool pack : {false, true}) {
    TDbfFieldDefs defs;
    RestructuredFields(defs);
    try {
      RestructureTable(table, pack ? nullptr : &defs, pack);
      ADD_FAILURE() << "no error";
    } catch (const EDbfError& error) {
      EXPECT_STREQ(error.what(), "Exclusive access is required for this operation.");
    }
  }
  table.Close();
  EXPECT_EQ(ReadFileBytes(name), bytes);
  EXPECT_EQ(FilesIn(folder.Path()), files);
}

TEST(TableRestructure, AFieldAnIndexNeedsCannotBeRemovedAndNothingChanges) {
  TTempFolder folder;
  const std::string name = folder.File("customers.dbf");
  MakeRebuildTable(name, SampleRows(4), false);
  const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
  const std::set<std::string> files = FilesIn(folder.Path());
  TDbfFile table;
  OpenWithIndexes(table, name);
  // CODE is the only field kept, copied from zero-based field 4 of the old table; NAME, which a
  // production tag needs, would be lost, so the call has to throw and leave the table open.
  TDbfFieldDefs defs;
  defs.SetDbfVersion(xBaseIV);
  TDbfFieldDef* code = defs.AddFieldDef();
  code->SetFieldName("CODE");
  code->SetNativeFieldType('C');
  code->SetSize(6);
  code->SetCopyFrom(4);
  EXPECT_THROW(RestructureTable(table, &defs, false), std::exception);
  EXPECT_TRUE(table.Active());
  table.Close();
  EXPECT_EQ(ReadFileBytes(name), bytes);
  EXPECT_EQ(FilesIn(folder.Path()), files);
}

// Every write and every rename of the rebuild fails once in turn: the caller hears of it, and
// the table is the old one or the new one.
TEST(TableRestructure, AFailureAtAnyStepLeavesTheOldOrTheNewTable) {
  const std::vector<TRebuildRow> rows = SampleRows(9);
  for (const TRebuild& rebuild : kRebuilds) {
    const std::vector<std::string> after = CleanOutcome(rebuild, rows);
    for (const bool renames : {false, true}) {
      // No upper bound is needed: the loop ends with the first step number beyond the last write
      // or rename, when nothing is struck any more.
      for (std::int64_t step = 1;; ++step) {
        TTempFolder folder;
        const std::string name = folder.File("customers.dbf");
        MakeRebuildTable(name, rows, true);
        const std::vector<std::string> before = SnapshotOf(name);
        const std::string context = std::string(rebuild.Name) + (renames ? " rename " : " write ") + std::to_string(step);
        TFaultFileLayer layer;
        bool failed = false;
        bool struckInRun = false;
        {
          // The layer with the fault is in force only in this block; building the table and
          // judging the result do not go through it.
          os::TFileLayerScope scope(layer);
          TDbfFile table;
          OpenWithIndexes(table, name, {folder.File("qty.ndx")});
          // Counted from the rebuild's first write or rename on.
          if (renames) {
            // Opening may already have used some operations, so the current count is added: after
            // 2 renames, step 3 fails the fifth.
            layer.RenameFaultAt = layer.Renames() + step;
          } else {
            layer.WriteFault = TFaultFileLayer::wfFail;
            layer.FaultAt = layer.Writes() + step;
          }
          try {
            rebuild.Run(table);
          } catch (const EDbfError&) {
            failed = true;
          }
          // Asked while the table is still open, so an operation made by destroying it cannot
          // count as struck.
          struckInRun = renames ? layer.Renames() >= layer.RenameFaultAt : layer.Struck();
        }
        const bool struck = struckInRun;
        // No failure is reported that did not happen; one that is not reported came after the
        // new table was in place (the end mark written again when it is reopened).
        if (!struck) {
          EXPECT_FALSE(failed) << context;
        } else if (!failed) {
          EXPECT_EQ(SnapshotOf(name), after) << context;
        }
        ExpectOldOrNew(folder.Path(), before, after, context);
        if (!struck) break;
      }
    }
  }
}

// A process killed at any step of the rebuild: the next one to open the table finds the old or
// the new table whole.
TEST(TableRestructure, AKillAtAnyStepLeavesTheOldOrTheNewTable) {
  const std::vector<TRebuildRow> rows = SampleRows(9);
  for (const TRebuild& rebuild : kRebuilds) {
    const std::vector<std::string> after = CleanOutcome(rebuild, rows);
    std::set<std::string> outcomes;
    // The steps are counted by a layer that is new in each child, so they begin with opening the
    // table and also cover closing it.
    for (std::int64_t step = 1;; ++step) {
      TTempFolder folder;
      const std::string name = folder.File("customers.dbf");
      MakeRebuildTable(name, rows, true);
      const std::vector<std::string> before = SnapshotOf(name);
      // The kill needs a process of its own; SIGKILL ends the child on the spot, with no
      // destructors run and no buffers flushed.
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        TFaultFileLayer layer;
        layer.OnStep = [step](std::int64_t Now) {
          if (Now == step) std::raise(SIGKILL);
        };
        os::TFileLayerScope scope(layer);
        TDbfFile table;
        OpenWithIndexes(table, name, {folder.File("qty.ndx")});
        rebuild.Run(table);
        table.Close();
        // Leaves without running the exit handlers or flushing the output buffers copied from the
        // test process.
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      const std::string context = std::string(rebuild.Name) + " killed at step " + std::to_string(step);
      ExpectOldOrNew(folder.Path(), before, after, context);
      outcomes.insert(SnapshotOf(name) == after ? "new" : "old");
      // A normal exit means the step number lay beyond the child's last step; a killed child ends
      // by signal and the loop goes on.
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0) << context;
        break;
      }
    }
    // The last, undisturbed pass is expected to give the new table; "old" as well shows that some
    // kill came before the new table took over.
    EXPECT_EQ(outcomes, (std::set<std::string>{"old", "new"})) << rebuild.Name;
  }
}
