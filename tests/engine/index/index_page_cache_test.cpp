#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <thread>
#include <utility>

#include "engine/index/index_file.h"
#include "engine/index/page_slot_map.h"
#include "engine/index/table_indexes.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/table_file.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/child_process.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

// NAME C12, NUM N8 with NAME = Key(2 * i) for record i + 1 and a tag NAME on it.
std::string KeyedTable(TTempFolder& Folder, int Count) {
  const std::string name = Folder.File("keys.dbf");
  WriteFileBytes(name, TableBytes(0x03, 0x57, {{"NAME", 'C', 12}, {"NUM", 'N', 8}}, {}));
  TDbfFile table;
  table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(table, name, pfExclusiveOpen);
  for (int i = 0; i < Count; ++i) {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()), ' ');
    std::memcpy(record.data() + 1, Key(2 * i).data(), 6);
    table.Insert(record.data());
  }
  OpenIndex(table, "NAME", "NAME", {}, true);
  return name;
}

std::vector<std::uint8_t> NamedRecord(const TDbfFile& Table, const std::string& Name) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()), ' ');
  std::memcpy(record.data() + 1, Name.data(), Name.size());
  return record;
}

TIndexFile& OpenShared(TDbfFile& Table, const std::string& Name) {
  Table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(Table, Name, pfReadWriteOpen);
  TIndexFile* index = GetIndexFile(Table, "NAME");
  index->SetIndexName("NAME");
  return *index;
}

std::vector<std::uint8_t> KeyBytes(const std::string& Text) {
  std::vector<std::uint8_t> key(13, ' ');
  std::memcpy(key.data(), Text.data(), Text.size());
  key[12] = 0;
  return key;
}

// Record numbers of entries (key, record) in key order, as a walk of the tag gives them.
std::vector<std::int32_t> RecordsInOrder(const std::multimap<std::string, std::int32_t>& Entries) {
  std::vector<std::int32_t> records;
  for (const auto& [key, recNo] : Entries) records.push_back(recNo);
  return records;
}

// The entries KeyedTable writes.
std::multimap<std::string, std::int32_t> KeyedEntries(int Count) {
  std::multimap<std::string, std::int32_t> entries;
  for (int i = 0; i < Count; ++i) entries.emplace(Key(2 * i), i + 1);
  return entries;
}

// A process that opens the table shared and signals; once released it makes Change (its exit
// code is Change's answer), signals 'd' and waits to be released again.
TChildProcess WriterProcess(const std::string& Name, const std::function<int(TDbfFile& Writer)>& Change) {
  return TChildProcess([&Name, &Change](const TChildProcess::TChannel& Channel) {
    TDbfFile writer;
    OpenShared(writer, Name);
    Channel.Signal();
    Channel.WaitForParent();
    const int result = Change(writer);
    Channel.Signal('d');
    Channel.WaitForParent();
    return result;
  });
}

// The walk, or the error that ended it (a write that failed may leave the file damaged).
std::string WalkOrError(TIndexFile& Index) {
  std::string text;
  try {
    for (const std::int32_t recNo : WalkTag(Index)) text += std::to_string(recNo) + " ";
  } catch (const EDbfError& error) {
    text += error.what();
  }
  return text;
}

}  // namespace

