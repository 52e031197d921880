/*
 * Collects a file's writes as position records over one byte store, and shows them to readers
 * before the file has them. Add appends to both, Overlay patches a buffer read from the file, and
 * Coalesced builds a second object whose runs neither overlap nor touch. The order of FWrites is
 * the order the writes were made in, and where two cover the same byte the later one must win.
 */
#include "engine/table/pending_writes.h"

#include <algorithm>
#include <cstring>

void TPendingWrites::Add(const void* Bytes, std::int32_t Size, std::int64_t Position, bool InPlace) {
  if (Size <= 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(Bytes);
  const std::size_t offset = FBytes.size();
  // The bytes go right behind those of the last write, so a joined write needs only a larger Size
  // to cover them.
  FBytes.insert(FBytes.end(), bytes, bytes + Size);
  // A write that follows the last one directly (records gathered one after the other) joins it.
  if (!FWrites.empty() && !InPlace && !FWrites.back().InPlace && FWrites.back().End() == Position)
    FWrites.back().Size += static_cast<std::size_t>(Size);
  else
    FWrites.push_back({Position, offset, static_cast<std::size_t>(Size), InPlace});
  FEnd = std::max(FEnd, Position + Size);
}

std::int32_t TPendingWrites::Overlay(std::uint8_t* Buffer, std::int32_t Size, std::int64_t Position,
                                     std::int32_t Read) const {
  // A negative Read counts as nothing read. With 4 of 10 bytes read at 100 and a write holding
  // bytes 106 and 107, bytes 104 and 105 become zeros, two bytes are copied and the answer is 8.
  std::int64_t valid = Position + std::max(Read, 0);
  const std::int64_t end = Position + Size;
  for (const TWrite& write : FWrites) {
    const std::int64_t from = std::max(write.Position, Position);
    const std::int64_t to = std::min(write.End(), end);
    if (from >= to) continue;
    if (from > valid) std::memset(Buffer + (valid - Position), 0, static_cast<std::size_t>(from - valid));
    std::memcpy(Buffer + (from - Position), Data(write) + (from - write.Position), static_cast<std::size_t>(to - from));
    valid = std::max(valid, to);
  }
  return static_cast<std::int32_t>(valid - Position);
}

TPendingWrites TPendingWrites::Coalesced() const {
  std::vector<std::size_t> order(FWrites.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return FWrites[a].Position != FWrites[b].Position ? FWrites[a].Position < FWrites[b].Position : a < b;
  });
  TPendingWrites runs;
  runs.FBytes.reserve(FBytes.size());
  for (std::size_t first = 0; first < order.size();) {
    // A run: writes that overlap or touch, laid over each other in the order they were made.
    const std::int64_t start = FWrites[order[first]].Position;
    std::int64_t end = FWrites[order[first]].End();
    std::size_t last = first + 1;
    while (last < order.size() && FWrites[order[last]].Position <= end) {
      end = std::max(end, FWrites[order[last]].End());
      ++last;
    }
    std::vector<std::size_t> members(order.begin() + static_cast<std::ptrdiff_t>(first),
                                     order.begin() + static_cast<std::ptrdiff_t>(last));
    // Back from position order to the order of making, so that a later write lies over an earlier
    // one even when it starts further left.
    std::sort(members.begin(), members.end());
    TWrite run{start, runs.FBytes.size(), static_cast<std::size_t>(end - start), true};
    runs.FBytes.resize(runs.FBytes.size() + run.Size);
    for (const std::size_t member : members) {
      const TWrite& write = FWrites[member];
      std::memcpy(runs.FBytes.data() + run.Offset + (write.Position - start), Data(write), write.Size);
      // One write that may not be stored in place bars the whole run from it.
      run.InPlace = run.InPlace && write.InPlace;
    }
    runs.FWrites.push_back(run);
    runs.FEnd = std::max(runs.FEnd, end);
    first = last;
  }
  return runs;
}

// Touching writes fail too: [0, 4) followed by [4, 8) answers false, since Coalesced would join
// them.
bool TPendingWrites::Ordered() const {
  for (std::size_t i = 1; i < FWrites.size(); ++i)
    if (FWrites[i].Position <= FWrites[i - 1].End()) return false;
  return true;
}

bool TPendingWrites::Overlaps(std::int64_t From, std::int64_t To) const {
  if (FWrites.empty() || From >= FEnd) return false;
  return std::any_of(FWrites.begin(), FWrites.end(),
                     [&](const TWrite& Write) { return Write.Position < To && From < Write.End(); });
}

void TPendingWrites::Clear() {
  FWrites.clear();
  FBytes.clear();
  FEnd = 0;
  // Room kept for the next change, but not what a bulk change needed.
  if (FBytes.capacity() > (std::size_t{64} << 10)) FBytes.shrink_to_fit();
  if (FWrites.capacity() > 1024) FWrites.shrink_to_fit();
}
