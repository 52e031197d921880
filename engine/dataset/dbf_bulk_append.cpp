#include "engine/dataset/dbf_bulk_append.h"

#include "engine/dataset/dbf_dataset.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/table_change.h"
#include "engine/table/table_file.h"

TDbfBulkAppend::TDbfBulkAppend(TDataSet& DataSet, TBulkAppendAccess Access) {
  auto* dataSet = dynamic_cast<TDbfDataSet*>(&DataSet);
  if (dataSet == nullptr || !dataSet->Active() || dataSet->DbfFile() == nullptr) return;
  TDbfFile& file = *dataSet->DbfFile();
  if (file.BufferAhead()) return;
  if (file.IsSharedAccess()) {
    if (Access == baExclusiveOpenOnly) return;
    dataSet->TryExclusive();
    if (file.IsSharedAccess()) return;
    FTookExclusive = true;
  }
  FDataSet = dataSet;
  FChange = std::make_unique<TTableChange>(file);
  file.SetBufferAhead(true);
  FBuffering = true;
}

TDbfBulkAppend::~TDbfBulkAppend() { End(); }

void TDbfBulkAppend::End() noexcept {
  if (FDataSet == nullptr) return;
  TDbfDataSet& dataSet = *FDataSet;
  FDataSet = nullptr;
  FBuffering = false;
  try {
    // After a failed write the header counts only the records the file holds: records gathered
    // behind a lost piece were never written. Otherwise the count waited in the header image
    // with the records, and ends the change with them.
    if (TDbfFile* file = dataSet.DbfFile()) {
      file->SetBufferAhead(false);
      if (file->WriteError())
        file->StoreRecordCount();
      else
        file->WriteBack();
    }
    if (FChange) {
      try {
        FChange->Commit();
      } catch (...) {
        FChangeFailed = true;
      }
      FChange.reset();
    }
    if (FTookExclusive) dataSet.EndExclusive();
  } catch (...) {
    // Finish reports; a destructor cannot.
  }
}

void TDbfBulkAppend::Finish() {
  TDbfFile* file = FDataSet != nullptr ? FDataSet->DbfFile() : nullptr;
  End();
  if (file == nullptr) return;
  if (FChangeFailed) {
    FChangeFailed = false;
    file->ResetError();
    for (const auto& index : file->IndexFiles()) index->ResetWriteError();
    throw EDbfWriteError(kMsgWriteError);
  }
  if (file->WriteError()) {
    file->ResetError();
    throw EDbfWriteError(kMsgWriteError);
  }
  // Index blocks held back during the append were written as it ended.
  bool indexFailed = false;
  for (const auto& index : file->IndexFiles()) {
    if (!index->WriteError()) continue;
    index->ResetWriteError();
    indexFailed = true;
  }
  if (indexFailed) throw EDbfWriteError(kMsgWriteIndexError);
}