// The reader holds the tree's blocks; a change of another process that touches one leaf alone
// (no block handed out, no root moved) must still show at the reader's next step and search.
TEST(IndexPageCache, ASharedReaderSeesAnotherProcessesChangeBetweenTwoReads) {
  TTempFolder folder;
  const std::string name = KeyedTable(folder, 50);
  TChildProcess child = WriterProcess(name, [](TDbfFile& Writer) {
    std::vector<std::uint8_t> record = NamedRecord(Writer, Key(21));
    if (Writer.Insert(record.data()) != 51) return 1;
    EditRecord(Writer, 1, NamedRecord(Writer, Key(75)));
    return 0;
  });
  TDbfFile reader;
  TIndexFile& index = OpenShared(reader, name);
  ASSERT_EQ(child.WaitForSignal(), 'r');
  std::multimap<std::string, std::int32_t> expected = KeyedEntries(50);
  ASSERT_EQ(WalkTag(index), RecordsInOrder(expected));
  EXPECT_FALSE(index.SearchKey(KeyBytes(Key(21)).data(), stEqual));
  ASSERT_TRUE(index.SearchKey(KeyBytes(Key(0)).data(), stEqual));
  ASSERT_EQ(index.PhysicalRecNo(), 1);

  child.Release();
  ASSERT_EQ(child.WaitForSignal(), 'd');
  // Standing on record 1, whose key moved behind Key(74): the next entry is the one after where
  // it stood.
  ASSERT_TRUE(index.Next());
  EXPECT_EQ(index.PhysicalRecNo(), 2);
  EXPECT_TRUE(index.SearchKey(KeyBytes(Key(21)).data(), stEqual));
  EXPECT_EQ(index.PhysicalRecNo(), 51);
  expected.erase(Key(0));
  expected.emplace(Key(21), 51);
  expected.emplace(Key(75), 1);
  EXPECT_EQ(WalkTag(index), RecordsInOrder(expected));
  EXPECT_EQ(child.Finish(), 0);
}

// A write that fails at any point of a shared append that splits a leaf reaches the caller,
// and what this file object reads afterwards is what the file holds: a fresh reader walks the
// same order (or meets the same damage). With 3,000 keys the walk before has read the leaves
// ahead of it.
TEST(IndexPageCache, AFailedWriteLeavesHeldBlocksAndTheFileAgreeing) {
  const std::vector<std::pair<int, TFaultFileLayer::TWriteFault>> cases = {
      {63, TFaultFileLayer::wfFail}, {63, TFaultFileLayer::wfDiskFull},
      {3000, TFaultFileLayer::wfFail}, {3000, TFaultFileLayer::wfDiskFull}};
  for (const auto& [keys, fault] : cases) {
    for (std::int64_t step = 1;; ++step) {
      SCOPED_TRACE(std::to_string(keys) + " keys, fault " + std::to_string(fault) + " at write " + std::to_string(step));
      TFaultFileLayer layer;
      TTempFolder folder;
      // 63 keys fill the root leaf, 3,000 fill full leaves laid out in order: the append splits
      // a leaf, writing several blocks and headers.
      const std::string name = KeyedTable(folder, keys);
      os::TFileLayerScope scope(layer);
      TDbfFile table;
      TIndexFile& index = OpenShared(table, name);
      WalkOrError(index);
      layer.WriteFault = fault;
      layer.FaultAt = layer.Writes() + step;
      std::vector<std::uint8_t> record = NamedRecord(table, Key(21));
      bool failed = false;
      try {
        table.Insert(record.data());
      } catch (const EDbfError&) {
        failed = true;
      }
      const bool struck = layer.Struck();
      layer.WriteFault = TFaultFileLayer::wfNone;
      EXPECT_EQ(failed, struck);
      TDbfFile fresh;
      std::string fromFile;
      try {
        fromFile = WalkOrError(OpenShared(fresh, name));
      } catch (const EDbfError& error) {
        fromFile = error.what();
      }
      EXPECT_EQ(WalkOrError(index), fromFile);
      if (!struck) break;
    }
  }
}

