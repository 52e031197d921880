#pragma once

#include <cstdint>
#include <optional>

class TPagedFile;

// Holds one lock of a paged file: a page (record) or the whole file. It is taken when the guard
// is made and released when the guard ends, on every path, unless Release already gave it back
// or Keep handed it over to a protocol that releases it later (a record held for an edit).
// A lock that could not be had never becomes a guard: the constructors raise instead, so no
// caller can go on as if it held a lock it lacks.
class [[nodiscard]] TPageLock {
 public:
  // Locks page PageNo; waiting retries while another holder has it. Raises EDbfError
  // "Record locked." when the lock was not obtained.
  [[nodiscard]] TPageLock(TPagedFile& File, std::int32_t PageNo, bool Wait);
  // Tries page PageNo once; empty when another holder has it. Raises like the constructor on
  // any other failure.
  [[nodiscard]] static std::optional<TPageLock> TryPage(TPagedFile& File, std::int32_t PageNo);
  // Locks the whole file; raises EDbfError "Record locked." when it was not obtained.
  [[nodiscard]] static TPageLock WholeFile(TPagedFile& File, bool Wait);

  TPageLock(TPageLock&& Other) noexcept;
  TPageLock& operator=(TPageLock&&) = delete;
  TPageLock(const TPageLock&) = delete;
  TPageLock& operator=(const TPageLock&) = delete;
  ~TPageLock();

  // Gives the lock back now.
  void Release();
  // Leaves the lock held when the guard ends; its holder releases it later.
  void Keep() { FFile = nullptr; }
  // The locked page; -1 for the whole file.
  std::int32_t PageNo() const { return FPageNo; }

 private:
  TPageLock(TPagedFile& File, std::int32_t PageNo) : FFile(&File), FPageNo(PageNo) {}

  TPagedFile* FFile;
  std::int32_t FPageNo;
};
