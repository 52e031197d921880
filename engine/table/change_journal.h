#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/stream.h"

class TPagedFile;

// What undoing an interrupted change found and did.
struct TJournalUndo {
  // A journal of a change that never ended was there and has been played back.
  bool Undone = false;
  // The files whose bytes or length were put back.
  std::vector<std::string> Files;
};

// The rollback journal of one table: a file beside it ("<table>-journal") that holds, while a
// change is under way, each touched file's length at the change's start and the old bytes of
// every range the change overwrites in it. A change gathers its writes in memory (each file's
// TPendingWrites); before any of them reaches a file, the journal receives what they replace
// (synced first when synchronous), and only then are they written. At the end of the change
// the files are synced (when synchronous) and the journal's header is cleared. A journal found
// with a valid header belongs to a change that did not end: playing it back restores every
// file as it was before that change, however far the change got (a kill, a failed or half
// written block, a full disk).
//
// One change at a time per table: in shared use every change holds the table's header lock from
// its start to its end, so the journal of a change whose lock is free belongs to a writer that
// is gone.
class TChangeJournal {
 public:
  explicit TChangeJournal(std::string TableFileName);
  ~TChangeJournal();
  TChangeJournal(const TChangeJournal&) = delete;
  TChangeJournal& operator=(const TChangeJournal&) = delete;

  // How many bytes a file holds before its writes go out on the way (bulk work needs no more
  // memory than that per file), and from what size a write past a file's starting length names
  // the file in the journal at once and goes to it. Tests make both small to reach every order
  // of writes with a few records.
  struct TLimits {
    std::size_t HeldBytes = std::size_t{1} << 20;
    std::int64_t LargeWrite = std::int64_t{32} << 10;
  };
  static const TLimits& Limits();
  static void SetLimits(const TLimits& Value);

  // The journal's file name beside a table file.
  static std::string NameFor(const std::string& TableFileName);
  // The stream of a file that is open already (its own open may deny others), or null.
  using TOpenStreams = std::function<os::TStream*(const std::string& FileName)>;
  // Plays back the journal of an interrupted change, if there is one, and clears it; the files it
  // names are taken from Open, or opened by name. Never raises: what cannot be restored stays in
  // the journal.
  static TJournalUndo UndoInterrupted(const std::string& JournalFileName, const TOpenStreams& Open = {});
  // The open streams of the attached files.
  TOpenStreams AttachedStreams() const;

  const std::string& FileName() const { return FFileName; }
  // The journal holds a change that never ended (checked at the start of every shared change).
  bool Interrupted();
  // Removes the journal file when it holds no unfinished change (closing a table held alone:
  // nobody else can have it open).
  void RemoveIdleFile();
  // Shared, under the table's header lock (nobody opens the journal without it): closes the
  // journal and removes its file when no other writer has it open and it holds no unfinished
  // change.
  void RemoveUnusedFile();
  // Every file a change may write: the table, its memo file, its index files.
  void Attach(TPagedFile& File);
  void Detach(TPagedFile& File);

  // The journal file stays open from change to change and in its place while the table is
  // used: a writer that removed it could leave another writing into a file nobody finds. It
  // goes at the closing of a table held alone (RemoveIdleFile) or of the last shared writer
  // that has it open (RemoveUnusedFile).
  // Syncs the journal before the first overwrite and the files at the end of every change.
  void SetSynchronous(bool Value) { FSynchronous = Value; }
  bool Synchronous() const { return FSynchronous; }

  // Changes nest: the outermost one ends the change.
  void Begin();
  bool InChange() const { return FDepth > 0 || FBatchOpen; }
  // Written behind (the table held alone with its write-behind buffer on), records and blocks
  // reach the files long after the change that made them: while batching, the outermost End
  // leaves the change open, so that the changes up to EndBatch are one, held and spilled in
  // large pieces. A change that failed ends at once (undoing the batch with it).
  void SetBatching(bool Value) { FBatching = Value; }
  bool Batching() const { return FBatching; }
  // Ends a change that batching left open; false as End.
  bool EndBatch();
  // Ends one level; the outermost writes everything held and ends the change. False when the
  // change could not be written whole: the files are then as before it and every attached file
  // has read its state again (TPagedFile::AfterRollback).
  bool End();
  // Leaves the change without ending it (on an error path before End could run): what was held
  // is written and the change ends as End would; a failure is already the caller's to report.
  void Abandon() noexcept;

