#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/index/ntx_layout.h"
#include "engine/index/ntx_tree.h"
#include "engine/table/paged_file.h"
#include "engine/table/table_index_file.h"
#include "platform/db/index_options.h"

class TDbfFile;
class TDbfIndexParser;

// A Clipper NTX file: one order of a table, walked and searched, and kept current with every
// record change as Clipper keeps it (deleted records keep their keys; a unique order holds the
// first record of each key; a conditional order only the records its condition takes). A file
// whose header marks it temporary or unknown, or whose expression this engine cannot compute,
// is read but refuses every change of the table.
class TNtxIndexFile final : public TPagedFile, public TTableIndexFile, private TNtxPageIo {
 public:
  TNtxIndexFile(TDbfFile& Table, const std::string& FileName, TPagedFileMode Mode);
  ~TNtxIndexFile() override;

  // Opens the file and reads its header; EDbfError when the file is damaged.
  void OpenIndexFile();
  // Lays out a new, empty order of that key in a file just created (then filled by the table);
  // Options: ixUnique, ixDescending; a condition makes it a conditional index.
  void CreateIndexFile(const std::string& Expression, TIndexOptions Options, const std::string& ForExpression = {});

  const TNtxHeader& NtxHeader() const { return FHeader; }
  // The order's name: the file name without folder and extension.
  std::string OrderName() const;

  // ---- Walks (in the order's sense: descending orders walk from the greatest key) ----
  bool First();
  bool Last();
  bool Next();
  bool Prev();
  // The first entry whose key starts with at least Key (its first Length bytes compared);
  // After: the first whose key starts with more.
  bool Seek(const std::uint8_t* Key, std::int32_t Length, bool After = false);
  std::int32_t RecNo();
  // KeyLen() bytes.
  const std::uint8_t* Key();
  std::int32_t KeyLen() const { return FHeader.KeyLen; }
  // "C", "N", "D" or "L" by the key expression's result ("C" when it cannot be computed).
  char KeyType() const;
  // The key a record image gives (KeyLen() bytes), and whether the order holds the record at
  // all (its condition).
  const std::uint8_t* RecordKey(const std::uint8_t* Buffer, std::int32_t RecNo);
  bool RecordBelongs(const std::uint8_t* Buffer, std::int32_t RecNo);
  // The key (KeyLen() bytes into Key) of a value from outside: a number for a numeric order, a
  // date-time value for a date order (its day; 0 a blank date), or text in the table's code page.
  void ValueKey(double Value, std::uint8_t* Key) const;
  void TextKey(const std::string& Text, std::uint8_t* Key) const;
  // Negative, zero or positive in the order's sense (descending orders reversed).
  int CompareKeys(const std::uint8_t* Key1, const std::uint8_t* Key2, std::int32_t Length) const;
  // The faults of the tree's pages (see TNtxTree::CheckPages).
  void CheckPages(std::vector<std::string>& Problems) {
    Settle();
    FTree.CheckPages(Problems);
  }
  // Positions on the entry of the record (its image in Buffer); false when the order does not
  // hold it.
  bool FindRecord(const std::uint8_t* Buffer, std::int32_t RecNo);
  // Counts every change this object made or saw another program make: positions and counts
  // taken before a different value are stale.
  std::uint64_t ChangeCount() const { return FChangeCount; }
  // Why the key or condition cannot be computed; empty when they can.
  const std::string& ExpressionError() const { return FExpressionError; }

  // ---- TTableIndexFile ----
  bool Insert(std::int32_t RecNo, const std::uint8_t* Buffer) override;
  void Delete(std::int32_t RecNo, const std::uint8_t* Buffer) override;
  bool Update(std::int32_t RecNo, const std::uint8_t* PrevBuffer, const std::uint8_t* NewBuffer) override;
  void RecordDeleted(std::int32_t RecNo, const std::uint8_t* Buffer) override;
  bool RecordRecalled(std::int32_t RecNo, const std::uint8_t* Buffer) override;
  bool ChangeDeletionFlag(std::int32_t RecNo, const std::uint8_t* Buffer, bool Deleted);
  void InsertError() override {}
  bool WriteError() const override { return TPagedFile::WriteError(); }
  void ResetWriteError() override { ResetError(); }
  std::string ChangeRefusal() const override;
  void CheckCanRebuild() const override;
  void Clear() override;
  void Flush() override;
  // The table opened again: the file opens again, its expressions bound to the new fields.
  void Open() override;
  void Close() override;
  void SetWriteBehind(bool Value) override;
  void TryExclusive() override { TPagedFile::TryExclusive(); }
  void EndExclusive() override;
  bool ForceClose() const override { return false; }
  void GetIndexNames(std::vector<std::string>& /*AList*/) override {}

 private:
  // TNtxPageIo
  bool ReadPage(std::uint32_t Offset, std::uint8_t* Page) override;
  void WriteBytes(std::uint32_t Offset, const std::uint8_t* Bytes, std::int32_t Size) override;
  std::int64_t FileSize() override;
  [[noreturn]] void Damaged(const std::string& What) override;

  void CompileExpressions();
  // Reads the header again when another program may have changed the file since.
  void Refresh();
  void ReadHeader();
  void WriteHeaderPage();
  // One record change: under the file's change lock when shared, written when done.
  template <typename Change>
  bool Changing(Change&& Do);
  void WriteChanges();
  void RefuseChange() const;
  // A refill gathers the keys and lays the tree out once, sorted; anything else that needs the
  // tree first lays out what was gathered.
  void StartGathering();
  void Settle();

  TDbfFile& FTable;
  TNtxHeader FHeader;
  TNtxTree FTree;
  std::unique_ptr<TDbfIndexParser> FKeyParser;
  std::unique_ptr<TDbfIndexParser> FForParser;
  std::string FExpressionError;
  std::vector<std::uint8_t> FKey;
  std::vector<std::uint8_t> FOldKey;
  std::vector<std::uint8_t> FHeaderPage;
  bool FWriteBehind = false;
  bool FRefilling = false;
  bool FHeaderWhole = false;  // the header page is new: written whole, not only its counts
  bool FGathering = false;
  std::string FGatheredKeys;
  std::vector<std::int32_t> FGatheredRecNos;
  std::uint64_t FChangeCount = 0;
  bool FOpened = false;
  // Our change holds the lock byte alone: its reads take no shared hold of it.
  bool FChanging = false;
  std::uint64_t LockByte() const;
  class TSharedRead {
   public:
    explicit TSharedRead(TNtxIndexFile& File);
    ~TSharedRead();
    TSharedRead(const TSharedRead&) = delete;
    TSharedRead& operator=(const TSharedRead&) = delete;

   private:
    TNtxIndexFile& FFile;
    bool FHeld;
  };
};
