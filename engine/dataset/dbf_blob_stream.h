#pragma once

#include <cstdint>

#include "platform/db/blob_stream.h"
#include "platform/db/dataset_types.h"

class TDbfDataSet;
class TField;

// The memo text of one memo field of the current record, held in memory. The dataset keeps one
// per memo field and hands the same object to every caller of CreateBlobStream; each caller
// holds a reference, the dataset one more. Text is held in the system's code page and
// translated to and from the table's when it is read from or written to the memo file.
class TDbfBlobStream : public TBlobMemoryStream {
 public:
  TDbfBlobStream(TDbfDataSet* DataSet, TField& FieldVal);
  ~TDbfBlobStream() override = default;

  std::int64_t Write(const void* buffer, std::int64_t count) override;

  void AddReference() { ++FRefCount; }
  // Drops one reference; the last one destroys the stream. A caller releasing a changed
  // stream that only it and the dataset hold tells the dataset that the field changed.
  void Release() override;
  // The content must be read again from the memo file before it is used.
  void Cancel();
  // Writes a changed content to the memo file and its block number into the record.
  void Commit();
  // The dataset closed: the stream outlives it only for callers that still hold it.
  void DetachDataSet() { FDataSet = nullptr; }

  bool Dirty() const { return FDirty; }
  void SetDirty(bool Value) { FDirty = Value; }
  bool Transliterate() const;
  std::int32_t MemoRecNo() const { return FMemoRecNo; }
  void SetMemoRecNo(std::int32_t Value) { FMemoRecNo = Value; }
  std::int32_t ReadSize() const { return FReadSize; }
  void SetReadSize(std::int32_t Value) { FReadSize = Value; }
  TBlobStreamMode Mode() const { return FMode; }
  void SetMode(TBlobStreamMode Value);
  TField& BlobField() const { return FBlobField; }
  std::int32_t RefCount() const { return FRefCount; }

  // Translates the content in place in pieces of at most 512 bytes (ToOem: towards the
  // table's code page).
  void TranslateContent(bool ToOem);

 private:
  TDbfDataSet* FDataSet;
  TField& FBlobField;
  TBlobStreamMode FMode = bmRead;
  bool FDirty = false;
  std::int32_t FMemoRecNo = 0;
  std::int32_t FReadSize = 0;
  std::int32_t FRefCount = 1;
  // End of the last write since the stream was opened for writing; -1 when none.
  std::int64_t FWriteEnd = -1;
};
