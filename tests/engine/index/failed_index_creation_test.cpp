// A new index file or tag whose creation fails at any write (or runs into a full disk) is gone
// again: the error reaches the caller, no file or tag of that name is left, the table and its
// other index files are as they were, and the table goes on taking changes that keep its other
// orders current.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"
#include "platform/os/file_layer.h"
#include "platform/os/file_system.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

struct TNewFile {
  const char* What;
  const char* Name;
};

const std::vector<TNewFile> kNewFiles = {
    {"an NDX file", "new.ndx"}, {"an NTX file", "new.ntx"}, {"a tag of the production MDX", "NEWTAG"}};

bool OwnFile(const TNewFile& New) { return std::string(New.Name).find('.') != std::string::npos; }

bool TagPresent(TDbfFile& Table, const std::string& Name) {
  TIndexFile* mdx = GetIndexFile(Table, "NAME");
  return mdx != nullptr && mdx->IndexOf(Name) >= 0;
}

std::vector<std::uint8_t> NameRecord(TDbfFile& Table, int I) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()), ' ');
  const std::string name = "N" + std::to_string(100000 + (I * 7919) % 1000);
  std::copy(name.begin(), name.end(), record.begin() + 1);
  return record;
}

std::vector<std::uint8_t> WithoutEndByte(std::vector<std::uint8_t> Bytes) {
  if (!Bytes.empty() && Bytes.back() == 0x1A) Bytes.pop_back();
  return Bytes;
}

TEST(FailedIndexCreation, AFileMadeHalfwayIsRemovedAndTheTableGoesOn) {
  for (const TNewFile& newFile : kNewFiles)
    for (const TFaultFileLayer::TWriteFault fault : {TFaultFileLayer::wfFail, TFaultFileLayer::wfDiskFull})
      for (const TPagedFileMode mode : {pfExclusiveOpen, pfReadWriteOpen}) {
        SCOPED_TRACE(std::string(newFile.What) + (fault == TFaultFileLayer::wfFail ? ", a failed write" : ", a full disk") +
                     (mode == pfExclusiveOpen ? ", exclusive" : ", shared"));
        TFaultFileLayer layer;  // outlives the table's streams
        TTempFolder folder;
        const std::string name = folder.File("T.DBF");
        WriteFileBytes(name, TableBytes(0x03, 0x57, {{"NAME", 'C', 12}}, {}));
        {
          TDbfFile table;
          table.SetProductionIndexOpener(IndexEngineOpener());
          OpenTable(table, name, pfExclusiveOpen);
          for (int i = 0; i < 900; ++i) table.Insert(NameRecord(table, i).data());
          ASSERT_NE(OpenIndex(table, "NAME", "NAME", {}, true), nullptr);
        }
        os::TFileLayerScope scope(layer);
        // How many writes a creation that succeeds takes.
        std::int64_t writes = 0;
        {
          TDbfFile table;
          table.SetProductionIndexOpener(IndexEngineOpener());
          OpenTable(table, name, mode);
          layer.Reset();
          OpenIndex(table, newFile.Name, "NAME", {}, true);
          writes = layer.Writes();
          ASSERT_TRUE(DeleteIndex(table, newFile.Name));
        }
        ASSERT_GT(writes, 2);
        ASSERT_FALSE(os::FileExists(folder.File(newFile.Name)));
        {
          TDbfFile table;
          table.SetProductionIndexOpener(IndexEngineOpener());
          OpenTable(table, name, mode);
          ASSERT_FALSE(TagPresent(table, newFile.Name));
        }
        for (std::int64_t at = 1; at <= writes; ++at) {
          SCOPED_TRACE("write " + std::to_string(at));
          const std::vector<std::uint8_t> tableBefore = ReadFileBytes(name);
          const std::vector<std::uint8_t> mdxBefore = ReadFileBytes(folder.File("T.mdx"));
          TDbfFile table;
          table.SetProductionIndexOpener(IndexEngineOpener());
          OpenTable(table, name, mode);
          layer.Reset();
          layer.WriteFault = fault;
          layer.FaultAt = at;
          bool failed = false;
          try {
            OpenIndex(table, newFile.Name, "NAME", {}, true);
          } catch (const std::exception&) {
            failed = true;
          }
          layer.WriteFault = TFaultFileLayer::wfNone;
          // A write that the file's end did not need (a full disk) may let the creation through.
          if (!failed) {
            EXPECT_TRUE(layer.Struck() || fault == TFaultFileLayer::wfDiskFull);
            ASSERT_TRUE(DeleteIndex(table, newFile.Name));
            continue;
          }
          EXPECT_FALSE(os::FileExists(folder.File(newFile.Name)));
          EXPECT_FALSE(TagPresent(table, newFile.Name));
          EXPECT_EQ(GetNtxIndexFile(table, newFile.Name), nullptr);
          // An undone change may leave the table without the end byte behind its records.
          EXPECT_EQ(WithoutEndByte(ReadFileBytes(name)), WithoutEndByte(tableBefore));
          if (OwnFile(newFile)) {
            EXPECT_EQ(ReadFileBytes(folder.File("T.mdx")), mdxBefore);
          }
          // The table takes changes again, and keeps its own order current.
          table.Insert(NameRecord(table, 5000).data());
          EXPECT_EQ(CheckIndexes(table), std::vector<std::string>{});
        }
      }
}

}  // namespace
