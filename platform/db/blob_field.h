#pragma once

#include "platform/db/blob_stream.h"
#include "platform/db/field.h"

// A column whose value lives outside the record and is read and written through the
// dataset's blob stream (CreateBlobStream). AsString gives the whole content.
class TBlobField : public TField {
 public:
  explicit TBlobField(TFieldType dataType = ftBlob);
  std::int32_t DataSize() const override { return 0; }
  bool IsBlob() const override { return true; }
  bool IsNull() const override;
  void Clear() override;
  // Size of the content in bytes.
  std::int64_t BlobSize() const;

 protected:
  std::string GetAsString() const override;
  void GetAsStringTo(std::string& text) const override;
  void SetAsStringValue(const std::string& value) override;
};

// A text column of any length (a memo, a note).
class TMemoField : public TBlobField {
 public:
  TMemoField();
};
