#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/index/collation.h"
#include "engine/index/index_key.h"
#include "engine/index/index_format.h"
#include "engine/index/index_layout.h"
#include "engine/index/index_page_cache.h"
#include "engine/index/index_tag_slot.h"
#include "engine/index/search_key_type.h"
#include "engine/table/locale_error_event.h"
#include "engine/table/paged_file.h"
#include "engine/table/read_freshness.h"
#include "engine/table/table_index_file.h"
#include "engine/table/xbase_version.h"
#include "platform/db/index_options.h"
#include "platform/os/bulk_memory.h"

class TDbfFile;

enum TIndexUpdateMode { umAll, umCurrent };

// An open index file of any format: tag management, B-tree walking and changes, and the key
// maintenance for every record change of the owning table. What differs between the formats
// (file header, tag directory, page counting, numeric key width) its TIndexFormat decides; the
// implementation is spread over the index_*.cpp files, one concept each.
class TIndexFile : public TPagedFile, public TTableIndexFile {
 public:
  explicit TIndexFile(TDbfFile* ADbfFile);
  ~TIndexFile() override;

  // ---- What the table file calls ----
  bool Insert(std::int32_t RecNo, const std::uint8_t* Buffer) override;
  void Delete(std::int32_t RecNo, const std::uint8_t* Buffer) override;
  bool Update(std::int32_t RecNo, const std::uint8_t* PrevBuffer, const std::uint8_t* NewBuffer) override;
  void RecordDeleted(std::int32_t RecNo, const std::uint8_t* Buffer) override;
  bool RecordRecalled(std::int32_t RecNo, const std::uint8_t* Buffer) override;
  void InsertError() override;
  bool WriteError() const override { return TPagedFile::WriteError(); }
  // Writes stop at a failure (the file keeps a sound state), so the held blocks and paths are
  // ahead of the file: resetting starts again from the file.
  void ResetWriteError() override;
  void Clear() override;
  void Flush() override;
  void Open() override;
  void Close() override;
  // Every (re)opening starts without held blocks: the file may have changed while it was closed.
  void OpenFile() override;
  void SetWriteBehind(bool Value) override;
  // Blocks the cache holds at most (0: as many as 32 MiB take); held changes are written first.
  void SetPageCacheBlocks(std::size_t Blocks);
  void TryExclusive() override { TPagedFile::TryExclusive(); }
  // Blocks held back go to the file first: others read it from now on.
  void EndExclusive() override;
  bool ForceClose() const override { return FForceClose; }
  // A tag ordered by a collation sequence this engine lacks holds the whole table still.
  std::string ChangeRefusal() const override;
  void GetIndexNames(std::vector<std::string>& AList) override;
  TIndexFile* AsIndexFile() override { return this; }
  // The table's journal undid a change: held blocks, paths and headers are read again, nothing
  // held is written (index_rollback.cpp).
  void AfterRollback() override;
  // The file header and tag directory read again whole (the tags an undone change made or
  // removed), the selected tag kept by name.
  void ReloadDirectory() noexcept;

