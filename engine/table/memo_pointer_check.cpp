/*
 * Checks the memo block numbers of a table's records in two passes. The first reads the records,
 * reports numbers that point into the memo header or past the file's end and memos that do not
 * read whole, and collects the block range of each remaining memo. The second sorts those ranges
 * by first block and reports each one that starts inside a range accepted before it. Without a
 * memo file or a block size there is nothing to measure against, and the result is empty.
 */
#include "engine/table/memo_pointer_check.h"

#include <algorithm>

#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/os/memory_stream.h"

namespace {

struct TChain {
  std::int64_t First;
  std::int64_t End;  // one past the last block
  std::int32_t RecNo;
  std::int32_t Field;
};

}  // namespace

std::vector<TMemoPointerDamage> FindMemoPointerDamage(TDbfFile& Table) {
  std::vector<TMemoPointerDamage> damage;
  TMemoFile* memo = Table.MemoFile();
  if (memo == nullptr || memo->BlockSize() <= 0) return damage;
  auto where = [&Table](std::int32_t RecNo, std::int32_t Field) {
    return "record " + std::to_string(RecNo) + " field " + Table.FieldDefs().GetItem(Field)->FieldName();
  };
  const std::int64_t blocks = memo->BlocksInFile();
  // Rounded up, so that a block sharing bytes with the 512-byte header is excluded: blocks of 64
  // bytes give 8, blocks of 1024 give 1.
  const std::int64_t firstData = (512 + memo->BlockSize() - 1) / memo->BlockSize();
  std::vector<TChain> chains;
  os::TMemoryStream scratch;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  for (std::int32_t recNo = 1; recNo <= Table.RecordCount(); ++recNo) {
    if (Table.ReadRecord(recNo, record.data()) != Table.RecordSize()) break;
    for (std::int32_t i = 0; i < Table.FieldDefs().Count(); ++i) {
      const TDbfFieldDef* field = Table.FieldDefs().GetItem(i);
      if (!field->IsBlob() || (field->NativeFieldType() == 'B' && Table.DbfVersion() == xFoxPro)) continue;
      std::int32_t block = 0;
      if (!Table.GetFieldData(i, ftInteger, record.data(), &block, true) || block <= 0) continue;
      if (block < firstData || block >= blocks) {
        const std::string place = block < firstData ? " lies in the memo file's header (blocks 0 to " +
                                                          std::to_string(firstData - 1) + ")"
                                                    : " lies outside the memo file (" + std::to_string(blocks) + " blocks)";
        damage.push_back({recNo, i, where(recNo, i) + ": memo block " + std::to_string(block) + place});
        continue;
      }
      const std::int64_t length = memo->ChainBlocks(block);
      if (block + length > blocks || !memo->ReadMemo(block, scratch)) {
        damage.push_back({recNo, i, where(recNo, i) + ": the memo at block " + std::to_string(block) +
                                        " cannot be read whole: it runs past the end of the memo file or has no end mark"});
        continue;
      }
      // A length of 0 counts as one block, so that two records pointing at the same block are
      // still found.
      chains.push_back({block, block + std::max<std::int64_t>(length, 1), recNo, i});
    }
  }
  std::stable_sort(chains.begin(), chains.end(), [](const TChain& a, const TChain& b) { return a.First < b.First; });
  // The chain that starts inside the one before it is the one whose pointer went astray.
  std::int64_t end = 0;
  const TChain* owner = nullptr;
  for (const TChain& chain : chains) {
    // A reported chain becomes neither owner nor end: with [5, 9), [6, 7) and [8, 10), both later
    // chains are reported against the first.
    if (owner != nullptr && chain.First < end) {
      damage.push_back({chain.RecNo, chain.Field,
                        "the memos of " + where(owner->RecNo, owner->Field) + " and " + where(chain.RecNo, chain.Field) +
                            " overlap at block " + std::to_string(chain.First)});
      continue;
    }
    owner = &chain;
    end = chain.End;
  }
  return damage;
}
