#pragma once

#include <cstdint>

// Open mode of every engine file.
enum TPagedFileMode : std::uint8_t {
  pfNone,
  pfMemoryCreate,     // memory stream, created empty; exclusive
  pfMemoryOpen,       // memory stream given by the owner; exclusive
  pfExclusiveCreate,  // disk file created (emptied); others may only read
  pfExclusiveOpen,    // disk file that must exist; others may only read
  pfReadWriteCreate,  // disk file created (emptied); shared
  pfReadWriteOpen,    // disk file that must exist; shared
  pfReadOnly,         // disk file that must exist; read only, shared
};

// The mode creates (or empties) its file.
constexpr bool ModeCreatesFile(TPagedFileMode Mode) {
  return Mode == pfMemoryCreate || Mode == pfExclusiveCreate || Mode == pfReadWriteCreate;
}

// Other programs may use the file at the same time, so locks are needed.
constexpr bool ModeIsShared(TPagedFileMode Mode) {
  return Mode == pfReadWriteCreate || Mode == pfReadWriteOpen || Mode == pfReadOnly;
}