  // ---- Tags ----
  // Adds a tag (MDX) or sets the order (NDX); the new tag is empty and current.
  // Condition: only records for which it holds get an entry (formats that keep conditions).
  void CreateIndex(const std::string& FieldDesc, const std::string& TagName, TIndexOptions Options,
                   const std::string& Condition = {});
  // Removes a tag of an MDX; NDX files are deleted by the table.
  void DeleteIndex(const std::string& AIndexName);
  // Gives a tag of an MDX another name (cut and upper-cased as new names are).
  void RenameTag(std::int32_t Slot, const std::string& NewName);
  // Empties the current tag.
  void ClearIndex();
  // False for a tag whose key expression this engine cannot compute (ExpressionError says why).
  bool ExpressionComputable() const { return HasCurrent() && Current().Parser != nullptr; }
  std::string ExpressionError() const { return HasCurrent() ? Current().ExpressionError : std::string(); }
  // EDbfError when a rebuild could not give every tag its keys again; nothing changes.
  void CheckCanRebuild() const override;
  // Filling the current tag (empty, the file ours alone) from every record at once: between
  // these two, Insert only gathers the keys, under the rules the insert path applies (a distinct
  // tag skips deleted records, unique and distinct tags keep the first record of a key), and
  // EndBulkFill sorts them and lays the tree out bottom-up in full nodes. AbandonBulkFill drops
  // what was gathered. Shared files and tags that hold entries fill by inserting.
  void BeginBulkFill();
  void EndBulkFill();
  void AbandonBulkFill();
  // Rewrites the file with the same tree shapes / with full nodes, dropping unused pages.
  void RepageFile();
  void CompactFile();
  // Stores a new base name in the MDX header (the table is being renamed).
  void PrepareRename(const std::string& NewFileName);
  // Slot of the tag (case-insensitive), -1 when none.
  std::int32_t IndexOf(const std::string& AIndexName) const;
  std::int32_t TagCount() const { return static_cast<std::int32_t>(FTags.size()); }
  std::string TagName(std::int32_t Slot) const;
  // Makes the tag current (NDX: the file's order); an unknown name changes nothing.
  void SetIndexName(const std::string& Value);
  void SelectTag(std::int32_t Slot);
  std::int32_t SelectedIndex() const { return FSelectedIndex; }
  // Name shown in key violations: the tag, or the NDX file name.
  std::string IndexDisplayName() const;

  // ---- The current tag ----
  std::int32_t KeyLen() const;
  char KeyType() const;
  std::string Expression() const;
  // The current tag's FOR condition; empty when every record has an entry.
  std::string ForExpression() const { return HasCurrent() ? Current().ForExpression : std::string(); }
  TIndexUniqueType UniqueMode() const;
  bool IsDescending() const;
  TIndexOptions Options() const;
  TXBaseVersion IndexVersion() const { return FIndexVersion; }
  // Tags found by name (MDX, CDX); otherwise the file is one order.
  bool HoldsTags() const { return FFormat->HoldsTags(); }
  const TIndexFormat& Format() const { return *FFormat; }
  const TIndexGeometry& Geometry() const { return *FGeometry; }
  PCollationTable Collation() const { return FCollation; }
  TIndexUpdateMode UpdateMode() const { return FUpdateMode; }
  void SetUpdateMode(TIndexUpdateMode Value);
  std::int32_t CodePage() const { return FCodePage; }
  void SetCodePage(std::int32_t Value) { FCodePage = Value; }
  void SetOnLocaleError(TDbfLocaleErrorEvent Value) { FOnLocaleError = std::move(Value); }
  bool ForceReadOnly() const { return FForceReadOnly; }
  const std::string& LastError() const { return FLastError; }
  void ClearLastError() { FLastError.clear(); }
  TDbfFile* DbfFile() const { return FDbfFile; }

  // A number as the current tag's key stores it (a date as the Julian day number date keys hold,
  // kBlankDateKey when blank), and back.
  void StoreKeyValue(double Value, std::uint8_t* Key) const;
  double KeyValue(const std::uint8_t* Key) const;
  // Whether the record has an entry in the current tag: its FOR condition holds, and a distinct
  // tag leaves deleted records out (where the format does not keep them all).
  bool HasEntry(const std::uint8_t* Buffer);
  // The current tag's key of a record, in the file's own buffer (valid until the next call).
  const std::uint8_t* ExtractKeyFromBuffer(const std::uint8_t* Buffer);
  // Negative, zero or positive in the current tag's order (descending tags negate).
  int CompareKeys(const std::uint8_t* Key1, const std::uint8_t* Key2) const;
  // A number (etInteger, etLargeInt or etFloat at Buffer) in the stored encoding of a numeric
  // tag, in the file's own buffer; any other buffer or tag comes back unchanged.
  const std::uint8_t* PrepareKey(const std::uint8_t* Buffer, TExpressionType ResultType);
  // UserKey against the current position: 1 before the first entry, -1 after the last, else
  // the comparison with the entry's key.
  int MatchKey(const std::uint8_t* UserKey) const;

