/*
 * Replaces and removes a table's files as one resumable sequence. The queueing methods only
 * remember steps; Run checks and flushes the new files, makes the backups, publishes the list and
 * then carries the steps out in order. FinishTableSwap reads that list back and repeats what is
 * still undone, so the text Run writes and the parser must change together.
 */
#include "engine/table/table_swap.h"

#include <memory>
#include <sstream>
#include <vector>
#include <utility>

#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/numbered_file_name.h"
#include "platform/os/file_layer.h"
#include "platform/os/file_system.h"

namespace {

// The reader compares this line exactly, so a changed text makes lists already on disk count as
// damaged.
constexpr const char* kListHeader = "pelmarin table swap 1";
constexpr const char* kListEnd = "end";
// A list is a few lines; anything larger is not one of ours.
constexpr std::int64_t kMaxListSize = 1 << 16;

// The slash is kept so that a bare name can be appended directly: "data/a.dbf" gives "data/", and
// "a.dbf" gives an empty folder.
std::string FolderOf(const std::string& FileName) {
  const std::size_t slash = FileName.find_last_of('/');
  return slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1);
}

std::string BaseNameOf(const std::string& FileName) {
  const std::size_t slash = FileName.find_last_of('/');
  return slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

// Names in the list are bare names in the table's folder; anything else would let a damaged
// list rename or delete files elsewhere.
bool IsBareName(const std::string& Name) {
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos &&
         Name.find('\t') == std::string::npos && Name.find('\n') == std::string::npos;
}

// Pushes a file's bytes to the device, so that a rename never puts a file in place whose data
// is still only in memory.
bool SyncFile(const std::string& FileName) {
  try {
    std::unique_ptr<os::TStream> stream = os::OpenFileStream(FileName, os::faReadWriteShared, os::fcOpenExisting);
    return stream->Flush();
  } catch (const std::exception&) {
    return false;
  }
}

bool WriteWholeFile(const std::string& FileName, const std::string& Content) {
  try {
    std::unique_ptr<os::TStream> stream = os::OpenFileStream(FileName, os::faReadWriteExclusive, os::fcCreate);
    return stream->Write(Content.data(), Content.size()) == Content.size() && stream->Flush();
  } catch (const std::exception&) {
    return false;
  }
}

[[noreturn]] void RaiseDamaged(const std::string& TableFileName) {
  throw EDbfError(TableSwapMessage(kMsgTableSwapListDamaged, TableFileName));
}

}  // namespace

bool CopyWholeFile(const std::string& FileName, const std::string& NewName) {
  // This test stays outside the try block because the failure path below deletes NewName, which
  // must not hit a file that was there before.
  if (os::FileExists(NewName)) return false;
  try {
    std::unique_ptr<os::TStream> source = os::OpenFileStream(FileName, os::faReadOnly, os::fcOpenExisting);
    std::unique_ptr<os::TStream> copy = os::OpenFileStream(NewName, os::faReadWriteExclusive, os::fcCreate);
    const std::int64_t size = source->Size();
    std::vector<char> buffer(1 << 16);
    std::int64_t copied = 0;
    // The size is taken once at the start. A read or write that falls short leaves copied below
    // size, which counts as failure; an empty file skips the loop and succeeds after the flush.
    while (size >= 0 && copied < size) {
      const std::size_t read = source->Read(buffer.data(), buffer.size());
      if (read == 0 || copy->Write(buffer.data(), read) != read) break;
      copied += static_cast<std::int64_t>(read);
    }
    if (size >= 0 && copied == size && copy->Flush()) return true;
  } catch (const std::exception&) {
  }
  // Both streams have gone out of scope by now, so the partial copy is closed before it is
  // deleted.
  os::DeleteFile(NewName);
  return false;
}

std::string TableSwapListName(const std::string& TableFileName) { return TableFileName + ".swap"; }

TTableSwap::TTableSwap(std::string TableFileName) : FTableFileName(std::move(TableFileName)) {}

void TTableSwap::Replace(const std::string& NewFile, const std::string& OldFile) {
  FSteps.push_back({false, NewFile, OldFile});
}

void TTableSwap::Remove(const std::string& FileName) { FSteps.push_back({true, FileName, {}}); }

void TTableSwap::ReplaceTable(const std::string& NewTable, const std::string& NewMemo, const std::string& Table,
                              const std::string& Memo) {
  const bool hasNewMemo = !NewMemo.empty() && os::FileExists(NewMemo);
  if (hasNewMemo) Replace(NewMemo, Memo);
  Replace(NewTable, Table);
  // The removal is queued last because the old table needs its memo file until the new table is in
  // place. Whether the files exist is decided now, not when Run gets to the step.
  if (!hasNewMemo && os::FileExists(Memo)) Remove(Memo);
}

void TTableSwap::KeepBackup(const std::string& OldFile, const std::string& BackupName) {
  FBackups.push_back({false, OldFile, BackupName});
}

