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

void CarryToIndexFiles(const TIndexFileList& Files, const TIndexChange& Change) {
  for (std::size_t i = 0; i < Files.size(); ++i) {
    TTableIndexFile& file = *Files[i];
    bool accepted = false;
    try {
      accepted = Apply(file, Change);
    } catch (...) {
      // After a failed write the rest of the change may trip over a block that never arrived:
      // the write is the error, and this file goes back as well.
      if (!file.WriteError()) {
        UndoInIndexFiles(Files, Change, i);
        throw;
      }
      file.ResetWriteError();
      UndoInIndexFiles(Files, Change, i + 1);
      throw EDbfWriteError(kMsgWriteIndexError);
    }
    if (!accepted) {
      UndoInIndexFiles(Files, Change, i);
      file.InsertError();
      throw EDbfError(kMsgKeyViolation);
    }
    if (file.WriteError()) {
      // This file took the change too, apart from the write that failed: it goes back as well,
      // and a later change is not refused for this one's failure.
      file.ResetWriteError();
      UndoInIndexFiles(Files, Change, i + 1);
      throw EDbfWriteError(kMsgWriteIndexError);
    }
  }
}