  // ---- Walking the current tag ----
  // Without a selected tag the order is empty: no position, every step and search fails.
  void First();
  void Last();
  bool Next();
  bool Prev();
  // Record of the current entry; -1 before the first or after the last.
  std::int32_t PhysicalRecNo() const;
  // Key of the current entry; null before the first or after the last.
  const std::uint8_t* CurrentKey() const;
  // Positions on the record's entry; false when the tag does not hold it.
  bool SetPhysicalRecNo(std::int32_t RecNo);
  // A shared file: reads the tags again and goes back to where the walk stood, since others may
  // have changed the tree meanwhile (the walk steps do this themselves).
  void RestorePosition();
  // Positions by Key as SearchType asks; the position stays when nothing matches.
  bool SearchKey(const std::uint8_t* Key, TSearchKeyType SearchType);
  // Position estimates for scroll bars (assuming full nodes).
  std::int32_t SequentialRecordCount();
  std::int32_t SequentialRecNo() const;
  void SetSequentialRecNo(std::int32_t Value);
  // Limits what the walk reaches (KeyLen bytes each).
  void SetRange(const std::uint8_t* LowRange, const std::uint8_t* HighRange);
  void CancelRange();

  // ---- Inspection (dbftool check, tests) ----
  // Walks the current tag's whole tree: every leaf entry in order into Entries (record, key
  // bytes) and a text for every fault into Problems (counts, separators, pages used twice or
  // outside the file).
  void CheckTree(std::vector<std::pair<std::int32_t, std::string>>& Entries, std::vector<std::string>& Problems);
  // Why the header's next free page does not lie at the file's end (in the header, beyond the
  // end, or inside the blocks in use); empty when it does.
  std::string FreePageProblem() const;
  // Why the selected tag's stored entry size or key count did not fit its key length; empty
  // when they did.
  std::string LayoutProblem() const { return HasCurrent() ? Current().LayoutProblem : std::string(); }
  // Why the tag directory does not hold together; empty when it does.
  std::string TagTableProblem() { return FFormat->TagTableProblem(*this); }

 private:
  // The formats read and lay out the headers and directory this file holds.
  friend class TMdxFormat;
  friend class TNdxFormat;
  friend class TCdxFormat;

  TIndexTagSlot& Current() { return FTags[static_cast<std::size_t>(FSelectedIndex)]; }
  const TIndexTagSlot& Current() const { return FTags[static_cast<std::size_t>(FSelectedIndex)]; }
  bool HasCurrent() const { return FSelectedIndex >= 0 && FSelectedIndex < TagCount(); }
  TTagHeaderView HeaderView() { return TTagHeaderView(Current().Header.data()); }
  TTagHeaderView HeaderView() const { return TTagHeaderView(const_cast<std::uint8_t*>(Current().Header.data())); }
  TNodeView View(TIndexPage& Page) const;
  TNodeView View(const std::uint8_t* Buffer) const;

