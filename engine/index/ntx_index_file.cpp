/*
 * Turns record images into fixed-width keys and carries them, with their record numbers, between a
 * table and the tree of pages in an NTX file. Opening reads the header and compiles the key and
 * condition expressions. Searches first go through Refresh, which lays out gathered keys and
 * notices another program's changes, and then to FTree. Single record changes pass through
 * Changing, which adds the file lock and decides when pages are written. A refill of an unshared
 * file only collects keys in memory; Settle later sorts them and builds the tree in one go.
 */
#include "engine/index/ntx_index_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/index/index_key.h"
#include "engine/index/ntx_keys.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/index_messages.h"
#include "engine/messages/table_messages.h"
#include "engine/table/table_file.h"
#include "platform/db/database_error.h"

using namespace ntx_layout;

namespace {

// Clipper writes the work area's alias into expressions ("ADRESSEN->NAME"); the table is the
// only one an order here belongs to.
std::string WithoutAliases(const std::string& Expression) {
  // In "UPPER(ADRESSEN->NAME)" the word UPPER and the bracket are copied, ADRESSEN is dropped
  // together with its arrow, and the result is "UPPER(NAME)".
  std::string text;
  for (std::size_t i = 0; i < Expression.size();) {
    std::size_t end = i;
    while (end < Expression.size() && (std::isalnum(static_cast<unsigned char>(Expression[end])) || Expression[end] == '_')) ++end;
    if (end > i && Expression.compare(end, 2, "->") == 0 && (i == 0 || !std::isalnum(static_cast<unsigned char>(Expression[i - 1])))) {
      i = end + 2;
      continue;
    }
    if (end > i) {
      text.append(Expression, i, end - i);
      i = end;
    } else {
      text += Expression[i++];
    }
  }
  return text;
}

// Holds the byte Clipper's writers lock while they change a shared index.
class TChangeLock {
 public:
  TChangeLock(std::function<void()> Unlock) : FUnlock(std::move(Unlock)) {}
  // Runs on return and on a throw alike, so a change that fails still gives the byte back; an
  // empty function means nothing was locked.
  ~TChangeLock() {
    if (FUnlock) FUnlock();
  }
  TChangeLock(const TChangeLock&) = delete;
  TChangeLock& operator=(const TChangeLock&) = delete;

 private:
  std::function<void()> FUnlock;
};

}  // namespace

TNtxIndexFile::TNtxIndexFile(TDbfFile& Table, const std::string& FileName, TPagedFileMode Mode)
    : FTable(Table), FTree(*this, FHeader, [this](const std::uint8_t* A, const std::uint8_t* B, std::int32_t Length) {
        return CompareKeys(A, B, Length);
      }) {
  SetFileName(FileName);
  SetMode(Mode);
  SetHeaderSize(0);
  SetRecordSize(kPageSize);
  FHeaderPage.assign(kPageSize, 0);
}

TNtxIndexFile::~TNtxIndexFile() {
  try {
    Close();
  } catch (...) {
    // Closing writes back; a failure there has nowhere to go from a destructor.
  }
}

void TNtxIndexFile::Damaged(const std::string& What) {
  throw EDbfError(FillPlaceholder(FillPlaceholder(kMsgIndexCorrupt, "%s", FileName()), "%s", What));
}

bool TNtxIndexFile::ReadPage(std::uint32_t Offset, std::uint8_t* Page) {
  const TSharedRead reading(*this);
  return ReadAt(Page, kPageSize, Offset) == kPageSize;
}

std::uint64_t TNtxIndexFile::LockByte() const {
  return (FHeader.Signature & kNewLockOffset) != 0 ? kNewLockByte : kOldLockOffset;
}

// Clipper's writers hold the lock byte while they change the file (so do ours, see Changing):
// a reader of a shared file holds it shared while it reads a page, outside our own changes.
TNtxIndexFile::TSharedRead::TSharedRead(TNtxIndexFile& File) : FFile(File), FHeld(File.NeedLocks() && !File.FChanging) {
  if (FHeld && File.LockRangeWaiting(File.LockByte(), 1, true, true) != os::lrLocked)
    throw EDbfError(TDbErrorKind::RecordLocked, TableInUseMessage(File.FileName()));
}

TNtxIndexFile::TSharedRead::~TSharedRead() {
  if (FHeld) FFile.UnlockRange(FFile.LockByte(), 1);
}

