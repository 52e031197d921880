// Appends, edits, deletions and recalls on damaged copies of a table with memos and indexes,
// through the dataset as the program uses it: a dBase table with a DBT, a production MDX and an
// NDX file, or a FoxPro table with an FPT and a structural CDX. Every change either works or is
// refused with EDatabaseError; none runs outside a buffer, and none changes a record or a memo
// that read whole before it, other than the record it was asked to change, and none makes a file.
//
// Input: the first byte picks the table (top bit set: FoxPro) and the count of damages (up to
// 8), each four bytes (file and kind, a 16-bit position scaled to the file's size, a value), then
// two bytes per change (which, and a record).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "engine/index/table_indexes.h"
#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/os/memory_stream.h"
#include "platform/db/database_error.h"

namespace {

using TBytes = std::string;

// The files of each kind of table, the table first.
struct TTableKind {
  std::vector<std::string> Files;
  int Level;
  std::string Ndx;  // an index file opened beside the production one; empty for none
};
const TTableKind kDbase{{"t.dbf", "t.dbt", "t.mdx", "n.ndx"}, 4, "n.ndx"};
const TTableKind kFoxPro{{"f.dbf", "f.fpt", "f.cdx"}, 25, ""};

TBytes ReadAll(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& Path, const TBytes& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc).write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

// The tables' folder, one below a folder of this run's own, so that a file made beside it shows too.
std::string RunFolder() {
  return (std::filesystem::temp_directory_path() / ("pelmarin_damage_fuzz_" + std::to_string(getpid()))).string() + "/";
}

std::string Folder() {
  static const std::string folder = [] {
    std::filesystem::create_directories(RunFolder() + "tables");
    return RunFolder() + "tables/";
  }();
  return folder;
}

void OpenDataSet(const TTableKind& Kind, TDbfDataSet& DataSet) {
  DataSet.SetTableName(Folder() + Kind.Files[0]);
  DataSet.SetShowDeleted(true);
  DataSet.Open();
  if (DataSet.DbfFile() != nullptr && !Kind.Ndx.empty()) OpenIndex(*DataSet.DbfFile(), Folder() + Kind.Ndx, "", {}, false);
}

// The intact files, made once by the engine: 16 records, every fourth memo over two blocks,
// tags on NAME and N (in the MDX or the CDX), the NDX on UPPER(NAME).
std::vector<TBytes> MakeIntact(const TTableKind& Kind) {
  for (const std::string& name : Kind.Files) std::filesystem::remove(Folder() + name);
  {
    TDbfDataSet dataSet;
    dataSet.SetTableName(Folder() + Kind.Files[0]);
    dataSet.SetTableLevel(Kind.Level);
    TFieldDefs& defs = dataSet.FieldDefs();
    defs.Add("NAME", ftString, 16);
    defs.Add("N", ftFloat, 8).SetPrecision(2);
    defs.Add("M", ftMemo);
    dataSet.CreateTable();
    dataSet.Open();
    for (int i = 1; i <= 16; ++i) {
      dataSet.Append();
      dataSet.FieldByName("NAME").SetAsString("Name" + std::to_string(i * 7 % 16));
      dataSet.FieldByName("N").SetAsString(std::to_string(i * 3 - 20));
      dataSet.FieldByName("M").SetAsString(i % 4 == 0 ? std::string(600, static_cast<char>('a' + i)) : "memo " + std::to_string(i));
      dataSet.Post();
    }
    dataSet.AddIndex("NAME", "NAME", {});
    dataSet.AddIndex("NUM", "N", {});
    if (!Kind.Ndx.empty()) OpenIndex(*dataSet.DbfFile(), Folder() + Kind.Ndx, "UPPER(NAME)", {}, true);
    dataSet.Close();
  }
  std::vector<TBytes> bytes;
  for (const std::string& name : Kind.Files) bytes.push_back(ReadAll(Folder() + name));
  return bytes;
}

// Every record that reads whole, by record number: its bytes and the memos it points at, each
// read whole (a record with a memo that does not is not held against anything).
std::map<std::int32_t, std::string> Readable(const TTableKind& Kind) {
  std::map<std::int32_t, std::string> records;
  try {
    TDbfFile table;
    table.SetFileName(Folder() + Kind.Files[0]);
    table.SetMode(pfReadOnly);
    table.Open();
    if (table.ForceClose()) return records;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    for (std::int32_t recNo = 1; recNo <= table.RecordCount(); ++recNo) {
      if (table.ReadRecord(recNo, record.data()) != table.RecordSize()) break;
      std::string text(record.begin(), record.end());
      bool whole = true;
      for (int i = 0; i < table.FieldDefs().Count(); ++i) {
        if (!table.FieldDefs().GetItem(i)->IsBlob()) continue;
        std::int32_t block = 0;
        if (!table.GetFieldData(i, ftInteger, record.data(), &block, true) || block <= 0) continue;
        os::TMemoryStream memo;
        whole = whole && table.MemoFile() != nullptr && table.MemoFile()->ReadMemo(block, memo);
        text.append(memo.Bytes().begin(), memo.Bytes().end());
      }
      if (whole) records[recNo] = text;
    }
  } catch (const EDatabaseError&) {
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const std::vector<TBytes> intactDbase = MakeIntact(kDbase);
  static const std::vector<TBytes> intactFoxPro = MakeIntact(kFoxPro);
  if (Size < 1) return 0;
  std::size_t at = 0;
  const bool foxPro = (Data[at] & 0x80) != 0;
  const TTableKind& kind = foxPro ? kFoxPro : kDbase;
  const std::size_t damages = (Data[at++] & 0x7F) % 9;
  std::vector<TBytes> files = foxPro ? intactFoxPro : intactDbase;
  std::vector<bool> missing(files.size(), false);
  for (std::size_t d = 0; d < damages && at + 4 <= Size; ++d, at += 4) {
    const std::size_t file = Data[at] % 4 % files.size();
    const int how = (Data[at] >> 2) % 4;
    TBytes& bytes = files[file];
    const std::size_t position = (static_cast<std::size_t>(Data[at + 1]) | static_cast<std::size_t>(Data[at + 2]) << 8) %
                                 (bytes.size() + 1);
    const auto value = static_cast<char>(Data[at + 3]);
    if (how == 0 && position < bytes.size()) bytes[position] = value;
    if (how == 1) bytes.resize(position);
    if (how == 2) missing[file] = Data[at + 3] % 4 == 0;
    if (how == 3 && position < bytes.size()) bytes[position] = static_cast<char>(bytes[position] ^ value);
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    std::filesystem::remove(Folder() + kind.Files[f]);
    if (!missing[f]) WriteAll(Folder() + kind.Files[f], files[f]);
  }
  const std::map<std::int32_t, std::string> before = Readable(kind);
  std::set<std::int32_t> changed;
  try {
    TDbfDataSet dataSet;
    OpenDataSet(kind, dataSet);
    for (int step = 0; step < 8 && at + 2 <= Size && dataSet.Active(); ++step, at += 2) {
      const int change = Data[at] % 4;
      const std::int32_t recNo = Data[at + 1] % 20 + 1;
      try {
        if (change == 0) {
          dataSet.Append();
          dataSet.FieldByName("NAME").SetAsString("New" + std::to_string(recNo));
          dataSet.FieldByName("M").SetAsString(std::string(static_cast<std::size_t>(recNo) * 40, 'n'));
          dataSet.Post();
          changed.insert(dataSet.PhysicalRecNo());
          continue;
        }
        dataSet.SetPhysicalRecNo(recNo);
        if (dataSet.PhysicalRecNo() != recNo) continue;
        if (change == 1) {
          dataSet.Edit();
          dataSet.FieldByName("NAME").SetAsString("Edit" + std::to_string(recNo));
          dataSet.FieldByName("M").SetAsString("edited");
          dataSet.Post();
        } else if (change == 2) {
          dataSet.Delete();
        } else {
          dataSet.Undelete();
        }
        changed.insert(recNo);
      } catch (const EDatabaseError&) {
        if (dataSet.State() != dsBrowse) dataSet.Cancel();
      }
    }
    dataSet.Close();
  } catch (const EDatabaseError&) {
  }
  // A damaged file never names a file to make: only the tables' own files are there.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(RunFolder())) {
    const std::string name = entry.path().filename().string();
    if (entry.path().string() + "/" != Folder() && std::count(kDbase.Files.begin(), kDbase.Files.end(), name) == 0 &&
        std::count(kFoxPro.Files.begin(), kFoxPro.Files.end(), name) == 0)
      std::abort();
  }
  // What a change left of the records it was not asked to change.
  const std::map<std::int32_t, std::string> after = Readable(kind);
  for (const auto& [recNo, text] : before) {
    if (changed.count(recNo) != 0) continue;
    const auto found = after.find(recNo);
    if (found != after.end() && found->second != text) std::abort();
  }
  return 0;
}
