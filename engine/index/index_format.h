#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/index/index_geometry.h"
#include "engine/messages/index_messages.h"

class TIndexFile;
class TNodeView;
class TPagedFile;
struct TIndexPage;
struct TIndexTagSlot;
struct TLeafCounts;

// The entries of a tree laid out bottom-up, handed over in stored order; false at the end.
using TTreeEntrySource = std::function<bool(std::int32_t& RecNo, const std::uint8_t*& Key)>;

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
  // letter, a format that stores none takes it from the key expression); zero when unknown.
  virtual char TagKeyType(TIndexFile& File, TIndexTagSlot& Slot) const = 0;
  // What is wrong with a tag of this key type and length (empty: nothing): the type is unknown,
  // or its keys cannot have that length.
  virtual std::string KeyLayoutProblem(char KeyType, std::int32_t KeyLen) const;
  // A new tag's entry in the directory with its header page (the tag becomes current); answers
  // its slot. A one-order file answers its only slot.
  virtual std::int32_t AddTag(TIndexFile& File, const std::string& Name, bool Expression, char KeyType) const = 0;
  // Tags may have a FOR condition.
  virtual bool HoldsConditions() const { return false; }
  // The byte other programs lock the file by while they change it (taken beside ours; readers
  // hold it shared), 0 for none (TPagedFile::ForeignLockBase).
  virtual std::uint64_t ForeignLockBase() const { return 0; }
  // The longest key a tag may have, and the message that refuses a longer key expression.
  virtual std::int32_t MaxKeyLen() const { return kMaxKeyLen; }
  virtual const char* KeyTooLongMessage() const { return kMsgIndexResultTooLong; }
  // A new tag's header has just been filled in the shared form (and its parser set).
  virtual void NewTagFilled(TIndexFile& File, TIndexTagSlot& Slot) const { (void)File, (void)Slot; }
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
  // Only formats whose nodes are read in place are rewritten (TIndexFile::RepageFile and
  // CompactFile copy the blocks).
  virtual void PlaceRewrittenTag(TIndexFile& File, TPagedFile& Target, std::int32_t Slot, std::int32_t HeaderPage,
                                 const std::uint8_t* Header) const;
  virtual void FinishRewrite(TPagedFile& Target, std::int32_t NextPage) const;

  // ---- Pages ----
  // The page the current tag's next new block takes.
  virtual std::int32_t NextFreePage(const TIndexFile& File) const = 0;
  // That page was handed out: the counts move past it, their headers waiting to be written.
  virtual void PageHandedOut(TIndexFile& File, std::int32_t Page) const = 0;
  // A page the file's free list offers for the next new block, taken off the list (0: none; the
  // block goes to the file's end).
  virtual std::int32_t TakeListedPage(TIndexFile& File) const {
    (void)File;
    return 0;
  }
  // A node that left its tree (written no more): formats that keep a free list put its page
  // there.
  virtual void PageFreed(TIndexFile& File, std::int32_t PageNo) const { (void)File, (void)PageNo; }
  // A tree laid out past the cache took the pages up to NextPage: the counts say so, and a
  // file header that counts them is written before the tag header leads to the tree.
  virtual void StoreLaidOutEnd(TIndexFile& File, std::int32_t NextPage) const = 0;

  // ---- Sharing ----
  // The bytes at the file's start that change with every change of a shared file (the change
  // stamp readers compare); CountChange counts one in them.
  virtual std::int32_t ChangeStampSize() const = 0;
  virtual void CountChange(std::uint8_t* FileHeader) const = 0;
  // Before a change is written: a header read in another writer's form may be written in ours.
  virtual void BeforeChangeWritten(TIndexFile& File) const { (void)File; }
  // Why the tag directory does not hold together (a tag left behind the counted ones: a count
  // cut down by damage); empty when it does, and for formats with one order per file.
  virtual std::string TagTableProblem(TIndexFile& File) const {
    (void)File;
    return {};
  }

  // ---- Nodes ----
  // Nodes the shared tree code reads and writes as the file holds them (the fixed-entry layout
  // of TNodeView); otherwise each node is decoded into that layout when it is read and encoded
  // back when it is written, and the hooks below keep what the layout does not show.
  virtual bool NodesInPlace() const { return true; }
  // The layout of a tag's nodes in memory (TIndexGeometry::BlockSize is then a node's size).
  virtual TIndexGeometry NodeGeometry(std::int32_t KeyLen) const;
  // Damage raises EDbfError (TIndexFile::Damaged).
  // Counts: the node's TIndexPage::Counts, where the format keeps them (null: none kept).
  virtual void DecodeNode(TIndexFile& File, const TIndexTagSlot& Slot, const std::uint8_t* Block, std::uint8_t* Node,
                          TLeafCounts* Counts) const;
  virtual void EncodeNode(TIndexFile& File, const TIndexTagSlot& Slot, std::int32_t PageNo, const std::uint8_t* Node,
                          std::uint8_t* Block, const TLeafCounts* Counts) const;
  // Trees are laid out bottom-up from sorted entries (a new tag's fill): formats whose nodes are
  // in place take the shared layout of full fixed-entry nodes, the others their own LayOutTree.
  virtual bool LaysOutTrees() const { return NodesInPlace(); }
  // The tree of the entries Next hands over on pages from NextPage on (the first leaf on
  // FirstPage when it is not negative), its blocks written to Target; answers the root page.
  virtual std::int32_t LayOutTree(TIndexFile& File, TPagedFile& Target, std::int32_t& NextPage,
                                  const TTreeEntrySource& Next, std::int32_t FirstPage) const;
  // The node (Page's, seen through Node) has no room for one more entry: it splits before an
  // insert passes it.
  virtual bool NodeFull(const TIndexFile& File, const TIndexTagSlot& Slot, TIndexPage& Page, const TNodeView& Node) const;
  // An entry was just inserted into a leaf at At, or is about to leave it from At: a format that
  // keeps counts of its decoded leaves follows the change.
  virtual void LeafEntryInserted(const TIndexTagSlot& Slot, TIndexPage& Page, std::int32_t At) const {
    (void)Slot, (void)Page, (void)At;
  }
  virtual void LeafEntryRemoving(const TIndexTagSlot& Slot, TIndexPage& Page, std::int32_t At) const {
    (void)Slot, (void)Page, (void)At;
  }
  // Entries the left half of a split keeps.
  // InsertAt: where in the leaf the insert that splits it goes (-1: not known).
  virtual std::int32_t SplitCount(const TIndexFile& File, const TIndexTagSlot& Slot, const TNodeView& Node,
                                  std::int32_t InsertAt) const;
  // The most entries a branch of the tag holds (keys, records and children); formats of fixed
  // entries split their branches before they are full and need not say.
  virtual std::int32_t BranchCapacity(const TIndexTagSlot& Slot) const { (void)Slot; return 1 << 16; }
  // Every branch entry, its trailing child slot too, carries the key and the record of the
  // last entry below it (otherwise the trailing slot's key is never read and branch entries
  // carry no record).
  virtual bool SeparatorsComplete() const { return false; }
  // A split put Right behind Left; a node left its tree (formats that link the nodes of a
  // level to their neighbours mend the links).
  virtual void NodesSplit(TIndexFile& File, TIndexPage& Left, TIndexPage& Right) const;
  virtual void NodeUnlinked(TIndexFile& File, const TIndexPage& Node) const;

  // ---- Keys ----
  // The code page the key expressions of the file's tags map case in (0: the table's, as for
  // every expression).
  virtual std::uint32_t KeyCaseCodePage(const TIndexFile& File) const;
  // Every key compares as unsigned bytes (character keys through the file's collation); else
  // numeric and date keys compare as the numbers they encode.
  virtual bool KeysCompareAsBytes() const { return false; }
  // Deleted records keep their entries in every tag, distinct ones too: deleting and recalling
  // change no tag.
  virtual bool DeletedStayInTags() const { return false; }
  // A number (for date tags the Julian day number as date keys hold it, kBlankDateKey for a
  // blank date) as a key of a tag of the format; false where the shared encodings apply.
  virtual bool EncodeKeyValue(char KeyType, std::int32_t KeyLen, double Value, std::uint8_t* Key) const;
  virtual bool DecodeKeyValue(char KeyType, std::int32_t KeyLen, const std::uint8_t* Key, double& Value) const;
  // Bytes of a numeric (not date) key, and the key type letter such a tag stores.
  virtual std::int32_t NumericKeyLen() const = 0;
  virtual char NumericKeyType() const = 0;
};

// The format of an index file by its name's extension.
const TIndexFormat& IndexFormatForFile(const std::string& FileName);
