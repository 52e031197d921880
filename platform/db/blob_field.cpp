/*
 * Reads and writes a field's content through streams requested from its dataset, asking for a new
 * one on each call and keeping no copy in the field. Without an active dataset, reads give an
 * empty value, while writes must first pass CheckCanWrite.
 */
#include "platform/db/blob_field.h"

#include <algorithm>

#include "platform/db/dataset.h"

TBlobField::TBlobField(TFieldType dataType) : TField(dataType, 0) {}

std::int64_t TBlobField::BlobSize() const {
  if (DataSet() == nullptr || !DataSet()->Active()) return 0;
  TBlobStreamPtr stream = DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), bmRead);
  return stream ? stream->Size() : 0;
}

// The content decides, not the record: an unposted memo already counts.
bool TBlobField::IsNull() const { return BlobSize() == 0; }

void TBlobField::Clear() {
  CheckCanWrite();
  // Nothing is written to the stream: opening it for writing is what replaces the old content.
  TBlobStreamPtr stream = BoundDataSet().CreateBlobStream(*this, bmWrite);
}

std::string TBlobField::GetAsString() const {
  std::string text;
  GetAsStringTo(text);
  return text;
}

void TBlobField::GetAsStringTo(std::string& text) const {
  text.clear();
  // When ReadTextDirectly answers true, the text it delivered stands and no stream is opened.
  if (DataSet() == nullptr || !DataSet()->Active() || DataSet()->ReadTextDirectly(*this, text)) return;
  TBlobStreamPtr stream = DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), bmRead);
  if (!stream) return;
  text.resize(static_cast<std::size_t>(stream->Size()));
  stream->SetPosition(0);
  const std::int64_t read = stream->Read(text.data(), static_cast<std::int64_t>(text.size()));
  // Cuts the text to the bytes that arrived: 80 read of 100 leaves 80, and a negative result
  // leaves none.
  text.resize(static_cast<std::size_t>(std::max<std::int64_t>(read, 0)));
}

void TBlobField::SetAsStringValue(const std::string& value) {
  CheckCanWrite();
  TBlobStreamPtr stream = BoundDataSet().CreateBlobStream(*this, bmWrite);
  stream->Write(value.data(), static_cast<std::int64_t>(value.size()));
}

TMemoField::TMemoField() : TBlobField(ftMemo) { SetTransliterate(true); }