void TNtxIndexFile::WriteBytes(std::uint32_t Offset, const std::uint8_t* Bytes, std::int32_t Size) {
  WriteAt(Bytes, Size, Offset);
}

std::int64_t TNtxIndexFile::FileSize() { return CachedSize(); }

// Decodes into a local header first, so a damaged one leaves FHeader as it was. The key buffers
// follow the key length just read.
void TNtxIndexFile::ReadHeader() {
  if (ReadAt(FHeaderPage.data(), kPageSize, 0) != kPageSize) Damaged("the file is shorter than its header");
  TNtxHeader header;
  const std::string problem = DecodeNtxHeader(FHeaderPage.data(), CachedSize(), header);
  if (!problem.empty()) Damaged(problem);
  FHeader = std::move(header);
  FKey.assign(static_cast<std::size_t>(FHeader.KeyLen) + 1, 0);
  FOldKey = FKey;
}

void TNtxIndexFile::OpenIndexFile() {
  OpenFile();
  // Set before the header is read: Close returns at once while FOpened is false, and the file
  // would stay open after a damaged header.
  FOpened = true;
  try {
    ReadHeader();
  } catch (...) {
    Close();
    throw;
  }
  // Outside the try block: an expression that fails to compile is noted in FExpressionError, and
  // the order can still be read.
  CompileExpressions();
  FTree.Reset();
}

void TNtxIndexFile::Open() {
  if (!FOpened) OpenIndexFile();
}

// The expressions are compiled against a provisional header, since the key's type and length are
// known only afterwards. The final header then replaces it, so condition and options are set on
// that one.
void TNtxIndexFile::CreateIndexFile(const std::string& Expression, TIndexOptions Options, const std::string& ForExpression) {
  OpenFile();
  FOpened = true;
  FHeader = TNtxHeader();
  FHeader.Expression = Expression;
  FHeader.ForExpression = ForExpression;
  CompileExpressions();
  if (!FExpressionError.empty()) throw EDbfError(FExpressionError);
  std::int32_t keyLen = FKeyParser->ResultLen();
  std::int32_t decimals = 0;
  switch (FKeyParser->GetResultType()) {
    case etString: break;
    case etDateTime: keyLen = 8; break;
    case etBoolean: keyLen = 1; break;
    case etInteger:
    case etLargeInt:
    case etFloat: {
      // One numeric field keeps its width; any other number gets STR()'s ten places.
      const TDbfFieldDef* field = FTable.GetFieldInfo(WithoutAliases(Expression));
      // A field eight wide with two decimals gives key length 8 and decimals 2; an expression that
      // is no plain field gives 10 and 0. The alias is removed first so that a prefixed field name
      // is still found.
      keyLen = field != nullptr ? field->Size() : 10;
      decimals = field != nullptr ? field->Precision() : 0;
      break;
    }
    default: throw EDbfError(kMsgInvalidIndexType);
  }
  if (keyLen < 1 || keyLen > 256) throw EDbfError(FillPlaceholder(FillPlaceholder(kMsgIndexResultTooLong, "%s", Expression), "%d", std::to_string(keyLen)));
  FHeader = NewNtxHeader(Expression, keyLen, decimals);
  FHeader.ForExpression = ForExpression;
  FHeader.Unique = Options.Contains(ixUnique);
  FHeader.Descending = Options.Contains(ixDescending);
  FKey.assign(static_cast<std::size_t>(keyLen) + 1, 0);
  FOldKey = FKey;
  FTree.Reset();
  FTree.Clear();
  FHeaderWhole = true;
  WriteChanges();
  // The table fills the new order now; its pages go to the file with Flush.
  StartGathering();
}