// A forward walk over leaves laid out in order reads the blocks after a leaf along with it;
// those are the file's bytes, and a change held back in the cache (the table written behind,
// ours alone) is newer: the walk shows the change, and the change still reaches the file.
TEST(IndexPageCache, AWalkReadingAheadShowsChangesHeldBack) {
  // The whole cache, and small ones: at some of those sizes a block read ahead makes room by
  // writing out a changed block that the same read brought older bytes of.
  std::vector<std::size_t> cacheSizes = {0};
  for (std::size_t blocks = 8; blocks <= 44; ++blocks) cacheSizes.push_back(blocks);
  for (const std::size_t cacheBlocks : cacheSizes) {
    SCOPED_TRACE("cache of " + std::to_string(cacheBlocks) + " blocks");
    TTempFolder folder;
    const std::string name = KeyedTable(folder, 3000);
    TFaultFileLayer layer;  // counts the bytes read
    os::TFileLayerScope scope(layer);
    TDbfFile table;
    table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(table, name, pfExclusiveOpen);
    TIndexFile& index = *GetIndexFile(table, "NAME");
    index.SetIndexName("NAME");
    if (cacheBlocks > 0) index.SetPageCacheBlocks(cacheBlocks);
    std::multimap<std::string, std::int32_t> expected = KeyedEntries(3000);
    table.SetBufferAhead(true);
    // Into leaves all over the tag, splitting them.
    for (const int n : {1001, 1201, 3001, 5001}) {
      std::vector<std::uint8_t> record = NamedRecord(table, Key(n));
      expected.emplace(Key(n), table.Insert(record.data()));
    }
    EditRecord(table, 2000, NamedRecord(table, Key(3)));
    expected.erase(Key(3998));
    expected.emplace(Key(3), 2000);
    const std::size_t before = layer.BytesRead();
    EXPECT_EQ(WalkTag(index), RecordsInOrder(expected));
    // With the whole cache the walk read 64 KiB at once: more than all of the tag's leaves read
    // one by one.
    if (cacheBlocks == 0) {
      EXPECT_GE(layer.BytesRead() - before, 64u * 1024);
    }
    table.SetBufferAhead(false);
    EXPECT_EQ(WalkTag(index), RecordsInOrder(expected));
    EXPECT_EQ(CheckIndexes(table), std::vector<std::string>());
    table.Close();
    TDbfFile fresh;
    EXPECT_EQ(WalkTag(OpenShared(fresh, name)), RecordsInOrder(expected));
  }
}

// A shared walk drops the blocks it read ahead with all the others: another program's change of
// a leaf the walk read ahead shows when the walk gets there, at once when that program counts
// its changes in the file header, after the life of held blocks when it does not.
TEST(IndexPageCache, ASharedWalkSeesChangesOfLeavesItReadAhead) {
  for (const bool counted : {true, false}) {
    SCOPED_TRACE(counted ? "counted change" : "change not counted");
    TTempFolder folder;
    const std::string name = KeyedTable(folder, 3000);
    const std::string mdx = folder.File("keys.mdx");
    TChildProcess child = WriterProcess(name, [&](TDbfFile& Writer) {
      std::array<char, 52> stamp{};
      std::ifstream(mdx, std::ios::binary).read(stamp.data(), stamp.size());
      // Within one leaf (no block handed out): record 2000 moves before record 1998.
      EditRecord(Writer, 2000, NamedRecord(Writer, Key(3993)));
      if (!counted) {
        // As a program that does not count its changes leaves the header.
        std::fstream file(mdx, std::ios::binary | std::ios::in | std::ios::out);
        file.write(stamp.data(), stamp.size());
      }
      return 0;
    });
    TDbfFile reader;
    TIndexFile& index = OpenShared(reader, name);
    ASSERT_EQ(child.WaitForSignal(), 'r');
    std::multimap<std::string, std::int32_t> expected = KeyedEntries(3000);
    // Into the second leaf: the leaves after it are read ahead.
    constexpr std::size_t kWalked = 70;
    std::vector<std::int32_t> walked;
    index.First();
    while (walked.size() < kWalked && index.Next()) walked.push_back(index.PhysicalRecNo());
    const std::vector<std::int32_t> before = RecordsInOrder(expected);
    ASSERT_EQ(walked, std::vector<std::int32_t>(before.begin(), before.begin() + kWalked));

    child.Release();
    ASSERT_EQ(child.WaitForSignal(), 'd');
    if (!counted) std::this_thread::sleep_for(std::chrono::milliseconds(80));
    expected.erase(Key(3998));
    expected.emplace(Key(3993), 2000);
    while (index.Next()) walked.push_back(index.PhysicalRecNo());
    EXPECT_EQ(walked, RecordsInOrder(expected));
    EXPECT_EQ(child.Finish(), 0);
  }
}

