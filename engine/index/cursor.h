#pragma once

#include <cstdint>

class TPagedFile;
class TDbfFile;

// What the dataset walks a table through: hands out record numbers in one order. A cursor is
// before the first record, on a record, or after the last.
class TVirtualCursor {
 public:
  explicit TVirtualCursor(TPagedFile* pFile) : FFile(pFile) {}
  virtual ~TVirtualCursor() = default;
  TVirtualCursor(const TVirtualCursor&) = delete;
  TVirtualCursor& operator=(const TVirtualCursor&) = delete;

  // Table record number (1-based) of the record under the cursor.
  virtual std::int32_t GetPhysicalRecno() = 0;
  // Position as a sequence number in the cursor's order.
  virtual std::int32_t GetSequentialRecno() = 0;
  virtual std::int32_t GetSequentialRecordCount() = 0;
  virtual void SetPhysicalRecno(std::int32_t RecNo) = 0;
  virtual void SetSequentialRecno(std::int32_t RecNo) = 0;
  // Moves on; false when there is no further record.
  virtual bool Next() = 0;
  // Moves back; false when there is no earlier record.
  virtual bool Prev() = 0;
  virtual void First() = 0;
  virtual void Last() = 0;
  // Whether the walk follows the table's physical record order (records ahead can then be read
  // in one go).
  virtual bool WalksPhysicalOrder() const = 0;

  std::int32_t PhysicalRecNo() { return GetPhysicalRecno(); }
  void SetPhysicalRecNo(std::int32_t RecNo) { SetPhysicalRecno(RecNo); }
  std::int32_t SequentialRecNo() { return GetSequentialRecno(); }
  void SetSequentialRecNo(std::int32_t RecNo) { SetSequentialRecno(RecNo); }
  std::int32_t SequentialRecordCount() { return GetSequentialRecordCount(); }

  TPagedFile* PagedFile() const { return FFile; }
  // The file's record size; 0 without a file.
  std::int32_t RecordSize() const;

 protected:
  TPagedFile* FFile;
};

// Walks a table file in physical record order. Position 0 is before the first record,
// record count + 1 after the last; deleted records are included.
class TDbfCursor : public TVirtualCursor {
 public:
  explicit TDbfCursor(TDbfFile* DbfFile);

  bool Next() override;
  bool Prev() override;
  void First() override;
  void Last() override;
  std::int32_t GetPhysicalRecno() override { return FPhysicalRecNo; }
  void SetPhysicalRecno(std::int32_t RecNo) override { FPhysicalRecNo = RecNo; }
  std::int32_t GetSequentialRecordCount() override;
  std::int32_t GetSequentialRecno() override { return FPhysicalRecNo; }
  void SetSequentialRecno(std::int32_t RecNo) override { FPhysicalRecNo = RecNo; }
  bool WalksPhysicalOrder() const override { return true; }

 private:
  std::int32_t FPhysicalRecNo = 0;
};
