#include "platform/db/blob_field.h"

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
  TBlobStreamPtr stream = BoundDataSet().CreateBlobStream(*this, bmWrite);
}

std::string TBlobField::GetAsString() const {
  if (DataSet() == nullptr || !DataSet()->Active()) return {};
  TBlobStreamPtr stream = DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), bmRead);
  if (!stream) return {};
  std::string text(static_cast<std::size_t>(stream->Size()), '\0');
  stream->SetPosition(0);
  const std::int64_t read = stream->Read(text.data(), static_cast<std::int64_t>(text.size()));
  text.resize(static_cast<std::size_t>(read));
  return text;
}

void TBlobField::SetAsStringValue(const std::string& value) {
  CheckCanWrite();
  TBlobStreamPtr stream = BoundDataSet().CreateBlobStream(*this, bmWrite);
  stream->Write(value.data(), static_cast<std::int64_t>(value.size()));
}

TMemoField::TMemoField() : TBlobField(ftMemo) { SetTransliterate(true); }
