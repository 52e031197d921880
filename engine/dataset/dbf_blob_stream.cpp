/*
 * Holds a memo's text in memory for the dataset and its callers, counting the references. SetMode
 * marks the stream as changed, Write notes where the text ends, and Release tells the dataset of
 * the change when only the dataset will be left holding it. TranslateContent converts the text in
 * place between the two code pages.
 */
#include "engine/dataset/dbf_blob_stream.h"

#include <algorithm>

#include "engine/dataset/dbf_dataset.h"
#include "platform/db/field.h"

TDbfBlobStream::TDbfBlobStream(TDbfDataSet* DataSet, TField& FieldVal)
    : FDataSet(DataSet), FBlobField(FieldVal) {}

bool TDbfBlobStream::Transliterate() const { return FBlobField.Transliterate(); }

std::int64_t TDbfBlobStream::Write(const void* buffer, std::int64_t count) {
  const std::int64_t written = TBlobMemoryStream::Write(buffer, count);
  // The end is the position after this write, not the largest one reached: ten bytes, a seek to 2
  // and three more bytes leave 5.
  FWriteEnd = Position();
  return written;
}

void TDbfBlobStream::SetMode(TBlobStreamMode Value) {
  FMode = Value;
  // Opening for writing sets 0, so an opening without any write still differs from -1. Reading and
  // writing on an already changed stream keeps the earlier end.
  if (Value == bmWrite) {
    FWriteEnd = 0;
  } else if (Value == bmReadWrite && !FDirty) {
    FWriteEnd = -1;
  }
  if (Value != bmRead) FDirty = true;
}

void TDbfBlobStream::Release() {
  if (FRefCount <= 1) {
    delete this;
    return;
  }
  // A count of 2 is this caller and the dataset. The test comes before the count drops, and no
  // change is reported while calculated fields, a filter or a new value are being worked out.
  if (FDirty && FRefCount == 2 && FDataSet != nullptr) {
    const TDataSetState state = FDataSet->State();
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue) FDataSet->BlobFieldChanged(FBlobField);
  }
  --FRefCount;
}

void TDbfBlobStream::Cancel() {
  FDirty = false;
  // With -1 the stream cannot pass for an empty memo in ReadsEmptyMemo, which accepts only 0.
  FMemoRecNo = -1;
  FWriteEnd = -1;
}

void TDbfBlobStream::TranslateContent(bool ToOem) {
  if (!Transliterate() || Size() == 0 || FDataSet == nullptr) return;
  const std::int64_t size = Size();
  const std::int64_t position = Position();
  // The extra byte takes the last piece's terminator: 1000 bytes make pieces of 512 and 488, and
  // the second one ends at index 1000.
  SetSize(size + 1);
  char* memory = Memory();
  constexpr std::int64_t kPiece = 512;
  for (std::int64_t start = 0; start < size; start += kPiece) {
    const std::int64_t length = std::min(kPiece, size - start);
    char* piece = memory + start;
    // This byte belongs to the next piece, so it is put back after the translation.
    const char saved = piece[length];
    piece[length] = '\0';
    FDataSet->Translate(piece, piece, ToOem);
    piece[length] = saved;
  }
  SetSize(size);
  SetPosition(position);
}
