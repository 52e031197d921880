// Tables beside an index file the engine cannot keep current (a FoxPro structural CDX with a tag
// ordered by a collation sequence the engine lacks, or any structural CDX where no index engine
// opens it; a Clipper NTX marked temporary): they read as before, and every change is refused
// before any file changes, naming the index file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/dataset/dbf_bulk_append.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/index/ntx_layout.h"
#include "engine/index/table_indexes.h"
#include "engine/index/table_restructure.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/table_file.h"
#include "engine/table/table_header_layout.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// Every file of the folder with its bytes; the date of last update in a table's header is left
// out, as every opening of a dBase table stamps it.
std::map<std::string, std::vector<std::uint8_t>> FolderBytes(const TTempFolder& Folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : std::filesystem::directory_iterator(Folder.Path())) {
    std::vector<std::uint8_t> bytes = ReadFileBytes(entry.path().string());
    if (entry.path().extension() == ".DBF" && bytes.size() > 3) std::fill(bytes.begin() + 1, bytes.begin() + 4, 0);
    files[entry.path().filename().string()] = std::move(bytes);
  }
  return files;
}

enum TSetKind { skFoxProCdx, skClipperNtx };

// A table of three records NAME C10 (the second deleted) with the index file beside it: a
// FoxPro table whose header flags its structural CDX, or a dBase III table with an NTX.
struct TGuardedTable {
  TTempFolder Folder;
  TDbfFile Table;
  std::string Name;
  std::string IndexName;
  TSetKind Kind;

  explicit TGuardedTable(TSetKind AKind) : Kind(AKind) {
    const bool fox = Kind == skFoxProCdx;
    Name = Folder.File(fox ? "F.DBF" : "C.DBF");
    IndexName = fox ? "F.cdx" : "C.ntx";
    std::vector<std::uint8_t> bytes = TableBytes(fox ? 0x30 : 0x03, 0, {{"NAME", 'C', 10}}, {"ANNA", "BERT", "CARL"});
    const std::size_t headerSize = bytes[8] | (bytes[9] << 8);
    bytes[headerSize + 11] = '*';
    WriteFileBytes(Name, bytes);
    if (!fox) {
      WriteFileBytes(Folder.File(IndexName), TemporaryNtx());
      return;
    }
    IndexName = std::filesystem::path(MakeCdxOrderedBy(Name, "GENERAL")).filename().string();
  }
  // An NTX whose header marks it temporary (made with a scope other than a condition): its
  // writer never keeps it current, and neither may we.
  static std::vector<std::uint8_t> TemporaryNtx() {
    std::vector<std::uint8_t> bytes(2 * ntx_layout::kPageSize);
    TNtxHeader header = NewNtxHeader("NAME", 10, 0);
    header.Signature = ntx_layout::kPlain | ntx_layout::kTemporary;
    EncodeNtxHeader(header, bytes.data());
    TNtxNode leaf;
    leaf.Children = {0};
    EncodeNtxPage(leaf, header, bytes.data() + ntx_layout::kPageSize);
    return bytes;
  }
  void Open(bool WithIndexEngine = true) {
    if (WithIndexEngine) Table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(Table, Name, pfExclusiveOpen);
    if (Kind == skClipperNtx) {
      EXPECT_EQ(OpenIndex(Table, IndexName, "", {}, false), nullptr);
    }
  }
  std::vector<std::uint8_t> Record(const std::string& Text) const {
    std::vector<std::uint8_t> record(11, ' ');
    std::copy(Text.begin(), Text.end(), record.begin() + 1);
    return record;
  }
};

using TChange = std::function<void(TGuardedTable&)>;

