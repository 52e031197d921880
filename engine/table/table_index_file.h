#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TIndexFile;

// What a table file needs of an index file it keeps current: the index engine's files implement
// this, and the table tells them about every record it appends, changes, deletes or recalls.
class TTableIndexFile {
 public:
  virtual ~TTableIndexFile() = default;

  // Adds the keys of a new record; false when the index refuses them (key violation).
  virtual bool Insert(std::int32_t RecNo, const std::uint8_t* Buffer) = 0;
  // Removes the keys of a record.
  virtual void Delete(std::int32_t RecNo, const std::uint8_t* Buffer) = 0;
  // Moves the keys from the old to the new image; false on failure.
  virtual bool Update(std::int32_t RecNo, const std::uint8_t* PrevBuffer, const std::uint8_t* NewBuffer) = 0;
  // The record's deletion flag was set.
  virtual void RecordDeleted(std::int32_t RecNo, const std::uint8_t* Buffer) = 0;
  // The record is live again; false on failure.
  virtual bool RecordRecalled(std::int32_t RecNo, const std::uint8_t* Buffer) = 0;
  // Raises the pending key violation error of this index.
  virtual void InsertError() = 0;
  // A write to the index failed.
  virtual bool WriteError() const = 0;
  // Forgets a failed write once the caller has dealt with it.
  virtual void ResetWriteError() = 0;
  // Empties every tag; the table then inserts its records again, and until Flush each tag takes
  // every record it accepts, whatever another tag refuses.
  virtual void Clear() = 0;
  // Why no record of the table may change while this file is open (its format is not
  // maintained, say); empty when changes are kept current.
  virtual std::string ChangeRefusal() const { return {}; }
  // Raises when Clear and refilling could not give every order its keys again.
  virtual void CheckCanRebuild() const {}
  virtual void Flush() = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  // While the table file is written behind and the files are ours alone, changed index blocks
  // may wait in memory; switching it off writes them.
  virtual void SetWriteBehind(bool /*Value*/) {}
  virtual void TryExclusive() = 0;
  virtual void EndExclusive() = 0;
  // The file must not be used (for example its collation is unavailable).
  virtual bool ForceClose() const = 0;
  // Appends the names under which the table offers this file's orders (the tags of an MDX).
  virtual void GetIndexNames(std::vector<std::string>& AList) = 0;
  // The index engine's own file object behind this interface (null for other implementations):
  // callers that know the index engine reach it without a cast.
  virtual TIndexFile* AsIndexFile() { return nullptr; }
};
