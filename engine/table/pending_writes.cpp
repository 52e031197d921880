#include "engine/table/pending_writes.h"

#include <algorithm>
#include <cstring>

void TPendingWrites::Add(const void* Bytes, std::int32_t Size, std::int64_t Position, bool InPlace) {
  if (Size <= 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(Bytes);
  // A write that follows the last one directly (records gathered one after the other) joins it.
  if (!FWrites.empty() && !InPlace && !FWrites.back().InPlace &&
      FWrites.back().Position + static_cast<std::int64_t>(FWrites.back().Bytes.size()) == Position) {
    FWrites.back().Bytes.insert(FWrites.back().Bytes.end(), bytes, bytes + Size);
  } else {
    FWrites.push_back({Position, std::vector<std::uint8_t>(bytes, bytes + Size), InPlace});
  }
  FHeldBytes += static_cast<std::size_t>(Size);
  FEnd = std::max(FEnd, Position + Size);
}

std::int32_t TPendingWrites::Overlay(std::uint8_t* Buffer, std::int32_t Size, std::int64_t Position,
                                     std::int32_t Read) const {
  std::int64_t valid = Position + std::max(Read, 0);
  const std::int64_t end = Position + Size;
  for (const TWrite& write : FWrites) {
    const std::int64_t writeEnd = write.Position + static_cast<std::int64_t>(write.Bytes.size());
    const std::int64_t from = std::max(write.Position, Position);
    const std::int64_t to = std::min(writeEnd, end);
    if (from >= to) continue;
    if (from > valid) std::memset(Buffer + (valid - Position), 0, static_cast<std::size_t>(from - valid));
    std::memcpy(Buffer + (from - Position), write.Bytes.data() + (from - write.Position), static_cast<std::size_t>(to - from));
    valid = std::max(valid, to);
  }
  return static_cast<std::int32_t>(valid - Position);
}

std::vector<TPendingWrites::TWrite> TPendingWrites::Coalesced() const {
  std::vector<std::size_t> order(FWrites.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return FWrites[a].Position != FWrites[b].Position ? FWrites[a].Position < FWrites[b].Position : a < b;
  });
  std::vector<TWrite> runs;
  for (std::size_t first = 0; first < order.size();) {
    // A run: writes that overlap or touch, laid over each other in the order they were made.
    std::int64_t start = FWrites[order[first]].Position;
    std::int64_t end = start + static_cast<std::int64_t>(FWrites[order[first]].Bytes.size());
    std::size_t last = first + 1;
    while (last < order.size() && FWrites[order[last]].Position <= end) {
      end = std::max(end, FWrites[order[last]].Position + static_cast<std::int64_t>(FWrites[order[last]].Bytes.size()));
      ++last;
    }
    std::vector<std::size_t> members(order.begin() + static_cast<std::ptrdiff_t>(first),
                                     order.begin() + static_cast<std::ptrdiff_t>(last));
    std::sort(members.begin(), members.end());
    TWrite run{start, std::vector<std::uint8_t>(static_cast<std::size_t>(end - start)), true};
    for (const std::size_t member : members) {
      const TWrite& write = FWrites[member];
      std::memcpy(run.Bytes.data() + (write.Position - start), write.Bytes.data(), write.Bytes.size());
      run.InPlace = run.InPlace && write.InPlace;
    }
    runs.push_back(std::move(run));
    first = last;
  }
  return runs;
}

bool TPendingWrites::Overlaps(std::int64_t From, std::int64_t To) const {
  if (FWrites.empty() || From >= FEnd) return false;
  return std::any_of(FWrites.begin(), FWrites.end(), [&](const TWrite& Write) {
    return Write.Position < To && From < Write.Position + static_cast<std::int64_t>(Write.Bytes.size());
  });
}

void TPendingWrites::Clear() {
  FWrites.clear();
  FHeldBytes = 0;
  FEnd = 0;
}
