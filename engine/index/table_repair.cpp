#include "engine/index/table_repair.h"

#include <filesystem>
#include <memory>

#include "engine/index/cdx_layout.h"
#include "engine/index/index_check.h"
#include "engine/index/index_file.h"
#include "engine/index/index_salvage.h"
#include "engine/index/table_indexes.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/byte_order.h"
#include "engine/table/companion_file_name.h"
#include "engine/table/memo_file.h"
#include "engine/table/memo_pointer_check.h"
#include "engine/table/numbered_file_name.h"
#include "engine/table/table_check.h"
#include "engine/table/table_file.h"
#include "engine/table/table_header_layout.h"
#include "engine/table/table_swap.h"
#include "engine/table/unmaintained_index_file.h"
#include "platform/os/file_layer.h"
#include "platform/os/file_system.h"
#include "platform/os/memory_stream.h"

namespace {

std::string BaseName(const std::string& Path) { return Path.substr(Path.find_last_of('/') + 1); }

std::vector<std::uint8_t> FileBytes(const std::string& FileName) {
  std::vector<std::uint8_t> bytes;
  if (!os::FileExists(FileName)) return bytes;
  std::unique_ptr<os::TStream> stream = os::OpenFileStream(FileName, os::faReadOnly, os::fcOpenExisting);
  bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(stream->Size(), 0)));
  bytes.resize(stream->ReadAt(bytes.data(), bytes.size(), 0));
  return bytes;
}

// The files of the table that exist, the table first.
std::vector<std::string> TableFiles(const std::string& Table, const std::vector<std::string>& Ndx) {
  std::vector<std::string> files{Table};
  for (const char* extension : {".dbt", ".fpt", ".mdx"}) {
    const std::string companion = CompanionFileName(Table, extension);
    if (os::FileExists(companion)) files.push_back(companion);
  }
  for (const std::string& ndx : Ndx)
    if (os::FileExists(ndx)) files.push_back(ndx);
  return files;
}

// Copies of every file under the first number free for all of them (t_1.dbf, t_1.dbt, ...).
std::vector<std::string> KeepBackups(const std::vector<std::string>& Files) {
  for (int n = 1;; ++n) {
    std::vector<std::string> names;
    bool free = true;
    for (const std::string& file : Files) {
      const std::string extension = ExtensionOf(file);
      names.push_back(file.substr(0, file.size() - extension.size()) + "_" + std::to_string(n) + extension);
      free = free && !os::FileExists(names.back());
    }
    if (!free) continue;
    for (std::size_t i = 0; i < Files.size(); ++i) {
      if (!CopyWholeFile(Files[i], names[i])) {
        for (std::size_t j = 0; j < i; ++j) os::DeleteFile(names[j]);
        throw EDbfWriteError("Cannot keep a copy of \"" + Files[i] + "\" as \"" + names[i] +
                             "\"; nothing was repaired. (Disk full?)");
      }
    }
    return names;
  }
}

// The orders an index file defines: from the file when it opens, else from what its bytes
// still hold.
std::vector<TSalvagedOrder> OrdersOf(TDbfFile& Table, const std::string& FileName, bool Mdx,
                                     std::vector<std::string>& Lost) {
  std::vector<TSalvagedOrder> orders;
  bool opened = true;
  try {
    TIndexFile index(&Table);
    index.SetFileName(FileName);
    index.SetMode(pfReadOnly);
    index.Open();
    for (std::int32_t i = 0; i < index.TagCount(); ++i) {
      index.SelectTag(i);
      TSalvagedOrder order{Mdx ? index.TagName(i) : std::string(), index.Expression(), {}, index.ForExpression()};
      if (index.IsDescending()) order.Options.Include(ixDescending);
      if (index.UniqueMode() == iuUnique) order.Options.Include(ixUnique);
      if (index.UniqueMode() == iuDistinct) order.Options.Include(ixPrimary);
      orders.push_back(order);
    }
    index.Close();
  } catch (const std::exception&) {
    orders.clear();
    opened = false;
  }
  // A tag count cut down opens with fewer tags than the directory still defines.
  const std::vector<std::uint8_t> bytes = FileBytes(FileName);
  std::vector<std::string> lost;
  std::vector<TSalvagedOrder> salvaged = !Mdx                      ? SalvageNdxOrder(bytes)
                                         : IsCdxFileName(FileName) ? SalvageCdxTags(bytes, &lost)
                                                                   : SalvageMdxTags(bytes, &lost);
  if (opened && salvaged.size() <= orders.size()) return orders;
  Lost = lost;
  return salvaged;
}

// Whether the index file opens over the table and checks clean.
bool IndexSound(TDbfFile& Table, const std::string& FileName) {
  try {
    TIndexFile index(&Table);
    index.SetFileName(FileName);
    index.SetMode(pfReadOnly);
    index.Open();
    const bool sound = CheckIndexFile(Table, index).empty();
    index.Close();
    return sound;
  } catch (const std::exception&) {
    return false;
  }
}