  // Called by an attached file before its first held write of the change: notes its length.
  void Touch(TPagedFile& File);
  // A write of Size bytes at Position lies wholly past File's length at the change's start and
  // may go to the file at once: undoing it only cuts the file back. True once the journal names
  // the file with that length (named now, for a large write); never over bytes still held.
  bool MayWriteAtOnce(TPagedFile& File, std::int64_t Position, std::int64_t Size);
  // The writes held so far go to the files now (journaled first): before a lock that guards them
  // is given up, before a file is cut or closed, and when much is held. False on a failure,
  // which the change's end then reports (after undoing everything).
  bool Spill();
  // File is about to be cut to Size: its bytes from there to its length at the change's start go
  // to the journal first. False on a failure.
  bool BeforeCut(TPagedFile& File, std::int64_t Size);
  bool Failed() const { return FFailed; }
  // A write the change let through at once failed: its end undoes it.
  void NoteFailedWrite() { FFailed = true; }
  // Something of the change has reached a file: it can only be taken back through the journal.
  bool WroteFiles() const { return FWroteFiles; }

 private:
  struct TParticipant {
    TPagedFile* File = nullptr;
    std::uint16_t Slot = 0;
    // Length at the change's start; -1 while the change has not touched the file.
    std::int64_t StartSize = -1;
    bool Named = false;
    // The file's name and how the journal names it.
    std::string NameFrom;
    std::string StoredName;
    // Ranges whose old bytes are in the journal already: start to end.
    std::map<std::int64_t, std::int64_t> Saved;
  };

  TParticipant* Find(TPagedFile& File);
  // Adds the old bytes of [From, To) that the journal lacks to Out.
  bool SaveOldBytes(TParticipant& Who, std::int64_t From, std::int64_t To, std::vector<std::uint8_t>& Out);
  // Opens the journal (the change's first entry) and names the file with its starting length.
  void AddNameEntry(TParticipant& Who, std::vector<std::uint8_t>& Out);
  // Appends an entry's head to Out and answers where its Rest payload bytes go; EndEntry, given
  // the entry's start in Out, adds its checksum.
  std::uint8_t* StartEntry(std::vector<std::uint8_t>& Out, std::uint8_t Kind, std::uint16_t Slot, std::int64_t Value,
                           std::size_t Rest) const;
  void EndEntry(std::vector<std::uint8_t>& Out, std::size_t Start) const;
  bool AppendToJournal(const std::vector<std::uint8_t>& Bytes);
  bool OpenJournal();
  // A change whose one overwrite fits into one sector of one file and comes after all its appends
  // cannot be torn: it is written without the journal.
  bool NeedsNoJournal() const;
  // No other program can have the table's files open for writing.
  bool HeldAlone() const;
  bool WriteHeld();
  bool FinishChange();
  bool Finish();
  // EveryFile: the files the change did not touch read their state again too.
  void Undo(bool EveryFile);
  void Reset();

  std::string FFileName;
  std::string FDirectory;
  std::unique_ptr<os::TStream> FJournal;
  std::vector<std::unique_ptr<TParticipant>> FParticipants;
  std::uint16_t FNextSlot = 0;
  int FDepth = 0;
  bool FSynchronous = false;
  bool FBatching = false;
  bool FBatchOpen = false;
  bool FFailed = false;
  bool FWroteFiles = false;
  std::uint64_t FNonce = 0;
  // The checksum of the change's number, which every entry's checksum starts from.
  std::uint32_t FNonceCrc = 0;
  // Room for a change's entries, kept from change to change.
  std::vector<std::uint8_t> FEntries;
  std::vector<std::pair<std::int64_t, std::int64_t>> FSpans;
  // Our own change cleared the journal last; nobody else writes it while every file is held
  // alone.
  bool FKnownClear = false;
  // Bytes of the journal that belong to the change under way (0: none written yet).
  std::int64_t FJournalEnd = 0;
};
