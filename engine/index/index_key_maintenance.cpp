// The key maintenance of TIndexFile: what every record change of the table does to each tag.
#include "engine/index/index_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/index/index_tree_limits.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/index_messages.h"
#include "engine/messages/table_messages.h"
#include "engine/table/table_file.h"

namespace {

// Holds the index file's change lock for one record change.
class TIndexChange {
 public:
  TIndexChange(std::int32_t& Depth, std::function<void()> Lock, std::function<void()> Unlock)
      : FUnlock(std::move(Unlock)) {
    (void)Depth;
    Lock();
  }
  ~TIndexChange() noexcept(false) { FUnlock(); }
  TIndexChange(const TIndexChange&) = delete;
  TIndexChange& operator=(const TIndexChange&) = delete;

 private:
  std::function<void()> FUnlock;
};

}  // namespace

// ---------------------------------------------------------------- key maintenance

bool TIndexFile::KeysMaintained() const {
  return FCanEdit && HasCurrent() && Current().Parser != nullptr && KeyLen() > 0;
}

void TIndexFile::RefuseUnmaintainable(bool DistinctOnly) const {
  RefuseUnmaintainable([&](const TIndexTagSlot& Slot) {
    return !DistinctOnly || TTagHeaderView(const_cast<std::uint8_t*>(Slot.Header.data())).UniqueMode() == iuDistinct;
  });
}

void TIndexFile::RefuseUnmaintainable(const std::function<bool(const TIndexTagSlot&)>& NeedsKeys) const {
  for (std::size_t i = 0; i < FTags.size(); ++i) {
    const TIndexTagSlot& slot = FTags[i];
    if (slot.Parser != nullptr && !FForceReadOnly && slot.Refusal.empty()) continue;
    if (!NeedsKeys(slot)) continue;
    const TTagHeaderView header(const_cast<std::uint8_t*>(slot.Header.data()));
    if (FForceReadOnly)
      throw EDbfError(TDbErrorKind::IndexNotMaintained, FillPlaceholder(kMsgIndexReadOnly, "%s", FileName()), {FileName()});
    if (!slot.Refusal.empty()) throw EDbfError(TDbErrorKind::IndexNotMaintained, slot.Refusal, {FileName()});
    std::string text = FillPlaceholder(kMsgTagNotComputable, "%s", TagName(static_cast<std::int32_t>(i)));
    text = FillPlaceholder(text, "%s", FileName());
    text = FillPlaceholder(text, "%s", header.Expression());
    throw EDbfError(TDbErrorKind::IndexNotMaintained, FillPlaceholder(text, "%s", slot.ExpressionError), {FileName()});
  }
}

void TIndexFile::CheckCanRebuild() const { RefuseUnmaintainable(false); }

std::string TIndexFile::ChangeRefusal() const {
  for (const TIndexTagSlot& slot : FTags)
    if (!slot.Refusal.empty()) return slot.Refusal;
  return {};
}

void TIndexFile::RecordKeyViolation(std::int32_t ExistingRecNo, const std::uint8_t* Key) {
  if (!FLastError.empty()) return;
  std::string key(reinterpret_cast<const char*>(Key), static_cast<std::size_t>(KeyLen()));
  while (!key.empty() && key.back() == ' ') key.pop_back();
  std::string text = FillPlaceholder(kMsgKeyAlreadyPresent, "%s", IndexDisplayName());
  text = FillPlaceholder(text, "%d", std::to_string(ExistingRecNo));
  FLastError = FillPlaceholder(text, "%s", key);
}

bool TIndexFile::StoreUserKey(std::int32_t RecNo, const std::uint8_t* Key) {
  const TIndexUniqueType unique = UniqueMode();
  // A leaf whose entries widen with their records makes room for this one (the table may count
  // it only later: a pack copies records before it counts them).
  FInsertRecNo = RecNo;
  const int rc = Seek(Key, unique == iuNormal ? kSeekAfterEqual : kSeekFirstNotBelow, true);
  if (unique == iuNormal && LaterEqualKeyBefore(RecNo, Key)) {
    InsertInRecordOrder(RecNo, Key);
    return true;
  }
  if (rc != 0 || unique == iuNormal) {
    InsertLeafEntry(RecNo, Key);
    return true;
  }
  if (unique == iuDistinct) {
    // The record's own entry is no violation (a recall already put it back).
    if (PhysicalRecNo() == RecNo) return true;
    RecordKeyViolation(PhysicalRecNo(), Key);
    return false;
  }
  return true;
}

void TIndexFile::DeleteUserKey(std::int32_t RecNo, const std::uint8_t* Key) {
  // Only the record's own entry goes; a missing one leaves the tree alone. Another writer may
  // have put it where the order does not lead (a misordered number, say): then it is sought
  // through the whole tag, except in a unique tag, which lacks the entries of many records.
  if (FindRecordEntry(Key, RecNo) || (UniqueMode() != iuUnique && WalkToRecord(RecNo, Key))) RemoveLeafEntry();
}