  void LoadTag(TIndexTagSlot& Slot);
  // A tag header as read from the file: its sizes repaired as readers expect and its key type
  // known (an NDX in the dBase III form gets its letter), else damage.
  void CheckTagHeader(TIndexTagSlot& Slot);
  std::uint8_t TableLanguageId() const;
  void WriteTagHeader(TIndexTagSlot& Slot);
  void WriteFileHeader();
  // Blocks go through the page cache: read from the file once, written to the file and the
  // cache together, or in write-behind use held in the cache as dirty until it lets them go.
  // Ahead: a forward walk asks; when the block missed follows the last one read from the file
  // closely (a tree laid out bottom-up keeps its leaves in order), the blocks after it come
  // along in the same read.
  void ReadBlock(std::int32_t PageNo, std::uint8_t* Buffer, bool Ahead = false);
  bool ReadBlocksAhead(std::int32_t PageNo, std::uint8_t* Buffer);
  void WriteBlock(std::int32_t PageNo, const std::uint8_t* Buffer);
  void WriteBlockNow(std::int32_t PageNo, const std::uint8_t* Buffer);
  void ResetPageCache();
  // Blocks wait in the cache as dirty (write-behind on a file that is ours alone).
  bool HoldsWritesBack() const;
  // The file's end as far as its pages go: the size last known, or past it the last page handed
  // out while writes are held back (it reaches the file with the held blocks).
  std::int64_t KnownEnd() const;
  // More entries than the file's blocks can hold: a walk that steps further passes nodes that
  // damage links in more than once (and could take forever).
  std::int64_t MostEntries() const;
  // A write failed while blocks were written through: nothing more is written until the reset.
  bool WritesStopped() const;
  // Count blocks of consecutive pages, to the file alone, past the cache; false when the write
  // failed.
  bool WriteBlocksToFile(std::int32_t PageNo, const std::uint8_t* Blocks, std::int32_t Count);
  // The changed paths, dirty blocks, tag headers and the file header to the file; without
  // WithPageCounters (the end of one change) an MDX tag header whose page counter alone changed
  // keeps waiting.
  void WriteHeldChanges(bool WithPageCounters = true);
  // The table's change ends: blocks held back join it.
  void GatherForChangeEnd() override;
  void CheckPageNo(std::int32_t PageNo) const;
  void CheckFreePageNo(std::int32_t PageNo) const;
  // The page behind the file's last whole or partial block.
  std::int32_t EndPage() const;
  // Where the next new block goes: the header's next free page, never before the file's end
  // outside a rebuild.
  std::int32_t FirstFreePage() const;
  void CheckPageNo(std::int32_t PageNo, std::int64_t FileSize) const;
  [[noreturn]] void Damaged(const std::string& What) const;