// Dirty blocks reach the file when the cache makes room and when asked, in page order; one
// whose write failed is not served as the file's content afterwards.
TEST(IndexPageCache, DirtyBlocksAreWrittenWhenEvictedAndWhenAskedInPageOrder) {
  std::vector<std::pair<std::int32_t, std::uint8_t>> written;
  bool fail = false;
  TIndexPageCache cache;
  cache.Reset(4, 3);
  cache.SetWriter([&](std::int32_t PageNo, const std::uint8_t* Block, std::size_t Count) {
    EXPECT_EQ(Count, 1u);
    written.emplace_back(PageNo, Block[0]);
    return !fail;
  });
  const auto block = [](std::uint8_t Fill) { return std::vector<std::uint8_t>(4, Fill); };
  cache.Store(9, block(90).data(), true);
  cache.Store(5, block(50).data(), true);
  cache.Store(7, block(70).data());
  cache.Store(5, block(51).data(), true);
  EXPECT_TRUE(written.empty());
  // The least recently used block, page 9, makes room and goes to the file first.
  cache.Store(2, block(20).data(), true);
  EXPECT_EQ(written, (std::vector<std::pair<std::int32_t, std::uint8_t>>{{9, 90}}));
  written.clear();
  fail = true;
  cache.WriteDirty();
  EXPECT_EQ(written, (std::vector<std::pair<std::int32_t, std::uint8_t>>{{2, 20}, {5, 51}}));
  EXPECT_FALSE(cache.HasDirty());
  std::vector<std::uint8_t> read(4);
  EXPECT_FALSE(cache.Read(5, read.data()));
  ASSERT_TRUE(cache.Read(7, read.data()));
  EXPECT_EQ(read[0], 70);
}

// A cache with room to grow takes the capacity its owner allows when it is full (at most its
// reserve), so that nothing is evicted while the owner's file fits; blocks stored without
// MayGrow (a walk streaming past) make room instead.
TEST(IndexPageCache, GrowsAsItsOwnerAllowsUpToItsReserve) {
  std::vector<std::int32_t> written;
  std::size_t allowed = 2;
  TIndexPageCache cache;
  cache.Reset(4, 2, 1, 5, [&] { return allowed; });
  cache.SetWriter([&](std::int32_t PageNo, const std::uint8_t*, std::size_t Count) {
    for (std::size_t i = 0; i < Count; ++i) written.push_back(PageNo + static_cast<std::int32_t>(i));
    return true;
  });
  const std::vector<std::uint8_t> block(4, 1);
  const auto store = [&](std::int32_t PageNo, bool MayGrow) { cache.Store(PageNo * 10, block.data(), true, MayGrow); };
  store(1, true);
  store(2, true);
  store(3, true);  // the owner allows no more: page 10 goes
  EXPECT_EQ(written, (std::vector<std::int32_t>{10}));
  allowed = 4;
  store(4, true);
  store(5, true);
  EXPECT_EQ(written.size(), 1u);
  EXPECT_EQ(cache.Capacity(), 4u);
  store(6, false);  // full, and this one may not grow it
  EXPECT_EQ(written, (std::vector<std::int32_t>{10, 20}));
  allowed = 100;
  store(7, true);
  store(8, true);  // the reserve of five ends the growth
  EXPECT_EQ(cache.Capacity(), 5u);
  EXPECT_EQ(written, (std::vector<std::int32_t>{10, 20, 30}));
  written.clear();
  cache.WriteDirty();
  EXPECT_EQ(written, (std::vector<std::int32_t>{40, 50, 60, 70, 80}));

  // Room for a reserve the system cannot give: the cache keeps its first size and works.
  TIndexPageCache small;
  small.Reset(4, 2, 1, std::numeric_limits<std::size_t>::max() / 8, [] { return std::size_t{100}; });
  small.SetWriter([&](std::int32_t PageNo, const std::uint8_t*, std::size_t) {
    written.push_back(PageNo);
    return true;
  });
  written.clear();
  for (const std::int32_t page : {1, 2, 3}) small.Store(page, block.data(), true);
  EXPECT_EQ(small.Capacity(), 2u);
  EXPECT_EQ(written, (std::vector<std::int32_t>{1}));
  std::vector<std::uint8_t> read(4);
  EXPECT_TRUE(small.Read(3, read.data()));
}