bool TIndexFile::HasEntry(const std::uint8_t* Buffer) {
  // A deleted record has no entry in a distinct tag (unless the format keeps them all).
  if (UniqueMode() == iuDistinct && Buffer[0] == '*' && !FFormat->DeletedStayInTags()) return false;
  TDbfIndexParser* condition = Current().ForParser.get();
  if (condition == nullptr) return true;
  const char* result = condition->ExtractFromBuffer(Buffer);
  return result != nullptr && *result != 0;
}

bool TIndexFile::AddRecordKey(std::int32_t RecNo, const std::uint8_t* Buffer) {
  if (!KeysMaintained()) return true;
  if (!HasEntry(Buffer)) return true;
  return StoreUserKey(RecNo, ExtractKeyFromBuffer(Buffer));
}

void TIndexFile::RemoveRecordKey(std::int32_t RecNo, const std::uint8_t* Buffer) {
  if (!KeysMaintained()) return;
  if (!HasEntry(Buffer)) return;
  DeleteUserKey(RecNo, ExtractKeyFromBuffer(Buffer));
}

bool TIndexFile::UpdateCurrentTagKey(std::int32_t RecNo, const std::uint8_t* PrevBuffer, const std::uint8_t* NewBuffer,
                                     bool FlagOnly) {
  if (!KeysMaintained()) return true;
  const std::size_t keyLen = static_cast<std::size_t>(KeyLen());
  const bool hadEntry = HasEntry(PrevBuffer);
  const bool getsEntry = HasEntry(NewBuffer);
  std::memcpy(FOldKeyBuffer.data(), ExtractKeyFromBuffer(PrevBuffer), keyLen);
  const std::uint8_t* newKey = ExtractKeyFromBuffer(NewBuffer);
  if (hadEntry == getsEntry && std::memcmp(FOldKeyBuffer.data(), newKey, keyLen) == 0) return true;
  // A deletion reaches the tags when it is announced and again with the post that writes it,
  // and either may be undone alone: a change of the flag alone brings the tag to the new
  // image's entry, whatever of it stands already.
  bool removed = false;
  if (hadEntry && !FlagOnly) {
    DeleteUserKey(RecNo, FOldKeyBuffer.data());
    removed = true;
  } else if (hadEntry && FindRecordEntry(FOldKeyBuffer.data(), RecNo)) {
    RemoveLeafEntry();
    removed = true;
  }
  if (!getsEntry) return true;
  newKey = ExtractKeyFromBuffer(NewBuffer);
  if (FlagOnly && FindRecordEntry(newKey, RecNo)) return true;
  newKey = ExtractKeyFromBuffer(NewBuffer);
  if (StoreUserKey(RecNo, newKey)) return true;
  if (removed) StoreUserKey(RecNo, FOldKeyBuffer.data());
  return false;
}

bool TIndexFile::Insert(std::int32_t RecNo, const std::uint8_t* Buffer) {
  if (FBulkFill) {
    GatherKey(RecNo, Buffer);
    return true;
  }
  if (FTags.empty()) return true;
  RefuseUnmaintainable(false);
  const std::int32_t previous = FSelectedIndex;
  TIndexChange change(FLockDepth, [this] { LockIndex(); }, [this] { UnlockIndex(); });
  if (FUpdateMode == umCurrent && HasCurrent()) {
    const bool ok = AddRecordKey(RecNo, Buffer);
    return ok;
  }
  std::int32_t done = 0;
  bool ok = true;
  try {
    for (; done < TagCount(); ++done) {
      SelectTag(done);
      if (!AddRecordKey(RecNo, Buffer) && !FRefilling) {
        ok = false;
        break;
      }
    }
  } catch (...) {
    for (std::int32_t i = 0; i < done; ++i) {
      SelectTag(i);
      RemoveRecordKey(RecNo, Buffer);
    }
    SelectTag(previous);
    throw;
  }
  if (!ok)
    for (std::int32_t i = 0; i < done; ++i) {
      SelectTag(i);
      RemoveRecordKey(RecNo, Buffer);
    }
  SelectTag(previous);
  return ok;
}

void TIndexFile::Delete(std::int32_t RecNo, const std::uint8_t* Buffer) {
  if (FTags.empty()) return;
  const std::int32_t previous = FSelectedIndex;
  TIndexChange change(FLockDepth, [this] { LockIndex(); }, [this] { UnlockIndex(); });
  if (FUpdateMode == umCurrent && HasCurrent()) {
    RemoveRecordKey(RecNo, Buffer);
    return;
  }
  for (std::int32_t i = 0; i < TagCount(); ++i) {
    SelectTag(i);
    RemoveRecordKey(RecNo, Buffer);
  }
  SelectTag(previous);
}