  // Tree steps on the current tag.
  // WrittenByCaller: the caller writes the new block's content before any other block.
  enum class TNewBlock { WrittenEmpty, WrittenByCaller };
  // Listed: a page of the format's free list will do (not for blocks that need the page after
  // them as well, such as a CDX tag header).
  std::int32_t AllocatePage(TNewBlock Block = TNewBlock::WrittenEmpty, bool Listed = true);
  // A node of the current tag into Node (its size in memory): as stored, or decoded (with its
  // counts, where the format keeps them).
  void ReadNode(std::int32_t PageNo, std::uint8_t* Node, bool Ahead = false, TLeafCounts* Counts = nullptr);
  void LoadNode(std::size_t Level, std::int32_t PageNo, bool Ahead = false);
  void TruncateChain(std::size_t Levels);
  void WriteNode(TIndexPage& Page);
  void WriteNode(const TIndexTagSlot& Slot, TIndexPage& Page);
  void FlushChain(TIndexTagSlot& Slot);
  void WriteSplitNewNode(TIndexTagSlot& Slot);
  // Drops the path and a waiting split unwritten (the file is read anew).
  void ForgetChain(TIndexTagSlot& Slot);
  void ResetChain();
  // A node object with a buffer of an earlier one, if any (a descent allocates nothing).
  TIndexPage SparePage();
  void RecycleBuffer(TIndexPage& Page);
  // Pages up to PageNo count as inside the file before their blocks reach it.
  void CountInsideFile(std::int32_t PageNo);
  // The file header, when it waits, before a node that leads to a page it hands out.
  void StoreFreePage();
  // -2: first entry not below Key; -3: after the entries equal to Key. Answers the leaf
  // comparison: 0 found, negative before a greater key, positive after all entries.
  int Seek(const std::uint8_t* Key, int Mode, bool ForInsert);
  // The insert's descent in nodes that split by their bytes (CDX): only the full leaf splits,
  // after the full nodes right above it, from the highest down. A branch of two keys (keys of
  // over 158 bytes) that split on the way down would leave a root just as full without end.
  int SeekSplittingBelow(const std::uint8_t* Key, int Mode);
  // The first of the full nodes that end the path at End (End when the node before is not full).
  std::size_t FirstOfFullNodesAbove(std::size_t End);
  // Makes room for one entry in the path's leaf (nodes that split by their bytes); false when it
  // has room already. The path is sought again after it.
  bool SplitForInsert();
  // Splits the path's leaf, then each branch the new separator overfills, from the bottom up.
  // Branches of two entries (CDX keys of over 158 bytes) need it: split before their child, the
  // path's half is full again at once, and every later split at that edge adds a level.
  void SplitUpward();
  // A branch holding more entries than its block can (for a moment, in SplitUpward).
  bool BranchOverfull(TIndexPage& Page);
  std::int32_t SearchNode(TIndexPage& Page, const std::uint8_t* Key, int Mode, int& Compare);
  bool IsFull(TIndexPage& Page);
  // Moves the upper half of the full node at Level into a new node entered in the parent;
  // answers the new node, nothing written.
  // InsertAt: where in the leaf the insert that splits it goes (-1: not known).
  TIndexPage SplitNode(std::size_t Level, std::int32_t InsertAt = -1);
  void Split(std::size_t Level, std::int32_t InsertAt = -1);
  // Split at Level (0: the root, which gets a new level above it; Level then moves down one);
  // answers whether the parent is left with one entry too many, unwritten.
  bool SplitLevel(std::size_t& Level, std::int32_t InsertAt);
  // Splits the full leaf at Level and keeps the half that Key goes to in the path.
  void SplitLeafForInsert(std::size_t Level, const std::uint8_t* Key, int Mode);
  void AddNewLevel();
  const std::uint8_t* LastKeyOf(TIndexPage& Page);
  std::int32_t LastRecNoOf(TIndexPage& Page);
  void PropagateLastKey(std::size_t Level);
  void InsertLeafEntry(std::int32_t RecNo, const std::uint8_t* Key);
  // Equal keys stand in record order, as dBase programs keep them and look them up: after a
  // descent behind the equal keys, whether an equal key of a later record may stand before the
  // position (then InsertInRecordOrder places the entry).
  bool LaterEqualKeyBefore(std::int32_t RecNo, const std::uint8_t* Key);
  void InsertInRecordOrder(std::int32_t RecNo, const std::uint8_t* Key);
  void RemoveLeafEntry();
  void RemoveChildPointer(std::size_t Level);
  bool FindRecordEntry(const std::uint8_t* Key, std::int32_t RecNo);
  // The record's entry found by walking the whole tag (Key null: whatever its key), for trees
  // whose order does not lead to it: another writer's misordered keys, or no key to seek.
  bool WalkToRecord(std::int32_t RecNo, const std::uint8_t* Key);
  bool StepForward();
  bool StepBack();
  // The walk in the order the tag is stored (First, Last, Next and Prev walk a reversed tag
  // from its end).
  void WalkFirst();
  void WalkLast();
  bool WalkNext();
  bool WalkPrev();
  bool SearchReversed(TSearchKeyType SearchType);
  // What one entry of a node of this level stands for in the estimates, and their whole count.
  std::int64_t LevelWeight(const std::uint8_t* Node) const;
  std::int64_t EstimatedCount() const;
  bool Step(bool Forward);
  void DescendEdge(std::size_t Level, bool Leftmost);
  bool InsideRange() const;