// "data/NAMES.NTX" gives "NAMES". Without a folder find_last_of returns npos, and npos + 1 wraps
// to 0, so the whole name is taken.
std::string TNtxIndexFile::OrderName() const {
  std::string name = FileName().substr(FileName().find_last_of('/') + 1);
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// A parser is stored only once its expression has parsed, the condition last; after an
// EDatabaseError both are null and FExpressionError holds the reason.
void TNtxIndexFile::CompileExpressions() {
  FExpressionError.clear();
  FKeyParser.reset();
  FForParser.reset();
  try {
    auto key = std::make_unique<TDbfIndexParser>(&FTable);
    key->ParseExpression(WithoutAliases(FHeader.Expression));
    FKeyParser = std::move(key);
    if (!FHeader.ForExpression.empty()) {
      auto condition = std::make_unique<TDbfIndexParser>(&FTable);
      condition->ParseExpression(WithoutAliases(FHeader.ForExpression));
      if (condition->GetResultType() != etBoolean) throw EDbfError("the condition \"" + FHeader.ForExpression + "\" is no logical value");
      FForParser = std::move(condition);
    }
  } catch (const EDatabaseError& e) {
    FKeyParser.reset();
    FExpressionError = e.what();
  }
}

// Bytes compare as unsigned values, which suits numbers and dates because they are stored as text
// of equal width. In a descending order "A" against "B" gives a positive result.
int TNtxIndexFile::CompareKeys(const std::uint8_t* Key1, const std::uint8_t* Key2, std::int32_t Length) const {
  const int result = std::memcmp(Key1, Key2, static_cast<std::size_t>(Length));
  return FHeader.Descending ? -result : result;
}

// Returns a pointer into FKey, which the next call overwrites: a caller that needs two keys at
// once has to copy the first, as Update does. Without a parser, RefuseChange throws with the
// reason.
const std::uint8_t* TNtxIndexFile::RecordKey(const std::uint8_t* Buffer, std::int32_t RecNo) {
  if (!FKeyParser) RefuseChange();
  FKeyParser->SetRecNo(RecNo);
  const char* result = FKeyParser->ExtractFromBuffer(Buffer);
  const TExpressionType type = FKeyParser->GetResultType();
  std::int32_t length = 0;
  if (result != nullptr && type == etString) {
    // A single raw field is not zero-terminated: it is its stored width.
    length = FKeyParser->IsExpression() ? static_cast<std::int32_t>(strnlen(result, static_cast<std::size_t>(KeyLen())))
                                        : std::min(KeyLen(), std::max(FKeyParser->ResultLen(), 0));
  }
  EncodeNtxKey(result, type, length, KeyLen(), FHeader.Decimals, FKey.data());
  return FKey.data();
}

char TNtxIndexFile::KeyType() const {
  if (!FKeyParser) return 'C';
  switch (FKeyParser->GetResultType()) {
    case etInteger:
    case etLargeInt:
    case etFloat: return 'N';
    case etDateTime: return 'D';
    case etBoolean: return 'L';
    default: return 'C';
  }
}

bool TNtxIndexFile::RecordBelongs(const std::uint8_t* Buffer, std::int32_t RecNo) {
  if (!FForParser) return true;
  FForParser->SetRecNo(RecNo);
  const char* result = FForParser->ExtractFromBuffer(Buffer);
  return result != nullptr && *result != 0;
}

// ---------------------------------------------------------------- walks

void TNtxIndexFile::Refresh() {
  Settle();
  if (!NeedLocks()) return;
  std::vector<std::uint8_t> page(kPageSize);
  const TSharedRead reading(*this);
  if (ReadAt(page.data(), kPageSize, 0) != kPageSize) Damaged("the file is shorter than its header");
  // FHeaderPage holds the header as this object last read or wrote it, so a difference in these
  // leading bytes comes from elsewhere. If they are equal, the tree keeps its pages and position.
  if (std::memcmp(page.data(), FHeaderPage.data(), 22) == 0) return;
  // Another program changed the file: everything held may be stale.
  ++FChangeCount;
  RecordCount();
  ReadHeader();
  FTree.Reset();
}

bool TNtxIndexFile::First() {
  Refresh();
  return FTree.First();
}

bool TNtxIndexFile::Last() {
  Refresh();
  return FTree.Last();
}

// Next and Prev skip Refresh, which might reset the tree in the middle of a walk; they go on from
// the position that a call such as First or Seek has set.
bool TNtxIndexFile::Next() { return FTree.Next(); }
bool TNtxIndexFile::Prev() { return FTree.Prev(); }

bool TNtxIndexFile::Seek(const std::uint8_t* AKey, std::int32_t Length, bool After) {
  Refresh();
  return FTree.Seek(AKey, std::clamp(Length, 0, KeyLen()), After);
}

void TNtxIndexFile::ValueKey(double Value, std::uint8_t* AKey) const {
  EncodeNtxKey(reinterpret_cast<const char*>(&Value), KeyType() == 'D' ? etDateTime : etFloat, 0, KeyLen(),
               FHeader.Decimals, AKey);
}

// Shorter text is padded with blanks and longer text cut to the key length. The length later given
// to Seek decides whether those blanks count in the search.
void TNtxIndexFile::TextKey(const std::string& Text, std::uint8_t* AKey) const {
  EncodeNtxKey(Text.data(), etString, static_cast<std::int32_t>(Text.size()), KeyLen(), 0, AKey);
}

bool TNtxIndexFile::FindRecord(const std::uint8_t* Buffer, std::int32_t ARecNo) {
  Refresh();
  if (!FKeyParser || !RecordBelongs(Buffer, ARecNo)) return false;
  return FTree.Find(RecordKey(Buffer, ARecNo), ARecNo);
}

std::int32_t TNtxIndexFile::RecNo() { return FTree.CurrentRecNo(); }
const std::uint8_t* TNtxIndexFile::Key() { return FTree.CurrentKey(); }

// ---------------------------------------------------------------- changes

std::string TNtxIndexFile::ChangeRefusal() const {
  std::string reason = FHeader.UpdateRefusal();
  if (reason.empty() && !FExpressionError.empty())
    reason = "its expression \"" + FHeader.Expression + "\" cannot be computed: " + FExpressionError;
  if (reason.empty()) return {};
  return FillPlaceholder(FillPlaceholder(kMsgIndexNotMaintained, "%s", FileName()), "%s", reason);
}

void TNtxIndexFile::RefuseChange() const {
  const std::string refusal = ChangeRefusal();
  if (!refusal.empty()) throw EDbfError(refusal);
}

void TNtxIndexFile::CheckCanRebuild() const { RefuseChange(); }

void TNtxIndexFile::WriteHeaderPage() {
  // Encoding into FHeaderPage also renews the copy that Refresh compares with, so our own write is
  // not taken for another program's.
  EncodeNtxHeader(FHeader, FHeaderPage.data());
  // After the first write only the version, root and free page change.
  WriteAt(FHeaderPage.data(), FHeaderWhole ? kPageSize : static_cast<std::int32_t>(kFreePage + 4), 0);
  FHeaderWhole = false;
}

void TNtxIndexFile::WriteChanges() {
  FTree.WriteChanges([this] { WriteHeaderPage(); }, !NeedLocks());
}

// The order is refuse, settle, lock, refresh, change, write, unlock. The result is true whenever
// the method returns, even if Do found nothing to change; failures leave by exception.
template <typename Change>
bool TNtxIndexFile::Changing(Change&& Do) {
  RefuseChange();
  Settle();
  std::function<void()> unlock;
  if (NeedLocks()) {
    // Kept in a variable because Refresh may read a header with another signature, and the byte
    // unlocked must be the one that was locked.
    const std::uint64_t lockByte = LockByte();
    if (LockRange(lockByte, 1, true) != os::lrLocked) {
      // A wait that ran out means another program keeps the file, as for a table.
      if (LockWaitEnded()) throw EDbfError(TDbErrorKind::RecordLocked, TableInUseMessage(FileName()));
      throw EDbfError(kMsgRecordLocked);
    }
    FChanging = true;
    unlock = [this, lockByte] {
      FChanging = false;
      UnlockRange(lockByte, 1);
    };
  }
  TChangeLock lock(std::move(unlock));
  // Repeated under the lock, where other writers that honour it must wait; a check made earlier
  // could miss a change that came in between.
  Refresh();
  // After a failure the tree is reset only where each change is written at once. With write-behind
  // or during a refill it may hold earlier changes not yet written, which must not be dropped
  // along with this one.
  try {
    Do();
  } catch (...) {
    // Pages changed halfway are not written; the file keeps what it held.
    if (NeedLocks() || !(FWriteBehind || FRefilling)) FTree.Reset();
    throw;
  }
  if (FTree.HasChanges()) ++FChangeCount;
  if (FTree.HasChanges() && (NeedLocks() || !(FWriteBehind || FRefilling))) WriteChanges();
  return true;
}

bool TNtxIndexFile::Insert(std::int32_t ARecNo, const std::uint8_t* Buffer) {
  if (FGathering) {
    // The refusals were asked when the refill began.
    if (RecordBelongs(Buffer, ARecNo)) {
      // Keys lie end to end without separators: with ten-byte keys the third starts at byte 20,
      // and its record number is the third in FGatheredRecNos. Both must grow together.
      FGatheredKeys.append(reinterpret_cast<const char*>(RecordKey(Buffer, ARecNo)), static_cast<std::size_t>(KeyLen()));
      FGatheredRecNos.push_back(ARecNo);
    }
    return true;
  }
  return Changing([&] {
    if (!RecordBelongs(Buffer, ARecNo)) return;
    const std::uint8_t* key = RecordKey(Buffer, ARecNo);
    // A unique order keeps the first record of a key.
    if (FHeader.Unique && FTree.Seek(key, KeyLen(), false) && CompareKeys(FTree.CurrentKey(), key, KeyLen()) == 0) return;
    FTree.Insert(key, ARecNo);
  });
}

void TNtxIndexFile::Delete(std::int32_t ARecNo, const std::uint8_t* Buffer) {
  Changing([&] {
    if (RecordBelongs(Buffer, ARecNo)) FTree.Remove(RecordKey(Buffer, ARecNo), ARecNo);
  });
}

bool TNtxIndexFile::Update(std::int32_t ARecNo, const std::uint8_t* PrevBuffer, const std::uint8_t* NewBuffer) {
  // A deletion reaches the order when it is announced and again with the post that writes it:
  // a change of the flag alone brings the order to the new image's entry, whatever stands.
  const std::size_t size = static_cast<std::size_t>(std::max(FTable.RecordSize(), 1));
  // Byte 0 is the deletion flag, so the comparison starts at 1; size is at least 1, which keeps
  // size - 1 from wrapping.
  const bool flagOnly = std::memcmp(PrevBuffer + 1, NewBuffer + 1, size - 1) == 0;
  return Changing([&] {
    const bool had = RecordBelongs(PrevBuffer, ARecNo);
    if (had) std::memcpy(FOldKey.data(), RecordKey(PrevBuffer, ARecNo), static_cast<std::size_t>(KeyLen()));
    const bool gets = RecordBelongs(NewBuffer, ARecNo);
    const std::uint8_t* key = RecordKey(NewBuffer, ARecNo);
    if (had == gets && (!had || std::memcmp(FOldKey.data(), key, static_cast<std::size_t>(KeyLen())) == 0)) return;
    if (had) FTree.Remove(FOldKey.data(), ARecNo);
    if (!gets) return;
    key = RecordKey(NewBuffer, ARecNo);
    // With a condition that leaves out deleted records, an announced recall adds the entry; the
    // post that follows finds it here and does not add it twice.
    if (flagOnly && FTree.Find(key, ARecNo)) return;
    if (FHeader.Unique && FTree.Seek(key, KeyLen(), false) && CompareKeys(FTree.CurrentKey(), key, KeyLen()) == 0) return;
    FTree.Insert(key, ARecNo);
  });
}

// A deleted record keeps its key; only a key or condition that asks DELETED() moves it. The
// caller's image may carry either flag (a recall is announced before it is written).
bool TNtxIndexFile::ChangeDeletionFlag(std::int32_t ARecNo, const std::uint8_t* Buffer, bool Deleted) {
  std::vector<std::uint8_t> before(Buffer, Buffer + FTable.RecordSize());
  std::vector<std::uint8_t> after(before);
  before[0] = Deleted ? ' ' : '*';
  after[0] = Deleted ? '*' : ' ';
  return Update(ARecNo, before.data(), after.data());
}

void TNtxIndexFile::RecordDeleted(std::int32_t ARecNo, const std::uint8_t* Buffer) {
  ChangeDeletionFlag(ARecNo, Buffer, true);
}

bool TNtxIndexFile::RecordRecalled(std::int32_t ARecNo, const std::uint8_t* Buffer) {
  return ChangeDeletionFlag(ARecNo, Buffer, false);
}

void TNtxIndexFile::Clear() {
  RefuseChange();
  ++FChangeCount;
  FGathering = false;
  FTree.Clear();
  // The emptied order is written before the file is cut, so the header in the file does not name a
  // page beyond its end in the meantime.
  WriteChanges();
  CutFileAt(static_cast<std::int64_t>(FTree.EndOffset()));
  // The table inserts every record now; the pages go to the file with Flush.
  StartGathering();
}

void TNtxIndexFile::StartGathering() {
  RefuseChange();
  // Only a file that needs no locks is gathered; on a shared one each insert goes through Changing
  // and is written under the lock.
  FRefilling = !NeedLocks();
  FGathering = FRefilling;
  FGatheredKeys.clear();
  FGatheredRecNos.clear();
  if (!FGathering) return;
  const auto records = static_cast<std::size_t>(std::max(FTable.RecordCount(), 0));
  FGatheredKeys.reserve(records * static_cast<std::size_t>(KeyLen()));
  FGatheredRecNos.reserve(records);
}

void TNtxIndexFile::Settle() {
  if (!FGathering) return;
  FGathering = false;
  const std::size_t keyLen = static_cast<std::size_t>(KeyLen());
  const auto* keys = reinterpret_cast<const std::uint8_t*>(FGatheredKeys.data());
  // Sorted by the keys' first sixteen bytes held beside them (fewer visits to the keys), the
  // rest compared where those are equal; equal keys keep the order they came in, as inserting
  // them one by one would.
  struct TSorted {
    std::uint64_t High;
    std::uint64_t Low;
    std::uint32_t Index;
  };
  const std::size_t prefixLen = std::min<std::size_t>(keyLen, 16);
  const auto bigEndian = [&](const std::uint8_t* Key, std::size_t From) {
    std::uint64_t value = 0;
    // Packing the first byte highest makes comparing the integers give memcmp's order: the
    // two-byte key "AB" becomes 0x4142 followed by six zero bytes. The complement reverses that
    // order for descending keys.
    for (std::size_t b = From; b < From + 8; ++b) value = value << 8 | (b < prefixLen ? Key[b] : 0);
    return FHeader.Descending ? ~value : value;
  };
  std::vector<TSorted> order(FGatheredRecNos.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = {bigEndian(keys + i * keyLen, 0), bigEndian(keys + i * keyLen, 8), static_cast<std::uint32_t>(i)};
  std::sort(order.begin(), order.end(), [&](const TSorted& A, const TSorted& B) {
    if (A.High != B.High) return A.High < B.High;
    if (A.Low != B.Low) return A.Low < B.Low;
    // CompareKeys reverses a descending order itself, so the bytes after the prefix need no
    // complement.
    if (keyLen > prefixLen) {
      const int c = CompareKeys(keys + A.Index * keyLen + prefixLen, keys + B.Index * keyLen + prefixLen,
                                KeyLen() - static_cast<std::int32_t>(prefixLen));
      if (c != 0) return c < 0;
    }
    // std::sort may reorder equal elements, so the index decides between them. This also puts the
    // first record of a key in front, which the unique check below relies on.
    return A.Index < B.Index;
  });
  FTree.Build([&](const std::function<void(const std::uint8_t*, std::int32_t)>& Add) {
    const std::uint8_t* previous = nullptr;
    for (const TSorted& sorted : order) {
      const std::uint32_t i = sorted.Index;
      const std::uint8_t* key = keys + i * keyLen;
      // A unique order keeps the first record of a key.
      if (FHeader.Unique && previous != nullptr && std::memcmp(previous, key, keyLen) == 0) continue;
      Add(key, FGatheredRecNos[i]);
      previous = key;
    }
  });
  std::string().swap(FGatheredKeys);
  std::vector<std::int32_t>().swap(FGatheredRecNos);
  ++FChangeCount;
}

// Settle comes first because it gives the tree the pages that are then written. Clearing
// FRefilling ends the refill: without write-behind, later changes are written one by one.
void TNtxIndexFile::Flush() {
  if (!FOpened) return;
  Settle();
  FRefilling = false;
  if (FTree.HasChanges()) WriteChanges();
  TPagedFile::Flush();
}

void TNtxIndexFile::Close() {
  if (!FOpened) return;
  // Writing needs the file open, so it precedes CloseFile. FOpened falls last: if the flush
  // throws, the object still counts as open.
  Flush();
  CloseFile();
  DisableForceCreate();
  FOpened = false;
}

void TNtxIndexFile::SetWriteBehind(bool Value) {
  FWriteBehind = Value;
  if (!Value) Flush();
}

void TNtxIndexFile::EndExclusive() {
  // Pages held back have to reach the file before other programs may use it again.
  Flush();
  TPagedFile::EndExclusive();
}