bool TIndexFile::Update(std::int32_t RecNo, const std::uint8_t* PrevBuffer, const std::uint8_t* NewBuffer) {
  if (FTags.empty()) return true;
  // Which fields an expression reads is known only from the expression itself; the deletion
  // flag alone changes only the tags it can move.
  const std::size_t size = FDbfFile != nullptr ? static_cast<std::size_t>(std::max(FDbfFile->RecordSize(), 1)) : 0;
  const bool flagOnly = size > 0 && std::memcmp(PrevBuffer + 1, NewBuffer + 1, size - 1) == 0;
  if (!flagOnly)
    RefuseUnmaintainable(false);
  else if (PrevBuffer[0] != NewBuffer[0])
    RefuseUnmaintainable([this](const TIndexTagSlot& Slot) { return DeletionFlagMoves(Slot); });
  return UpdateTags(RecNo, PrevBuffer, NewBuffer, flagOnly, [](const TIndexTagSlot&) { return true; });
}

bool TIndexFile::UpdateTags(std::int32_t RecNo, const std::uint8_t* PrevBuffer, const std::uint8_t* NewBuffer,
                            bool FlagOnly, const std::function<bool(const TIndexTagSlot&)>& Affected) {
  const std::int32_t previous = FSelectedIndex;
  TIndexChange change(FLockDepth, [this] { LockIndex(); }, [this] { UnlockIndex(); });
  if (FUpdateMode == umCurrent && HasCurrent())
    return !Affected(Current()) || UpdateCurrentTagKey(RecNo, PrevBuffer, NewBuffer, FlagOnly);
  std::int32_t done = 0;
  bool ok = true;
  auto undo = [&] {
    for (std::int32_t i = done; i-- > 0;) {
      if (!Affected(FTags[static_cast<std::size_t>(i)])) continue;
      SelectTag(i);
      UpdateCurrentTagKey(RecNo, NewBuffer, PrevBuffer, FlagOnly);
    }
  };
  try {
    for (; done < TagCount(); ++done) {
      if (!Affected(FTags[static_cast<std::size_t>(done)])) continue;
      SelectTag(done);
      if (!UpdateCurrentTagKey(RecNo, PrevBuffer, NewBuffer, FlagOnly)) {
        ok = false;
        break;
      }
    }
  } catch (...) {
    undo();
    SelectTag(previous);
    throw;
  }
  if (!ok) undo();
  SelectTag(previous);
  return ok;
}

bool TIndexFile::DeletionFlagMoves(const TIndexTagSlot& Slot) const {
  // Distinct tags drop deleted records, unless the format keeps them all.
  if (!FFormat->DeletedStayInTags() &&
      TTagHeaderView(const_cast<std::uint8_t*>(Slot.Header.data())).UniqueMode() == iuDistinct)
    return true;
  // A name that merely contains the word only costs a comparison of two equal keys.
  const auto mentions = [](const std::string& Text) {
    static constexpr std::string_view kWord = "DELETED";
    return std::search(Text.begin(), Text.end(), kWord.begin(), kWord.end(), [](char a, char b) {
             return std::toupper(static_cast<unsigned char>(a)) == b;
           }) != Text.end();
  };
  return mentions(TTagHeaderView(const_cast<std::uint8_t*>(Slot.Header.data())).Expression()) ||
         mentions(Slot.ForExpression);
}

bool TIndexFile::ChangeDeletionFlag(std::int32_t RecNo, const std::uint8_t* Buffer, bool Deleted) {
  const auto moves = [this](const TIndexTagSlot& Slot) { return DeletionFlagMoves(Slot); };
  if (std::none_of(FTags.begin(), FTags.end(), moves)) return true;
  RefuseUnmaintainable(moves);
  // The caller's image may carry either flag (a recall is announced before it is written): the
  // record before and after the change are made here.
  const std::size_t size = static_cast<std::size_t>(std::max(FDbfFile->RecordSize(), 1));
  std::vector<std::uint8_t> before(Buffer, Buffer + size);
  std::vector<std::uint8_t> after(Buffer, Buffer + size);
  before[0] = Deleted ? ' ' : '*';
  after[0] = Deleted ? '*' : ' ';
  return UpdateTags(RecNo, before.data(), after.data(), true, moves);
}

void TIndexFile::RecordDeleted(std::int32_t RecNo, const std::uint8_t* Buffer) {
  if (!ChangeDeletionFlag(RecNo, Buffer, true)) InsertError();
}

bool TIndexFile::RecordRecalled(std::int32_t RecNo, const std::uint8_t* Buffer) {
  return ChangeDeletionFlag(RecNo, Buffer, false);
}

void TIndexFile::InsertError() {
  std::string text = FLastError.empty() ? std::string(kMsgKeyAlreadyPresent) : FLastError;
  FLastError.clear();
  throw EDbfError(text);
}