  // Key maintenance on the current tag.
  bool AddRecordKey(std::int32_t RecNo, const std::uint8_t* Buffer);
  void RemoveRecordKey(std::int32_t RecNo, const std::uint8_t* Buffer);
  bool StoreUserKey(std::int32_t RecNo, const std::uint8_t* Key);
  void DeleteUserKey(std::int32_t RecNo, const std::uint8_t* Key);
  // FlagOnly: the images differ in their deletion flag alone.
  bool UpdateCurrentTagKey(std::int32_t RecNo, const std::uint8_t* PrevBuffer, const std::uint8_t* NewBuffer,
                           bool FlagOnly = false);
  bool KeysMaintained() const;
  // A change that needs the keys of tags this file cannot keep current is refused before
  // anything changes (DistinctOnly: only distinct tags need the record's key).
  // A parser for a key or condition of this file's tags, its key length limited as the format's.
  std::unique_ptr<TDbfIndexParser> NewKeyParser() const;
  void RefuseUnmaintainable(bool DistinctOnly) const;
  void RefuseUnmaintainable(const std::function<bool(const TIndexTagSlot&)>& NeedsKeys) const;
  // The tags whose entry a deletion or recall can move: distinct tags that drop deleted records,
  // and tags whose key or condition asks DELETED().
  bool DeletionFlagMoves(const TIndexTagSlot& Slot) const;
  bool ChangeDeletionFlag(std::int32_t RecNo, const std::uint8_t* Buffer, bool Deleted);
  // Update over the tags Affected answers for, all or none of them changed.
  bool UpdateTags(std::int32_t RecNo, const std::uint8_t* PrevBuffer, const std::uint8_t* NewBuffer, bool FlagOnly,
                  const std::function<bool(const TIndexTagSlot&)>& Affected);
  // A numeric key of the current tag for Value; Date: Value is a date-time.
  void EncodeNumericKey(const char* Result, TExpressionType Type, std::uint8_t* Key) const;
  void RecordKeyViolation(std::int32_t ExistingRecNo, const std::uint8_t* Key);
  // Where a walk of the current tag stands; the entry's record and key are kept in FMarkRecNo
  // and FMarkKey, so the position survives dropping the cached nodes.
  enum class TWalkMark { None, BeforeFirst, AfterLast, Entry };
  TWalkMark MarkPosition();
  // Back to the marked position. False when the marked entry is gone: the walk then stands on
  // the first entry after where it was (or after the last).
  bool ReturnToPosition(TWalkMark Mark);
  // Shared files: header and tag headers read again, cached nodes dropped; with KeepPosition
  // the walk returns to where it stood (the answer of ReturnToPosition, else true).
  bool RefreshIfShared(bool KeepPosition = false);
  // A step inside the leaf the walk holds reads nothing from the file: while the held blocks
  // are fresh it needs no look at the change stamp either (one read per leaf, not per step).
  bool StepStaysInFreshLeaf(bool Forward);
  void ReloadHeaders();
  // Shared files: reads the file's change stamp; true when the held blocks and tag headers may
  // no longer be the file's (the stamp changed, or they are older than others may change a file
  // unseen), and the stamp is then taken as the current one.
  bool HeldBlocksMayBeStale();
  void NoteChangeStamp();
  std::int32_t ChangeStampSize() const;
  // Shared files: counts a change that wrote blocks in the file header, for other readers.
  void PublishChange();
  void LockIndex();
  void UnlockIndex();

  void RewriteFile(bool Compact);
  std::int32_t CopyNode(TPagedFile& Target, std::int32_t& NextPage, std::int32_t PageNo, std::size_t Depth);
  std::int32_t BuildCompactTree(TPagedFile& Target, std::int32_t& NextPage);
  // Lays out the entries that Next hands over (in order; false at the end) bottom-up in full
  // nodes on pages from NextPage on, each node after its children (the first leaf on FirstPage
  // when it is given), written to Target in large writes; answers the root page.
  // Formats whose nodes are not in place lay out their own nodes (TIndexFormat::LayOutTree).
  std::int32_t LayOutTree(TPagedFile& Target, std::int32_t& NextPage, const TTreeEntrySource& Next,
                          std::int32_t FirstPage = -1);
  void GatherKey(std::int32_t RecNo, const std::uint8_t* Buffer);
  // The current tag's weights of Key's bytes From..From+7 (zero past the key), most significant
  // first; complemented for a tag stored in descending order.
  std::uint64_t SortWeights(const std::uint8_t* Key, std::size_t From) const;
  void CheckNode(std::int32_t PageNo, std::size_t Depth, std::unordered_set<std::int32_t>& Seen,
                 std::vector<std::pair<std::int32_t, std::string>>& Entries, std::vector<std::string>& Problems,
                 std::string& Greatest);

