#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/table/table_index_file.h"

// One record change as the index files of a table see it.
enum TIndexChangeKind : std::uint8_t {
  ickInsert,  // a new record: its keys go in (undone by removing them)
  ickUpdate,  // an edited record: keys move from PrevBuffer to Buffer (undone by moving them back)
  ickDelete,  // the deletion flag was set (undone by recalling)
  ickRecall   // the deletion flag was cleared (undone by deleting again)
};

struct TIndexChange {
  TIndexChangeKind Kind;
  std::int32_t RecNo;
  const std::uint8_t* PrevBuffer;  // the record before the change (ickUpdate only)
  const std::uint8_t* Buffer;      // the record after the change
};

using TIndexFileList = std::vector<std::unique_ptr<TTableIndexFile>>;

// The one way a record change reaches the index files: to each in order. When a file refuses
// the change (false), reports a write error or raises, the files before it are returned to
// their former state first, so that no index keeps a key of a change that did not happen; then
// a refusal raises that file's key violation ("Key violation." when it raises none), a write
// error EDbfWriteError "Error while writing occurred; indexes probably corrupted. (Disk full?)",
// and an exception passes on unchanged.
void CarryToIndexFiles(const TIndexFileList& Files, const TIndexChange& Change);

// Takes a change back from the first Count files (all when Count is beyond the list), last file
// first: for a change carried to every index whose record write then failed. Never raises: it
// runs while another error is on its way to the caller, which is the one reported.
void UndoInIndexFiles(const TIndexFileList& Files, const TIndexChange& Change, std::size_t Count) noexcept;
