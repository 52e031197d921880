#pragma once

#include <memory>
#include <string>

#include "engine/table/table_index_file.h"

// An index file beside a table in a format this engine cannot keep current (a FoxPro CDX until
// its format is maintained). Its writer's programs rely on it matching the
// table, so while it is open the table can be read but every change is refused, naming the file.
class TUnmaintainedIndexFile final : public TTableIndexFile {
 public:
  // Reason completes "cannot be kept current: ..." (what the engine lacks for this file).
  TUnmaintainedIndexFile(std::string FileName, std::string Reason);

  const std::string& FileName() const { return FFileName; }

  std::string ChangeRefusal() const override;
  void CheckCanRebuild() const override;
  bool Insert(std::int32_t RecNo, const std::uint8_t* Buffer) override;
  void Delete(std::int32_t RecNo, const std::uint8_t* Buffer) override;
  bool Update(std::int32_t RecNo, const std::uint8_t* PrevBuffer, const std::uint8_t* NewBuffer) override;
  void RecordDeleted(std::int32_t RecNo, const std::uint8_t* Buffer) override;
  bool RecordRecalled(std::int32_t RecNo, const std::uint8_t* Buffer) override;
  void InsertError() override;
  bool WriteError() const override { return false; }
  void ResetWriteError() override {}
  void Clear() override;
  void Flush() override {}
  void Open() override {}
  void Close() override {}
  void TryExclusive() override {}
  void EndExclusive() override {}
  bool ForceClose() const override { return false; }
  void GetIndexNames(std::vector<std::string>& /*AList*/) override {}

 private:
  [[noreturn]] void Refuse() const;

  std::string FFileName;
  std::string FReason;
};

// The guard for an index file of a format the engine does not maintain, chosen by the file's
// extension (".cdx"); null for every other name.
std::unique_ptr<TUnmaintainedIndexFile> MakeUnmaintainedIndexFile(const std::string& FileName);