  TDbfFile* FDbfFile;
  const TIndexFormat* FFormat = nullptr;
  // The format's sizes, asked on every node.
  const TIndexGeometry* FGeometry = &kMdxGeometry;
  // What the format answers, asked on every node and key.
  bool FNodesInPlace = true;
  bool FKeysAsBytes = false;
  // A block between the file and a node decoded from it.
  std::vector<std::uint8_t> FBlockBuffer;
  TXBaseVersion FIndexVersion = xBaseIV;
  std::vector<TIndexTagSlot> FTags;
  std::int32_t FSelectedIndex = -1;
  std::int32_t FTagSize = mdx_header::kEntryLengthIV;
  std::int32_t FCodePage = 0;
  PCollationTable FCollation = kBinaryCollation;
  TIndexUpdateMode FUpdateMode = umCurrent;
  TDbfLocaleErrorEvent FOnLocaleError;
  std::string FLastError;
  std::array<std::uint8_t, kKeyBufferSize> FKeyBuffer{};
  std::array<std::uint8_t, kKeyBufferSize> FPrevKeyBuffer{};
  std::array<std::uint8_t, kKeyBufferSize> FSeparator{};
  std::array<std::uint8_t, kKeyBufferSize> FOldKeyBuffer{};
  std::array<std::uint8_t, kKeyBufferSize> FMarkKey{};
  std::int32_t FMarkRecNo = -1;
  // The record of the entry the last insert put in: what a format whose entries widen with their
  // records makes room for.
  std::int32_t FInsertRecNo = 0;
  bool FOpened = false;
  bool FTagTree = false;
  bool FForceClose = false;
  bool FForceReadOnly = false;
  bool FCanEdit = false;
  // The change lock is ours (a read then needs no shared hold of the foreign lock byte).
  bool FHoldsChangeLock = false;
  std::int32_t FLockDepth = 0;
  TIndexPageCache FPageCache;
  bool FWriteBehind = false;
  std::size_t FPageCacheBlocks = 0;
  // The last page read from the file, and the room blocks read ahead are read into.
  std::int32_t FLastPageRead = -1;
  std::vector<std::uint8_t> FAheadBuffer;
  // Buffers of nodes dropped from a path, for the next nodes loaded.
  struct TSpareBuffers {
    std::vector<std::uint8_t> Buffer;
    TLeafCounts Counts;
  };
  std::vector<TSpareBuffers> FSpareBuffers;
  std::int64_t FHeldBackEnd = 0;
  // The file's change stamp as last seen and when its blocks were last read afresh.
  std::array<std::uint8_t, kNdxGeometry.HeaderSize> FChangeStamp{};
  TReadFreshness FHeldBlocksFreshness;
  bool FChangeStampKnown = false;
  bool FBlocksWritten = false;
  bool FBulkFill = false;
  // From Clear until Flush the table inserts its records again: each tag then takes every record
  // it accepts, and a record one distinct tag refuses still goes into the others.
  bool FRefilling = false;
  // A gathered key: for character keys the collation weights of its first sixteen bytes (as
  // two numbers, complemented for descending tags), where its bytes lie in FBulkKeys, its record.
  struct TBulkEntry {
    std::uint64_t Head;
    std::uint64_t Next;
    std::uint32_t Index;
    std::int32_t RecNo;
  };
  std::vector<std::uint8_t, os::TBulkAllocator<std::uint8_t>> FBulkKeys;
  std::vector<TBulkEntry, os::TBulkAllocator<TBulkEntry>> FBulkEntries;
};
