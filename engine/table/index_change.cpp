#include "engine/table/index_change.h"

#include <algorithm>

#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"

namespace {

bool Apply(TTableIndexFile& File, const TIndexChange& Change) {
  switch (Change.Kind) {
    case ickInsert: return File.Insert(Change.RecNo, Change.Buffer);
    case ickUpdate: return File.Update(Change.RecNo, Change.PrevBuffer, Change.Buffer);
    case ickDelete: File.RecordDeleted(Change.RecNo, Change.Buffer); return true;
    case ickRecall: return File.RecordRecalled(Change.RecNo, Change.Buffer);
  }
  return false;
}

void Undo(TTableIndexFile& File, const TIndexChange& Change) {
  switch (Change.Kind) {
    case ickInsert: File.Delete(Change.RecNo, Change.Buffer); break;
    case ickUpdate: File.Update(Change.RecNo, Change.Buffer, Change.PrevBuffer); break;
    case ickDelete: File.RecordRecalled(Change.RecNo, Change.Buffer); break;
    case ickRecall: File.RecordDeleted(Change.RecNo, Change.Buffer); break;
  }
}

}  // namespace

void UndoInIndexFiles(const TIndexFileList& Files, const TIndexChange& Change, std::size_t Count) noexcept {
  for (std::size_t i = std::min(Count, Files.size()); i-- > 0;) {
    try {
      Undo(*Files[i], Change);
    } catch (...) {
      // The error that made us undo is the one the caller must see; the others go on undoing.
    }
  }
}

namespace {

// File number Failed took the change apart from a write that failed: it goes back with the
// files before it, its error is reset so that a later change is not refused for this one, and
// the failed write is the error.
[[noreturn]] void FailOnWrite(const TIndexFileList& Files, const TIndexChange& Change, std::size_t Failed) {
  Files[Failed]->ResetWriteError();
  UndoInIndexFiles(Files, Change, Failed + 1);
  throw EDbfWriteError(kMsgWriteIndexError);
}

}  // namespace

void CarryToIndexFiles(const TIndexFileList& Files, const TIndexChange& Change) {
  for (std::size_t i = 0; i < Files.size(); ++i) {
    TTableIndexFile& file = *Files[i];
    bool accepted = false;
    try {
      accepted = Apply(file, Change);
    } catch (...) {
      // After a failed write the rest of the change may trip over a block that never arrived.
      if (file.WriteError()) FailOnWrite(Files, Change, i);
      UndoInIndexFiles(Files, Change, i);
      throw;
    }
    if (!accepted) {
      UndoInIndexFiles(Files, Change, i);
      file.InsertError();
      throw EDbfError(kMsgKeyViolation);
    }
    if (file.WriteError()) FailOnWrite(Files, Change, i);
  }
}
