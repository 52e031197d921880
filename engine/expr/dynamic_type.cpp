/*
 * Grows and fills a buffer through the addresses of its owner's variables. Append and Write
 * reserve room first, which may call Resize; that replaces the buffer, so pointers into the old
 * one become invalid.
 */
#include "engine/expr/dynamic_type.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Texts beyond this cannot be addressed with the 32-bit capacities of the buffers.
constexpr std::int64_t kMaxBufferSize = std::numeric_limits<std::int32_t>::max() - 64;

}  // namespace

TDynamicType::TDynamicType(std::unique_ptr<char[]>* Storage, char** DestMem, char** DestPos,
                           std::int32_t* ASize)
    : FStorage(Storage), FMemory(DestMem), FMemoryPos(DestPos), FSize(ASize) {}

void TDynamicType::Resize(std::int64_t NewSize, bool Exact) {
  if (NewSize < 0) NewSize = 0;
  // Rounds up past the next multiple of 32, even from an exact one: 31 becomes 32, and 32 becomes
  // 64.
  if (!Exact) NewSize = (NewSize / 32) * 32 + 32;
  if (NewSize > kMaxBufferSize) throw std::bad_alloc();
  // Taken before the pointers change, and cut to the new size when the buffer shrinks.
  const std::int32_t used = std::min<std::int32_t>(Used(), static_cast<std::int32_t>(NewSize));
  auto grown = std::make_unique<char[]>(static_cast<std::size_t>(NewSize));
  const std::int64_t keep = std::min<std::int64_t>(NewSize, *FSize);
  if (keep > 0 && *FMemory != nullptr) std::memcpy(grown.get(), *FMemory, static_cast<std::size_t>(keep));
  *FStorage = std::move(grown);
  *FMemory = FStorage->get();
  *FSize = static_cast<std::int32_t>(NewSize);
  *FMemoryPos = *FMemory + used;
}

void TDynamicType::Append(const char* Source, std::int64_t Length) {
  if (Length < 0) Length = 0;
  // The extra room holds the terminator, which Used() does not count.
  AssureSpace(Length + 4);
  if (Length > 0) std::memcpy(*FMemoryPos, Source, static_cast<std::size_t>(Length));
  *FMemoryPos += Length;
  **FMemoryPos = '\0';
}

void TDynamicType::Write(const void* Source, std::int32_t Length) {
  AssureSpace(Length);
  std::memcpy(*FMemoryPos, Source, static_cast<std::size_t>(Length));
}
