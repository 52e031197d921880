#pragma once

#include "platform/db/database_error.h"
#include "platform/db/dataset.h"

// Brings back the record that was current before a walk.
class TCurrentRecordKept {
 public:
  explicit TCurrentRecordKept(TDataSet& table) : FTable(table), FBookmark(table.GetBookmark()) {}
  ~TCurrentRecordKept() {
    try {
      if (!FBookmark.empty() && FTable.BookmarkValid(FBookmark)) FTable.GotoBookmark(FBookmark);
    } catch (const EDatabaseError&) {
      // The record may have gone meanwhile; the walk's own position stays.
    }
  }
  TCurrentRecordKept(const TCurrentRecordKept&) = delete;
  TCurrentRecordKept& operator=(const TCurrentRecordKept&) = delete;

 private:
  TDataSet& FTable;
  TBookmark FBookmark;
};