void RepairRecordCount(TDbfFile& Table, std::uint32_t StoredCount, TRepairReport& Report) {
  const std::int32_t count = Table.RecordCount();
  if (StoredCount != static_cast<std::uint32_t>(count)) {
    Report.Changes.push_back("the header counted " + std::to_string(StoredCount) + " records, the file holds " +
                             std::to_string(count) + ": the count is now " + std::to_string(count));
  }
  const std::int64_t end = Table.HeaderSize() + static_cast<std::int64_t>(count) * Table.RecordSize();
  const std::int64_t size = Table.Stream()->Size();
  std::uint8_t mark = 0;
  const bool endMark = size == end + 1 && Table.Stream()->ReadAt(&mark, 1, end) == 1 && mark == table_layout::kEndOfFile;
  if (size > end && !endMark) {
    Table.SetRecordCount(count);
    Report.Changes.push_back("the " + std::to_string(size - end) + " bytes behind the " + std::to_string(count) +
                             " counted records were cut off");
  }
  WriteLE32(Table.Header() + table_layout::kRecordCount, static_cast<std::uint32_t>(count));
  Table.WriteHeader();
}

void RepairMemos(TDbfFile& Table, TRepairReport& Report) {
  TMemoFile* memo = Table.MemoFile();
  if (memo == nullptr) return;
  if (memo->BlockSize() <= 0) {
    Report.Unrepaired.push_back("the memo file has no usable block size; its memos are left as they are");
    return;
  }
  if (const std::string done = memo->RepairNextFree(); !done.empty()) Report.Changes.push_back("memo file: " + done);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  for (const TMemoPointerDamage& pointer : FindMemoPointerDamage(Table)) {
    if (Table.ReadRecord(pointer.RecNo, record.data()) != Table.RecordSize()) continue;
    Table.SetFieldData(pointer.Field, ftInteger, nullptr, record.data(), true);
    Table.WriteRecord(pointer.RecNo, record.data());
    Report.Changes.push_back(pointer.Text + "; the record keeps its other values, without this memo");
  }
  if (Table.WriteError()) throw EDbfWriteError(kMsgWriteError);
}

// A write that failed while an index was built shows as a flag of its file, or as damage the
// next step trips over: it goes to the caller as what it is.
void StopOnWriteError(TDbfFile& Table) {
  bool failed = Table.WriteError();
  for (TIndexFile* file : OpenIndexFiles(Table)) failed = failed || file->WriteError();
  if (failed) throw EDbfWriteError(kMsgWriteIndexError);
}

void BuildOrders(TDbfFile& Table, const std::string& FileName, bool Mdx, const std::vector<TSalvagedOrder>& orders,
                 TRepairReport& Report);

// Builds every order of the file anew from the table, in a file of its own made from scratch.
void RebuildIndexFile(TDbfFile& Table, const std::string& FileName, bool Mdx, TRepairReport& Report) {
  std::vector<std::string> lost;
  const std::vector<TSalvagedOrder> orders = OrdersOf(Table, FileName, Mdx, lost);
  const std::string name = BaseName(FileName);
  for (const std::string& tag : lost)
    Report.Unrepaired.push_back(name + ": the definition of the tag " + tag +
                                " is gone with its header block; create it again (dbftool index create)");
  if (orders.empty()) {
    if (!Mdx) {
      Report.Unrepaired.push_back(name + ": its key expression cannot be read any more; create it again "
                                         "(dbftool index create)");
      return;
    }
    os::DeleteFile(FileName);
    Table.SetMdxFlag(false);
    Table.WriteHeader();
    Report.Changes.push_back(name + ": no tag definition is left in it; the table's header no longer names a "
                                    "production index (create the orders again with dbftool index create)");
    return;
  }
  // The damaged file waits aside until the new one stands: a rebuild cut short by a failed
  // write puts it back, so that the definitions it still holds are not lost with it.
  const std::string aside = FreeNumberedFileName(FileName);
  if (!os::RenameFile(FileName, aside)) throw EDbfWriteError(kMsgWriteIndexError);
  try {
    BuildOrders(Table, FileName, Mdx, orders, Report);
  } catch (...) {
    for (TIndexFile* file : OpenIndexFiles(Table)) {
      if (file->FileName() != FileName) continue;
      try {
        Table.RemoveIndexFile(file);
      } catch (...) {
        // The file being made goes away whatever its last writes did.
      }
      break;
    }
    os::DeleteFile(FileName);
    os::RenameFile(aside, FileName);
    throw;
  }
  os::DeleteFile(aside);
}