void TTableSwap::Run() {
  const std::string folder = FolderOf(FTableFileName);
  const std::string failed = TableSwapMessage(kMsgTableSwapFailed, FTableFileName);
  std::ostringstream list;
  list << kListHeader << '\n';
  for (const TStep& step : FSteps) {
    // Every file lies in the table's folder, where the list refers to it by its bare name.
    if (FolderOf(step.From) != folder || (!step.Remove && FolderOf(step.To) != folder)) throw EDbfError(failed);
    if (step.Remove) {
      list << "remove\t" << BaseNameOf(step.From) << '\n';
    } else {
      // Nothing has been moved or listed yet, so a failure here leaves the old table untouched.
      if (!SyncFile(step.From)) throw EDbfError(failed);
      list << "replace\t" << BaseNameOf(step.From) << '\t' << BaseNameOf(step.To) << '\n';
    }
  }
  list << kListEnd << '\n';

  // Holds only the backups this run has made. A name whose link and copy both failed is not added,
  // so dropBackups cannot delete a file that already stood under it.
  std::vector<std::string> linked;
  const auto dropBackups = [&linked] {
    for (const std::string& name : linked) os::DeleteFile(name);
  };
  for (const TStep& backup : FBackups) {
    // Backups must come before the steps, while the old name still leads to the old data. A link
    // goes on holding that data because a step renames another file over the name instead of
    // writing into it.
    if (!os::LinkFile(backup.From, backup.To) && !CopyWholeFile(backup.From, backup.To)) {
      dropBackups();
      throw EDbfError(failed);
    }
    linked.push_back(backup.To);
  }

  // The list appears whole or not at all.
  const std::string listName = TableSwapListName(FTableFileName);
  // A crash while the list is being written leaves only this draft, which FinishTableSwap does not
  // look for. WriteWholeFile flushes it before the rename gives it the real name.
  const std::string draft = FreeNumberedFileName(listName);
  if (!WriteWholeFile(draft, list.str()) || !os::RenameFile(draft, listName)) {
    os::DeleteFile(draft);
    dropBackups();
    throw EDbfError(failed);
  }

  for (std::size_t i = 0; i < FSteps.size(); ++i) {
    const TStep& step = FSteps[i];
    // A removal also counts as done when the file is already absent; a replacement has to succeed.
    const bool done = step.Remove ? (os::DeleteFile(step.From) || !os::FileExists(step.From))
                                  : os::ReplaceFile(step.From, step.To);
    if (done) continue;
    // Before the first step the old table is whole: without the list it stays as it is.
    if (i == 0 && os::DeleteFile(listName)) {
      dropBackups();
      throw EDbfError(failed);
    }
    // The list stays, so FinishTableSwap can resume: if the second of three steps fails, it goes
    // on from there. A failed first step also ends here when the list cannot be deleted, since the
    // next opening would then run it. The backups are kept in both cases.
    throw EDbfError(TableSwapMessage(kMsgTableSwapUnfinished, FTableFileName));
  }
  // A list left behind only repeats steps that are done; the next opening removes it.
  os::DeleteFile(listName);
}

void FinishTableSwap(const std::string& TableFileName) {
  const std::string listName = TableSwapListName(TableFileName);
  if (!os::FileExists(listName)) return;
  std::string content;
  try {
    std::unique_ptr<os::TStream> stream = os::OpenFileStream(listName, os::faReadOnly, os::fcOpenExisting);
    const std::int64_t size = stream->Size();
    // The limit is checked before the buffer is sized, so a huge file under the list's name is not
    // read into memory.
    if (size < 0 || size > kMaxListSize) RaiseDamaged(TableFileName);
    content.resize(static_cast<std::size_t>(size));
    if (stream->Read(content.data(), content.size()) != content.size()) RaiseDamaged(TableFileName);
  } catch (const EDbfError&) {
    // Lets the damaged-list error raised inside the try block through unchanged. Other exceptions
    // say nothing about the list's content, so they are reported as an unfinished swap.
    throw;
  } catch (const std::exception&) {
    throw EDbfError(TableSwapMessage(kMsgTableSwapUnfinished, TableFileName));
  }

  struct TStep {
    bool Remove;
    std::string From;
    std::string To;
  };
  // All lines are parsed before any file is touched, so damage in the last line still leaves every
  // file as it was.
  std::vector<TStep> steps;
  std::istringstream lines(content);
  std::string line;
  if (!std::getline(lines, line) || line != kListHeader) RaiseDamaged(TableFileName);
  bool ended = false;
  while (std::getline(lines, line)) {
    if (line == kListEnd) {
      ended = true;
      break;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Splits at each tab: a replace line gives three parts and a remove line two. An empty line
    // gives one empty part and is refused as damaged.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      parts.push_back(line.substr(start, tab - start));
    parts.push_back(line.substr(start));
    if (parts.size() == 2 && parts[0] == "remove" && IsBareName(parts[1]))
      steps.push_back({true, parts[1], {}});
    else if (parts.size() == 3 && parts[0] == "replace" && IsBareName(parts[1]) && IsBareName(parts[2]))
      steps.push_back({false, parts[1], parts[2]});
    else
      RaiseDamaged(TableFileName);
  }
  // A list without its end line may lack steps, so none of it is run.
  if (!ended) RaiseDamaged(TableFileName);

  // The folder comes from the name passed in, so a list still works after its whole folder was
  // moved.
  const std::string folder = FolderOf(TableFileName);
  for (const TStep& step : steps) {
    const std::string from = folder + step.From;
    // A file no longer under its temporary name went in place before the interruption.
    if (!os::FileExists(from)) continue;
    const bool done = step.Remove ? os::DeleteFile(from) : os::ReplaceFile(from, folder + step.To);
    // The list is kept here, and a later call skips the finished steps because their From files
    // are gone.
    if (!done) throw EDbfError(TableSwapMessage(kMsgTableSwapUnfinished, TableFileName));
  }
  os::DeleteFile(listName);
}