const std::vector<std::pair<std::string, TChange>>& Changes() {
  static const std::vector<std::pair<std::string, TChange>> changes = {
      {"append", [](TGuardedTable& t) { std::vector<std::uint8_t> r = t.Record("DORA"); t.Table.Insert(r.data()); }},
      {"edit", [](TGuardedTable& t) { EditRecord(t.Table, 1, t.Record("ALMA")); }},
      {"posted edit", [](TGuardedTable& t) { std::vector<std::uint8_t> r = t.Record("ALMA"); t.Table.UnlockRecord(1, r.data()); }},
      {"delete", [](TGuardedTable& t) { SetRecordDeleted(t.Table, 1, true); }},
      {"posted delete", [](TGuardedTable& t) { std::vector<std::uint8_t> r = t.Record("ANNA"); r[0] = '*'; t.Table.RecordDeleted(1, r.data()); }},
      {"recall", [](TGuardedTable& t) { SetRecordDeleted(t.Table, 2, false); }},
      {"posted recall", [](TGuardedTable& t) { std::vector<std::uint8_t> r = t.Record("BERT"); t.Table.RecordRecalled(2, r.data()); }},
      {"pack", [](TGuardedTable& t) { RestructureTable(t.Table, nullptr, true); }},
      {"restructure",
       [](TGuardedTable& t) {
         TDbfFieldDefs defs;
         defs.Assign(t.Table.FieldDefs());
         defs.GetItem(0)->SetSize(20);
         RestructureTable(t.Table, &defs, false);
       }},
      {"zap", [](TGuardedTable& t) { t.Table.Zap(); }},
      {"reindex", [](TGuardedTable& t) { t.Table.RegenerateIndexes(); }},
      {"index create (file)", [](TGuardedTable& t) { OpenIndex(t.Table, "N.ndx", "NAME", {}, true); }},
      {"index create (file, implied)", [](TGuardedTable& t) { OpenIndex(t.Table, "N.ndx", "NAME", {}, false); }},
      {"index create (tag)", [](TGuardedTable& t) { OpenIndex(t.Table, "NAME", "NAME", {}, true); }},
  };
  return changes;
}

std::string ErrorText(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const EDbfError& e) {
    return e.what();
  }
  return {};
}

}  // namespace

TEST(UnmaintainedIndexFiles, EveryChangeIsRefusedBeforeAnyFileChanges) {
  for (const TSetKind kind : {skFoxProCdx, skClipperNtx}) {
    for (const auto& [what, change] : Changes()) {
      SCOPED_TRACE(what + (kind == skFoxProCdx ? " under a CDX" : " under an NTX"));
      TGuardedTable t(kind);
      const auto before = FolderBytes(t.Folder);
      t.Open();
      const std::string error = ErrorText([&] { change(t); });
      EXPECT_NE(error.find("\"" + t.Folder.File(t.IndexName) + "\" cannot be kept current"), std::string::npos) << error;
      t.Table.Close();
      EXPECT_EQ(FolderBytes(t.Folder), before);
    }
  }
}

TEST(UnmaintainedIndexFiles, TheTableReadsAndIsToldOfTheRefusal) {
  for (const TSetKind kind : {skFoxProCdx, skClipperNtx}) {
    TGuardedTable t(kind);
    t.Open();
    EXPECT_EQ(t.Table.RecordCount(), 3);
    std::vector<std::uint8_t> record(11);
    t.Table.ReadRecord(3, record.data());
    EXPECT_EQ(record, t.Record("CARL"));
    const std::vector<std::string> refusals = t.Table.ChangeRefusals();
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_NE(refusals[0].find(t.IndexName), std::string::npos);
    EXPECT_THROW(t.Table.CheckCanChange(), EDbfError);
  }
}

// The table layer guards the structural CDX itself, also where no index engine opens files.
TEST(UnmaintainedIndexFiles, AStructuralCdxIsGuardedWithoutTheIndexEngine) {
  TGuardedTable t(skFoxProCdx);
  const auto before = FolderBytes(t.Folder);
  t.Open(false);
  std::vector<std::uint8_t> record = t.Record("DORA");
  EXPECT_THROW(t.Table.Insert(record.data()), EDbfError);
  t.Table.Close();
  EXPECT_EQ(FolderBytes(t.Folder), before);
}