void BuildOrders(TDbfFile& Table, const std::string& FileName, bool Mdx, const std::vector<TSalvagedOrder>& orders,
                 TRepairReport& Report) {
  const std::string name = BaseName(FileName);
  std::string built;
  for (const TSalvagedOrder& order : orders) {
    try {
      OpenIndex(Table, Mdx ? order.Name : FileName, order.Expression, order.Options, true, order.Condition);
      StopOnWriteError(Table);
      built += (built.empty() ? "" : ", ") + (Mdx ? order.Name : order.Expression);
    } catch (const EDbfWriteError&) {
      throw;
    } catch (const EDbfError& error) {
      // A file made from scratch a moment ago is damaged only where a write did not arrive.
      throw EDbfWriteError(std::string(kMsgWriteIndexError) + " " + error.what());
    } catch (const std::exception& error) {
      // An expression this engine cannot compute (a function it lacks, a field gone).
      Report.Unrepaired.push_back(name + ": the order " + (Mdx ? order.Name + " " : "") + "on \"" + order.Expression +
                                  "\" cannot be built again: " + error.what());
    }
  }
  if (!built.empty()) {
    for (TIndexFile* file : OpenIndexFiles(Table)) file->Flush();
    StopOnWriteError(Table);
    if (!IndexSound(Table, FileName)) throw EDbfWriteError(std::string(kMsgWriteIndexError) + " (" + name + ")");
    Report.Changes.push_back(name + ": built anew from the table (" + built + ")");
  }
  if (Mdx && built.empty()) {
    Table.SetMdxFlag(false);
    Table.WriteHeader();
    Report.Changes.push_back(name + ": none of its tags could be built again; the table's header no longer names a "
                                    "production index");
  }
}

}  // namespace

TRepairReport RepairTable(const std::string& TableFileName, const TRepairOptions& Options) {
  TRepairReport report;
  const std::vector<std::uint8_t> header = FileBytes(TableFileName);
  // Damage the header itself holds (its sizes, its fields) is not guessed at.
  std::vector<std::string> damage;
  CheckTableFiles(TableFileName, damage);
  for (const std::string& finding : damage) {
    if (finding.find("record size") != std::string::npos || finding.find("header size") != std::string::npos ||
        finding.find("does not open") != std::string::npos || finding.find("version byte") != std::string::npos ||
        header.size() < table_layout::kShortMainHeader)
      throw EDbfError(TDbErrorKind::InvalidTable, InvalidDbfFileMessage(TableFileName, finding + "; repair cannot mend the header"),
                      {TableFileName, finding});
  }
  const std::uint32_t storedCount = ReadLE32(header.data() + table_layout::kRecordCount);
  const std::uint8_t indexFlags = header[table_layout::kMdxFlag];

  // The copies first: opening corrects the count and the memo bit in the file.
  if (Options.Backup) report.Backups = KeepBackups(TableFiles(TableFileName, Options.NdxFiles));
  // Opened without its indexes: a damaged one must not stop the repair that rebuilds it.
  TDbfFile table;
  try {
    table.SetFileName(TableFileName);
    table.SetMode(pfReadWriteOpen);
    table.Open();
    if (table.ForceClose()) throw EDbfError(NoUsableHeaderMessage(TableFileName));
    table.TryExclusive();
    table.CheckExclusiveAccess();
  } catch (...) {
    // Refused before anything changed: the copies are not needed.
    for (const std::string& backup : report.Backups) os::DeleteFile(backup);
    throw;
  }

  if (!Options.IndexesOnly) {
    RepairRecordCount(table, storedCount, report);
    RepairMemos(table, report);
  }

  // A FoxPro table's production index is its structural CDX, flagged by one bit of the byte.
  const bool foxPro = table.DbfVersion() == xFoxPro;
  const bool mdxFlag = foxPro ? (indexFlags & table_layout::kFoxStructuralIndex) != 0 : indexFlags != 0;
  const std::string mdx = CompanionFileName(TableFileName, foxPro ? ".cdx" : ".mdx");
  table.SetProductionIndexOpener(IndexEngineOpener());
  if (mdxFlag || os::FileExists(mdx)) {
    // The guard that kept changes out while the file was missing, or (opened without the index
    // engine) while a structural CDX stood there, goes: the file is built anew or let go.
    for (const std::unique_ptr<TTableIndexFile>& file : table.IndexFiles()) {
      const auto* guard = dynamic_cast<const TUnmaintainedIndexFile*>(file.get());
      if (guard != nullptr && guard->FileName() == mdx) {
        table.RemoveIndexFile(file.get());
        break;
      }
    }
    if (!os::FileExists(mdx)) {
      table.SetMdxFlag(false);
      table.WriteHeader();
      report.Changes.push_back(BaseName(mdx) + " is missing and its tag definitions with it; the table's header no "
                                               "longer names a production index (create the orders again with "
                                               "dbftool index create)");
    } else if (Options.IndexesOnly || !mdxFlag || !IndexSound(table, mdx)) {
      RebuildIndexFile(table, mdx, true, report);
      if (!mdxFlag && table.MdxFlag()) report.Changes.push_back("the table's header names " + BaseName(mdx) + " again");
    }
  }
  for (const std::string& ndx : Options.NdxFiles) {
    if (!os::FileExists(ndx)) {
      report.Unrepaired.push_back(BaseName(ndx) + " is missing: its key expression is gone with it");
    } else if (Options.IndexesOnly || !IndexSound(table, ndx)) {
      RebuildIndexFile(table, ndx, false, report);
    }
  }
  for (TIndexFile* file : OpenIndexFiles(table)) file->Flush();
  table.Flush();
  StopOnWriteError(table);
  table.Close();
  return report;
}
