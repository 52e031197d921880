#include "engine/table/change_journal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

#include "engine/table/byte_order.h"
#include "engine/table/crc32.h"
#include "engine/table/paged_file.h"
#include "platform/os/file_layer.h"
#include "platform/os/file_system.h"

namespace {

// The journal: a header (magic, the change's number) and entries, each its payload's length,
// its kind, the payload and a checksum over the change's number and all of it. An entry that
// does not check out ends the journal: it was being written when the change stopped, so
// nothing it describes reached a file.
constexpr std::array<std::uint8_t, 8> kMagic = {'P', 'M', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr std::int64_t kHeaderSize = 16;
constexpr std::uint8_t kNameEntry = 'N';
constexpr std::uint8_t kImageEntry = 'I';
constexpr std::int64_t kEntryOverhead = 4 + 1 + 4;
// A write of at most one sector, inside one sector, cannot be half done.
constexpr std::int64_t kSectorSize = 512;
// Old bytes this close to each other are read in one piece: one read costs more than a few
// hundred bytes more in the journal.
constexpr std::int64_t kJoinedGap = 4096;

void PutLE64(std::vector<std::uint8_t>& Out, std::uint64_t Value) {
  const std::size_t at = Out.size();
  Out.resize(at + 8);
  WriteLE64(Out.data() + at, Value);
}

// Every entry's payload starts with the slot and a position (or length).
constexpr std::size_t kPayloadStart = 2 + 8;

std::array<std::uint8_t, 8> NonceBytes(std::uint64_t Nonce) {
  std::array<std::uint8_t, 8> bytes{};
  WriteLE64(bytes.data(), Nonce);
  return bytes;
}

bool WriteWhole(os::TStream& Stream, const std::uint8_t* Bytes, std::size_t Size, std::int64_t Position) {
  std::size_t done = 0;
  while (done < Size) {
    const std::size_t written = Stream.WriteAt(Bytes + done, Size - done, Position + static_cast<std::int64_t>(done));
    if (written == 0) return false;
    done += written;
  }
  return true;
}

bool ReadWhole(os::TStream& Stream, std::uint8_t* Bytes, std::size_t Size, std::int64_t Position) {
  std::size_t done = 0;
  while (done < Size) {
    const std::size_t read = Stream.ReadAt(Bytes + done, Size - done, Position + static_cast<std::int64_t>(done));
    if (read == 0) return false;
    done += read;
  }
  return true;
}

bool HoldsUnfinishedChange(os::TStream& Journal) {
  std::array<std::uint8_t, kMagic.size()> magic{};
  return ReadWhole(Journal, magic.data(), magic.size(), 0) && magic == kMagic;
}

std::uint64_t NewNonce() {
  static std::mt19937_64 generator(std::random_device{}() ^
                                   static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::uint64_t nonce = 0;
  while (nonce == 0) nonce = generator();
  return nonce;
}

// A file as the journal names it: beside the journal by its bare name, elsewhere by its path.
std::string StoredName(const std::string& Directory, const std::string& FileName) {
  const std::filesystem::path path(FileName);
  if (path.parent_path().lexically_normal() == std::filesystem::path(Directory).lexically_normal())
    return path.filename().string();
  return FileName;
}

std::string ResolvedName(const std::string& Directory, const std::string& Stored) {
  const std::filesystem::path path(Stored);
  if (path.is_absolute() || Directory.empty()) return Stored;
  return (std::filesystem::path(Directory) / path).string();
}

}  // namespace

TChangeJournal::TChangeJournal(std::string TableFileName)
    : FFileName(NameFor(TableFileName)), FDirectory(std::filesystem::path(TableFileName).parent_path().string()) {}

TChangeJournal::~TChangeJournal() {
  for (const auto& participant : FParticipants) participant->File->FJournal = nullptr;
}

std::string TChangeJournal::NameFor(const std::string& TableFileName) { return TableFileName + "-journal"; }

void TChangeJournal::Attach(TPagedFile& File) {
  if (Find(File) != nullptr) return;
  auto participant = std::make_unique<TParticipant>();
  participant->File = &File;
  participant->Slot = FNextSlot++;
  FParticipants.push_back(std::move(participant));
  File.FJournal = this;
}

void TChangeJournal::Detach(TPagedFile& File) {
  TParticipant* who = Find(File);
  if (who == nullptr) return;
  // What the file holds goes out while it can still be journaled.
  if (!File.FPending.Empty()) Spill();
  File.FJournal = nullptr;
  if (who->StartSize >= 0) {
    // Its part of the change stays in the journal; the file just takes no further part.
    who->File = nullptr;
    return;
  }
  std::erase_if(FParticipants, [&](const auto& p) { return p.get() == who; });
}

TChangeJournal::TParticipant* TChangeJournal::Find(TPagedFile& File) {
  for (const auto& participant : FParticipants)
    if (participant->File == &File) return participant.get();
  return nullptr;
}

void TChangeJournal::Begin() {
  // What the files' objects hold before the change (or the batch) is what an undone change
  // returns them to.
  if (FDepth++ == 0 && !FBatchOpen)
    for (const auto& participant : FParticipants)
      if (participant->File != nullptr) participant->File->NoteChangeStart();
}

void TChangeJournal::Touch(TPagedFile& File) {
  TParticipant* who = Find(File);
  if (who == nullptr || who->StartSize >= 0) return;
  who->StartSize = File.ChangeStartSize(std::max<std::int64_t>(File.StreamSize(), 0));
}

namespace {
TChangeJournal::TLimits gLimits;
}  // namespace

const TChangeJournal::TLimits& TChangeJournal::Limits() { return gLimits; }

void TChangeJournal::SetLimits(const TLimits& Value) { gLimits = Value; }

bool TChangeJournal::MayWriteAtOnce(TPagedFile& File, std::int64_t Position, std::int64_t Size) {
  // Smaller writes wait for the change's end, which writes an append with its one overwrite
  // without the journal (NeedsNoJournal), or for a spill to name the file.
  TParticipant* who = Find(File);
  if (who == nullptr || FFailed || Position < who->StartSize || File.FPending.Overlaps(Position, Position + Size)) return false;
  if (who->Named) return true;
  if (Size < gLimits.LargeWrite) return false;
  std::vector<std::uint8_t> out;
  AddNameEntry(*who, out);
  if (!AppendToJournal(out)) {
    FFailed = true;
    return false;
  }
  FWroteFiles = true;
  return true;
}

std::uint8_t* TChangeJournal::StartEntry(std::vector<std::uint8_t>& Out, std::uint8_t Kind, std::uint16_t Slot,
                                         std::int64_t Value, std::size_t Rest) const {
  // Built where it goes: an entry per held page costs no allocation of its own.
  const std::size_t start = Out.size();
  Out.resize(start + 5 + kPayloadStart + Rest + 4);
  std::uint8_t* entry = Out.data() + start;
  WriteLE32(entry, static_cast<std::uint32_t>(kPayloadStart + Rest));
  entry[4] = Kind;
  WriteLE16(entry + 5, Slot);
  WriteLE64(entry + 7, static_cast<std::uint64_t>(Value));
  return entry + 5 + kPayloadStart;
}

void TChangeJournal::EndEntry(std::vector<std::uint8_t>& Out, std::size_t Start) const {
  const std::size_t body = Out.size() - 4 - Start;
  WriteLE32(Out.data() + Start + body, Crc32(FNonceCrc, Out.data() + Start, body));
}

void TChangeJournal::AddNameEntry(TParticipant& Who, std::vector<std::uint8_t>& Out) {
  // The change's first bytes open the journal with its header and a number of its own.
  if (Out.empty() && FJournalEnd == 0) {
    FNonce = NewNonce();
    const std::array<std::uint8_t, 8> nonce = NonceBytes(FNonce);
    FNonceCrc = Crc32(0, nonce.data(), nonce.size());
    Out.insert(Out.end(), kMagic.begin(), kMagic.end());
    PutLE64(Out, FNonce);
  }
  if (Who.Named) return;
  // The name as the journal keeps it is worked out once per name, not once per change.
  if (Who.NameFrom != Who.File->FileName()) {
    Who.NameFrom = Who.File->FileName();
    Who.StoredName = StoredName(FDirectory, Who.NameFrom);
  }
  const std::size_t start = Out.size();
  std::uint8_t* name = StartEntry(Out, kNameEntry, Who.Slot, Who.StartSize, Who.StoredName.size());
  std::memcpy(name, Who.StoredName.data(), Who.StoredName.size());
  EndEntry(Out, start);
  Who.Named = true;
}

bool TChangeJournal::SaveOldBytes(TParticipant& Who, std::int64_t From, std::int64_t To, std::vector<std::uint8_t>& Out) {
  To = std::min(To, Who.StartSize);
  std::int64_t at = From;
  while (at < To) {
    // Skip what is saved already.
    auto next = Who.Saved.upper_bound(at);
    if (next != Who.Saved.begin()) {
      auto before = std::prev(next);
      if (before->second > at) {
        at = before->second;
        continue;
      }
    }
    // Pieces of at most 32 KiB: saving a large range never holds much of a file at once.
    constexpr std::int64_t kPiece = 32 << 10;
    const std::int64_t pieceEnd = std::min(next != Who.Saved.end() ? std::min(To, next->first) : To, at + kPiece);
    const std::int64_t size = pieceEnd - at;
    if (!Who.File->FStream) return false;
    const std::size_t entryAt = Out.size();
    std::uint8_t* image = StartEntry(Out, kImageEntry, Who.Slot, at, static_cast<std::size_t>(size));
    // Bytes past the file's end (cut earlier in the change: saved then) read as zeros.
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(size)) {
      const std::size_t read = Who.File->FStream->ReadAt(image + done, static_cast<std::size_t>(size) - done,
                                                         at + static_cast<std::int64_t>(done));
      if (read == 0) break;
      done += read;
    }
    std::memset(image + done, 0, static_cast<std::size_t>(size) - done);
    EndEntry(Out, entryAt);
    // Join it with its neighbours.
    std::int64_t start = at, end = pieceEnd;
    auto it = Who.Saved.lower_bound(start);
    if (it != Who.Saved.begin() && std::prev(it)->second == start) {
      --it;
      start = it->first;
      it = Who.Saved.erase(it);
    }
    if (it != Who.Saved.end() && it->first == end) {
      end = it->second;
      Who.Saved.erase(it);
    }
    Who.Saved[start] = end;
    at = pieceEnd;
  }
  return true;
}

bool TChangeJournal::OpenJournal() {
  if (FJournal) return true;
  FKnownClear = false;
  try {
    // An existing journal is never emptied by opening it: only a played-back one is written over.
    FJournal = os::OpenFileStream(FFileName, os::faReadWriteShared,
                                  os::FileExists(FFileName) ? os::fcOpenExisting : os::fcCreate);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TChangeJournal::Interrupted() {
  if (!FJournal && (!os::FileExists(FFileName) || !OpenJournal())) return false;
  return HoldsUnfinishedChange(*FJournal);
}

void TChangeJournal::RemoveIdleFile() {
  if (InChange() || Interrupted()) return;
  FJournal.reset();
  if (os::FileExists(FFileName)) os::DeleteFile(FFileName);
}

void TChangeJournal::RemoveUnusedFile() {
  if (InChange()) return;
  FJournal.reset();
  try {
    if (!os::FileExists(FFileName)) return;
    // Opened for our use alone only while no other writer has it open.
    const std::unique_ptr<os::TStream> alone = os::OpenFileStream(FFileName, os::faReadWriteExclusive, os::fcOpenExisting);
    if (HoldsUnfinishedChange(*alone)) return;
  } catch (const std::exception&) {
    // Another writer has it: the last one removes it.
    return;
  }
  os::DeleteFile(FFileName);
}

bool TChangeJournal::AppendToJournal(const std::vector<std::uint8_t>& Bytes) {
  if (Bytes.empty()) return true;
  if (!OpenJournal()) return false;
  // Another writer's unfinished change is never written over: it must be played back first
  // (the next opening does), and this change fails.
  // Held alone, the journal is known to be clear once our own change cleared it.
  if (FJournalEnd == 0 && !(FKnownClear && HeldAlone()) && HoldsUnfinishedChange(*FJournal)) return false;
  FKnownClear = false;
  if (!WriteWhole(*FJournal, Bytes.data(), Bytes.size(), FJournalEnd)) return false;
  FJournalEnd += static_cast<std::int64_t>(Bytes.size());
  return !FSynchronous || FJournal->Flush();
}

bool TChangeJournal::Spill() {
  if (FFailed) return false;
  // The room of the last change's entries is used again.
  std::vector<std::uint8_t> out = std::move(FEntries);
  out.clear();
  struct TKeep {
    std::vector<std::uint8_t>& Out;
    std::vector<std::uint8_t>& Room;
    ~TKeep() {
      if (Out.capacity() <= (std::size_t{1} << 20)) Room = std::move(Out);
    }
  } keep{out, FEntries};
  bool any = false;
  for (const auto& participant : FParticipants) {
    TParticipant& who = *participant;
    if (who.File == nullptr || who.File->FPending.Empty()) continue;
    any = true;
    AddNameEntry(who, out);
    // In a file held alone, writes close to each other (the pieces of one index page) have their
    // old bytes read and journaled as one range: nobody else changes the bytes between them, so
    // putting those back is harmless. A shared file's neighbouring records may be another
    // writer's meanwhile.
    FSpans.clear();
    for (const TPendingWrites::TWrite& write : who.File->FPending.Writes()) FSpans.emplace_back(write.Position, write.End());
    const std::int64_t gap = who.File->NeedLocks() ? 0 : kJoinedGap;
    std::sort(FSpans.begin(), FSpans.end());
    std::size_t joined = 0;
    for (std::size_t i = 1; i < FSpans.size(); ++i) {
      if (FSpans[i].first <= FSpans[joined].second + gap)
        FSpans[joined].second = std::max(FSpans[joined].second, FSpans[i].second);
      else
        FSpans[++joined] = FSpans[i];
    }
    FSpans.resize(joined + 1);
    for (const auto& [from, to] : FSpans) {
      if (!SaveOldBytes(who, from, to, out)) {
        FFailed = true;
        return false;
      }
    }
  }
  if (!any) return true;
  if (!AppendToJournal(out)) {
    FFailed = true;
    return false;
  }
  return WriteHeld();
}

bool TChangeJournal::WriteHeld() {
  bool ok = true;
  for (const auto& participant : FParticipants) {
    TPagedFile* file = participant->File;
    if (file == nullptr || file->FPending.Empty()) continue;
    FWroteFiles = true;
    // Readers in other programs see a shared file's writes land in the order they were made; a
    // file held alone takes them in as few writes as possible.
    const bool asMade = file->NeedLocks() || file->FPending.Ordered();
    const TPendingWrites coalesced = asMade ? TPendingWrites() : file->FPending.Coalesced();
    const TPendingWrites& writes = asMade ? file->FPending : coalesced;
    for (const TPendingWrites::TWrite& write : writes.Writes()) {
      if (!file->WriteThrough(writes.Data(write), static_cast<std::int32_t>(write.Size), write.Position, write.InPlace)) {
        ok = false;
        break;
      }
    }
    file->FPending.Clear();
  }
  if (!ok) FFailed = true;
  return ok;
}

bool TChangeJournal::BeforeCut(TPagedFile& File, std::int64_t Size) {
  Touch(File);
  if (!Spill()) return false;
  TParticipant* who = Find(File);
  if (who == nullptr || Size >= who->StartSize) return true;
  std::vector<std::uint8_t> out;
  AddNameEntry(*who, out);
  // A large cut goes to the journal a megabyte at a time.
  constexpr std::int64_t kPiece = 1 << 20;
  for (std::int64_t from = std::max<std::int64_t>(Size, 0); from < who->StartSize; from += kPiece) {
    if (!SaveOldBytes(*who, from, std::min(from + kPiece, who->StartSize), out) || !AppendToJournal(out)) {
      FFailed = true;
      return false;
    }
    out.clear();
  }
  if (!AppendToJournal(out)) {
    FFailed = true;
    return false;
  }
  FWroteFiles = true;
  return true;
}

bool TChangeJournal::NeedsNoJournal() const {
  if (FJournalEnd != 0) return false;
  int overwrites = 0;
  for (const auto& participant : FParticipants) {
    if (participant->File == nullptr) continue;
    for (const TPendingWrites::TWrite& write : participant->File->FPending.Writes()) {
      const auto size = static_cast<std::int64_t>(write.Size);
      if (write.Position >= participant->StartSize) continue;
      if (++overwrites > 1 || size > kSectorSize || write.Position / kSectorSize != (write.Position + size - 1) / kSectorSize)
        return false;
    }
  }
  return true;
}

bool TChangeJournal::FinishChange() {
  if (FFailed) return false;
  if (NeedsNoJournal()) {
    // Appends first, then the one overwrite that makes them count.
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& participant : FParticipants) {
        TPagedFile* file = participant->File;
        if (file == nullptr) continue;
        for (const TPendingWrites::TWrite& write : file->FPending.Writes()) {
          const bool overwrite = write.Position < participant->StartSize;
          if (overwrite != (pass == 1)) continue;
          if (pass == 1 && FSynchronous) {
            // What the overwrite counts must be on the disk before it.
            for (const auto& other : FParticipants)
              if (other->File != nullptr && other->StartSize >= 0 && other->File->FStream && !other->File->FStream->Flush())
                return false;
          }
          FWroteFiles = true;
          if (!file->WriteThrough(file->FPending.Data(write), static_cast<std::int32_t>(write.Size), write.Position, write.InPlace))
            return false;
        }
      }
    }
    for (const auto& participant : FParticipants)
      if (participant->File != nullptr) participant->File->FPending.Clear();
  } else if (!Spill()) {
    return false;
  }
  if (FSynchronous) {
    for (const auto& participant : FParticipants)
      if (participant->File != nullptr && participant->StartSize >= 0 && participant->File->FStream &&
          !participant->File->FStream->Flush())
        return false;
  }
  if (FJournalEnd > 0) {
    const std::array<std::uint8_t, kHeaderSize> zeros{};
    if (!WriteWhole(*FJournal, zeros.data(), zeros.size(), 0) || (FSynchronous && !FJournal->Flush())) return false;
    FKnownClear = true;
  }
  return true;
}

bool TChangeJournal::HeldAlone() const {
  return std::none_of(FParticipants.begin(), FParticipants.end(),
                      [](const auto& p) { return p->File == nullptr || p->File->NeedLocks(); });
}

bool TChangeJournal::End() {
  if (FDepth <= 0) return true;
  if (--FDepth > 0) return true;
  if (FBatching && !FFailed) {
    FBatchOpen = true;
    return true;
  }
  return Finish();
}

bool TChangeJournal::EndBatch() {
  if (!FBatchOpen || FDepth > 0) return true;
  return Finish();
}

bool TChangeJournal::Finish() {
  // Written behind, a file may hold the batch's changes in buffers of its own without having
  // written a byte yet: undoing drops those too.
  const bool writtenBehind = FBatchOpen || FBatching;
  // What the files still hold in buffers of their own joins the change, held as its writes.
  ++FDepth;
  for (const auto& participant : FParticipants)
    if (participant->File != nullptr) participant->File->GatherForChangeEnd();
  --FDepth;
  FBatchOpen = false;
  const bool ok = FinishChange();
  if (!ok) Undo(writtenBehind);
  Reset();
  return ok;
}

void TChangeJournal::Abandon() noexcept {
  try {
    End();
  } catch (...) {
    // The journal keeps what was not undone; the next opening plays it back.
  }
}

void TChangeJournal::Undo(bool EveryFile) {
  for (const auto& participant : FParticipants)
    if (participant->File != nullptr) participant->File->FPending.Clear();
  if (FJournalEnd > 0) {
    UndoInterrupted(FFileName, AttachedStreams());
  } else if (FWroteFiles) {
    // Only appends reached the files: they are cut off again.
    for (const auto& participant : FParticipants) {
      TPagedFile* file = participant->File;
      if (file == nullptr || participant->StartSize < 0 || !file->FStream) continue;
      if (file->StreamSize() > participant->StartSize) (void)file->FStream->SetSize(participant->StartSize);
    }
  }
  for (const auto& participant : FParticipants)
    if (participant->File != nullptr && (participant->StartSize >= 0 || EveryFile)) participant->File->AfterRollback();
}

void TChangeJournal::Reset() {
  std::erase_if(FParticipants, [](const auto& p) { return p->File == nullptr; });
  for (const auto& participant : FParticipants) {
    participant->File->ForgetChangeStart();
    participant->StartSize = -1;
    participant->Named = false;
    participant->Saved.clear();
  }
  FJournalEnd = 0;
  FFailed = false;
  FWroteFiles = false;
}

TChangeJournal::TOpenStreams TChangeJournal::AttachedStreams() const {
  return [this](const std::string& FileName) -> os::TStream* {
    const std::filesystem::path wanted = std::filesystem::path(FileName).lexically_normal();
    for (const auto& participant : FParticipants) {
      TPagedFile* file = participant->File;
      if (file != nullptr && file->FStream && std::filesystem::path(file->FileName()).lexically_normal() == wanted)
        return file->FStream.get();
    }
    return nullptr;
  };
}

TJournalUndo TChangeJournal::UndoInterrupted(const std::string& JournalFileName, const TOpenStreams& Open) {
  TJournalUndo result;
  std::unique_ptr<os::TStream> journal;
  try {
    if (!os::FileExists(JournalFileName)) return result;
    journal = os::OpenFileStream(JournalFileName, os::faReadWriteShared, os::fcOpenExisting);
  } catch (const std::exception&) {
    return result;
  }
  const std::int64_t size = journal->Size();
  std::array<std::uint8_t, kHeaderSize> header{};
  if (size < kHeaderSize || !ReadWhole(*journal, header.data(), header.size(), 0) ||
      !std::equal(kMagic.begin(), kMagic.end(), header.begin()))
    return result;
  const std::uint64_t nonce = ReadLE64(header.data() + 8);
  const std::string directory = std::filesystem::path(JournalFileName).parent_path().string();

  struct TTarget {
    std::unique_ptr<os::TStream> Own;
    os::TStream* Stream = nullptr;
    std::int64_t StartSize = 0;
    std::string Name;
  };
  std::map<std::uint16_t, TTarget> targets;
  bool ok = true;
  const std::array<std::uint8_t, 8> nonceBytes = NonceBytes(nonce);
  std::vector<std::uint8_t> entry;
  for (std::int64_t at = kHeaderSize; at + kEntryOverhead <= size;) {
    std::array<std::uint8_t, 5> head{};
    if (!ReadWhole(*journal, head.data(), head.size(), at)) break;
    const std::int64_t length = ReadLE32(head.data());
    if (length > size - at - kEntryOverhead) break;
    entry.resize(static_cast<std::size_t>(5 + length + 4));
    if (!ReadWhole(*journal, entry.data(), entry.size(), at)) break;
    std::uint32_t crc = Crc32(0, nonceBytes.data(), nonceBytes.size());
    crc = Crc32(crc, entry.data(), static_cast<std::size_t>(5 + length));
    if (crc != ReadLE32(entry.data() + 5 + length)) break;
    at += kEntryOverhead + length;
    const std::uint8_t* payload = entry.data() + 5;
    if (length < 10) continue;
    const std::uint16_t slot = ReadLE16(payload);
    const auto position = static_cast<std::int64_t>(ReadLE64(payload + 2));
    if (head[4] == kNameEntry) {
      TTarget target;
      target.Name = ResolvedName(directory, std::string(reinterpret_cast<const char*>(payload + 10), static_cast<std::size_t>(length - 10)));
      target.StartSize = position;
      target.Stream = Open ? Open(target.Name) : nullptr;
      if (target.Stream == nullptr) {
        try {
          target.Own = os::OpenFileStream(target.Name, os::faReadWriteShared, os::fcOpenExisting);
          target.Stream = target.Own.get();
        } catch (const std::exception&) {
          // A file that is gone has nothing left to restore.
        }
      }
      targets[slot] = std::move(target);
    } else if (head[4] == kImageEntry) {
      auto found = targets.find(slot);
      if (found == targets.end() || !found->second.Stream) continue;
      if (!WriteWhole(*found->second.Stream, payload + 10, static_cast<std::size_t>(length - 10), position)) ok = false;
    }
  }
  for (auto& [slot, target] : targets) {
    if (!target.Stream) continue;
    if (target.Stream->Size() != target.StartSize && !target.Stream->SetSize(target.StartSize)) ok = false;
    if (!target.Stream->Flush()) ok = false;
    result.Files.push_back(target.Name);
  }
  if (!ok) return result;
  const std::array<std::uint8_t, kHeaderSize> zeros{};
  if (!WriteWhole(*journal, zeros.data(), zeros.size(), 0) || !journal->Flush()) return result;
  result.Undone = true;
  return result;
}
