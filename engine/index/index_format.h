#pragma once

#include <cstdint>
#include <string>

#include "engine/index/index_geometry.h"

class TIndexFile;
class TPagedFile;
class TTagHeaderView;
struct TIndexTagSlot;

// What one index file format decides, behind which TIndexFile keeps what the formats share
// (the tree walk and its changes, the page cache, the bulk fill, key maintenance, ranges): the
// sizes of its blocks, its file header and tag directory, where it counts the pages it hands
// out and the changes of a shared file, and the width of its numeric keys. A format holds no
// state of its own: one instance serves every file of it, and what a file's header says lives
// in the file.
class TIndexFormat {
 public:
  virtual ~TIndexFormat() = default;

  virtual const TIndexGeometry& Geometry() const = 0;
  // Several tags, found by name (MDX); otherwise the file is one order named by the file.
  virtual bool HoldsTags() const = 0;

  // ---- File header and tag directory ----
  // Reads the file header and the headers of its tags, or for a new (empty) file lays out its
  // header; sets the file's version and collation. Damage raises EDbfError.
  virtual void Open(TIndexFile& File, bool Created) const = 0;
  // The tag headers again from the file (the file header has just been read again).
  virtual void ReloadTagHeaders(TIndexFile& File) const = 0;
  virtual void WriteTagHeader(TIndexFile& File, TIndexTagSlot& Slot) const = 0;
  virtual std::int32_t TagCapacity(const TIndexFile& File) const = 0;
  // The key type a read tag header stands for (a header in another writer's form may get its
  // letter); zero when the header names none.
  virtual char TagKeyType(TTagHeaderView& Header, bool DateResult) const = 0;
  // A new tag's entry in the directory with its header page (the tag becomes current); answers
  // its slot. A one-order file answers its only slot.
  virtual std::int32_t AddTag(TIndexFile& File, const std::string& Name, bool Expression, char KeyType) const = 0;
  // The entry of the tag that was at Slot leaves the directory (its slot is gone already).
  virtual void RemoveTagEntry(TIndexFile& File, std::int32_t Slot) const = 0;
  // Answers the name as stored.
  virtual std::string RenameTagEntry(TIndexFile& File, std::int32_t Slot, const std::string& NewName) const = 0;
  // The table's new base name into the file header (the table is being renamed).
  virtual void StoreBaseName(TIndexFile& File, const std::string& NewFileName) const = 0;
  // A rebuild starts: every tag gets its header on fresh pages and the pages after it are
  // handed out anew; the file ends where its header's count says once the trees are emptied.
  virtual void StartRebuild(TIndexFile& File) const = 0;
  virtual void EndRebuild(TIndexFile& File) const = 0;
  // A rewritten tag's header (Header, its root and page count set) into the new file at
  // HeaderPage; FinishRewrite completes the new file's header.
  virtual void PlaceRewrittenTag(TIndexFile& File, TPagedFile& Target, std::int32_t Slot, std::int32_t HeaderPage,
                                 const std::uint8_t* Header) const = 0;
  virtual void FinishRewrite(TPagedFile& Target, std::int32_t NextPage) const = 0;

  // ---- Pages ----
  // The page the current tag's next new block takes.
  virtual std::int32_t NextFreePage(const TIndexFile& File) const = 0;
  // That page was handed out: the counts move past it, their headers waiting to be written.
  virtual void PageHandedOut(TIndexFile& File, std::int32_t Page) const = 0;
  // A tree laid out past the cache took the pages up to NextPage: the counts say so, and a
  // file header that counts them is written before the tag header leads to the tree.
  virtual void StoreLaidOutEnd(TIndexFile& File, std::int32_t NextPage) const = 0;

  // ---- Sharing ----
  // The bytes at the file's start that change with every change of a shared file (the change
  // stamp readers compare), and where in them our writers count their changes.
  virtual std::int32_t ChangeStampSize() const = 0;
  virtual int ChangeCounterOffset() const = 0;
  // Before a change is written: a header read in another writer's form may be written in ours.
  virtual void BeforeChangeWritten(TIndexFile& File) const { (void)File; }
  // Why the tag directory does not hold together (a tag left behind the counted ones: a count
  // cut down by damage); empty when it does, and for formats with one order per file.
  virtual std::string TagTableProblem(TIndexFile& File) const {
    (void)File;
    return {};
  }

  // ---- Keys ----
  // Bytes of a numeric (not date) key, and the key type letter such a tag stores.
  virtual std::int32_t NumericKeyLen() const = 0;
  virtual char NumericKeyType() const = 0;
};

// The format of an index file by its name's extension.
const TIndexFormat& IndexFormatForFile(const std::string& FileName);