// Without the flag the file is not the table's index: changes go through. A flag whose file is
// gone is a production index gone: put back, it would miss every change, so none is taken.
TEST(UnmaintainedIndexFiles, TheFlagWithoutItsFileRefusesChangesAndTheFileWithoutItsFlagDoesNot) {
  for (const bool flagged : {false, true}) {
    SCOPED_TRACE(flagged ? "flag without file" : "file without flag");
    TGuardedTable t(skFoxProCdx);
    std::vector<std::uint8_t> bytes = ReadFileBytes(t.Name);
    bytes[table_layout::kMdxFlag] = flagged ? table_layout::kFoxStructuralIndex : 0;
    WriteFileBytes(t.Name, bytes);
    if (flagged) std::filesystem::remove(t.Folder.File(t.IndexName));
    t.Open();
    std::vector<std::uint8_t> record = t.Record("DORA");
    if (!flagged) {
      EXPECT_TRUE(t.Table.ChangeRefusals().empty());
      EXPECT_EQ(t.Table.Insert(record.data()), 4);
      continue;
    }
    ASSERT_EQ(t.Table.ChangeRefusals().size(), 1u);
    EXPECT_NE(t.Table.ChangeRefusals()[0].find(t.IndexName), std::string::npos) << t.Table.ChangeRefusals()[0];
    EXPECT_THROW(t.Table.Insert(record.data()), EDbfError);
    EXPECT_EQ(t.Table.RecordCount(), 3);
  }
}

// The dataset's append writes memo blocks before the record: a refused append must not.
TEST(UnmaintainedIndexFiles, ADatasetAppendWithAMemoLeavesTheMemoFileAlone) {
  TTempFolder folder;
  const std::string name = folder.File("M.DBF");
  CreateTable(name, xFoxPro, {{"NAME", {ftString, 10}}, {"NOTE", {ftMemo, 0}}});
  MakeCdxOrderedBy(name, "GENERAL");
  const auto before = FolderBytes(folder);
  {
    TDbfDataSet ds;
    ds.SetFilePath(folder.Path());
    ds.SetTableName("M.DBF");
    ds.SetExclusive(true);
    ds.Open();
    TDbfBulkAppend bulk(ds, baExclusiveOpenOnly);
    ds.Append();
    ds.FieldByName("NAME").SetAsString("ANNA");
    ds.FieldByName("NOTE").SetAsString(std::string(300, 'x'));
    EXPECT_THROW(ds.Post(), EDbfError);
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 0);
  }
  EXPECT_EQ(FolderBytes(folder), before);
}

// dbftool: info and check name the refusal, a change through the tool fails and changes nothing.
TEST(UnmaintainedIndexFiles, DbfToolTellsAndRefuses) {
  for (const TSetKind kind : {skFoxProCdx, skClipperNtx}) {
    TGuardedTable t(kind);
    const std::string index = kind == skClipperNtx ? " --ndx " + ShellQuoted(t.Folder.File(t.IndexName)) : "";
    const auto before = FolderBytes(t.Folder);
    const TProcessResult check = RunProcess(BuiltTool("dbftool") + " check " + ShellQuoted(t.Name) + index + " 2>&1");
    EXPECT_EQ(check.Status, 0) << check.Out;
    EXPECT_NE(check.Out.find("changes refused: Index file"), std::string::npos) << check.Out;
    if (kind == skFoxProCdx) {
      const TProcessResult info = RunProcess(BuiltTool("dbftool") + " info " + ShellQuoted(t.Name) + " 2>&1");
      EXPECT_NE(info.Out.find("changes refused: Index file \"" + t.Folder.File(t.IndexName) + "\""), std::string::npos)
          << info.Out;
    }
    const TProcessResult pack = RunProcess(BuiltTool("dbftool") + " pack " + ShellQuoted(t.Name) + index + " 2>&1");
    EXPECT_NE(pack.Status, 0);
    EXPECT_NE(pack.Out.find(t.IndexName + "\" cannot be kept current"), std::string::npos) << pack.Out;
    EXPECT_EQ(FolderBytes(t.Folder), before);
  }
}