// Dirty blocks of neighbouring pages (a block every PageStep pages) go to the file in one write
// with the block that makes room or is asked for; a failed run forgets every block in it.
TEST(IndexPageCache, DirtyNeighboursAreWrittenTogether) {
  struct TWrite {
    std::int32_t PageNo;
    std::vector<std::uint8_t> Firsts;
    bool operator==(const TWrite&) const = default;
  };
  std::vector<TWrite> written;
  bool fail = false;
  TIndexPageCache cache;
  cache.Reset(4, 6, 2);
  cache.SetWriter([&](std::int32_t PageNo, const std::uint8_t* Blocks, std::size_t Count) {
    TWrite write{PageNo, {}};
    for (std::size_t i = 0; i < Count; ++i) write.Firsts.push_back(Blocks[4 * i]);
    written.push_back(write);
    return !fail;
  });
  const auto block = [](std::uint8_t Fill) { return std::vector<std::uint8_t>(4, Fill); };
  for (const std::int32_t page : {10, 12, 14, 18, 30}) cache.Store(page, block(static_cast<std::uint8_t>(page)).data(), true);
  cache.Store(16, block(16).data());
  cache.Store(50, block(50).data());
  // Page 10 makes room and takes 12 and 14 along; clean 16 ends the run.
  EXPECT_EQ(written, (std::vector<TWrite>{{10, {10, 12, 14}}}));
  written.clear();
  cache.WriteDirty();
  EXPECT_EQ(written, (std::vector<TWrite>{{18, {18}}, {30, {30}}}));
  std::vector<std::uint8_t> read(4);
  ASSERT_TRUE(cache.Read(14, read.data()));
  EXPECT_EQ(read[0], 14);

  written.clear();
  cache.Store(40, block(40).data(), true);
  cache.Store(42, block(42).data(), true);
  fail = true;
  cache.WriteDirty();
  EXPECT_EQ(written, (std::vector<TWrite>{{40, {40, 42}}}));
  EXPECT_FALSE(cache.HasDirty());
  EXPECT_FALSE(cache.Read(40, read.data()));
  EXPECT_FALSE(cache.Read(42, read.data()));
}

// Inserts and erases in any order (neighbouring pages, sparse ones, growth) leave
// the map answering as a plain map would.
TEST(PageSlotMap, AnswersAsAPlainMapThroughInsertsAndErases) {
  TPageSlotMap map;
  std::map<std::int32_t, std::uint32_t> expected;
  std::mt19937 random(7);
  for (std::uint32_t step = 0; step < 20000; ++step) {
    // Few distinct pages, so that erases hit held ones and runs of collisions form.
    const auto page = static_cast<std::int32_t>(2 * (random() % 3000));
    if (random() % 3 == 0) {
      map.Erase(page);
      expected.erase(page);
    } else if (expected.count(page) == 0) {
      map.Insert(page, step);
      expected[page] = step;
    }
  }
  ASSERT_EQ(map.Size(), expected.size());
  std::size_t wrong = 0;
  for (std::int32_t page = -2; page < 6002; ++page) {
    const auto found = expected.find(page);
    wrong += map.Find(page) != (found == expected.end() ? TPageSlotMap::kNone : found->second);
  }
  EXPECT_EQ(wrong, 0u);
  map.Clear();
  EXPECT_EQ(map.Size(), 0u);
  EXPECT_EQ(map.Find(expected.begin()->first), TPageSlotMap::kNone);
}
