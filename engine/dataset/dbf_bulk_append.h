#pragma once

#include <memory>

class TDataSet;
class TTableChange;
class TDbfDataSet;

// Whether a bulk append on a shared open may switch to exclusive use for its duration. While
// it holds it, other programs cannot open the table, so only work that owns the table anyway
// (a new copy, the program's own import) asks for it.
enum TBulkAppendAccess { baExclusiveOpenOnly, baTakeExclusiveWhenFree };

// Appending many records at once. While the table is the dataset's alone (it is opened
// exclusively, or exclusive use may be and can be had now), the records are gathered in the
// paged file's write-behind buffer, and changed index blocks in the index files' page caches,
// instead of being written one by one; a table that other programs have open is written record
// by record, as ever. Works on any dataset; only a dBase dataset buffers. A buffered append is one
// change of the table (table_change.h): cut short, none of its records stays, and nothing before
// it is touched.
class TDbfBulkAppend {
 public:
  TDbfBulkAppend(TDataSet& DataSet, TBulkAppendAccess Access);
  // Writes back what is gathered; a failure there is reported only by Finish.
  ~TDbfBulkAppend();
  TDbfBulkAppend(const TDbfBulkAppend&) = delete;
  TDbfBulkAppend& operator=(const TDbfBulkAppend&) = delete;

  // Writes the gathered records and index blocks to the files now and ends the buffering;
  // raises EDbfWriteError when the writing failed (the table and its indexes are then as they
  // were before the append).
  void Finish();
  bool Buffering() const { return FBuffering; }

 private:
  void End() noexcept;

  TDbfDataSet* FDataSet = nullptr;
  std::unique_ptr<TTableChange> FChange;
  bool FTookExclusive = false;
  bool FBuffering = false;
  bool FChangeFailed = false;
};
