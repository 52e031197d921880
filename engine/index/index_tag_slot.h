#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/index/index_geometry.h"
#include "engine/index/index_key.h"
#include "engine/index/leaf_counts.h"

// One node of the path from a tag's root to its current leaf entry.
struct TIndexPage {
  std::vector<std::uint8_t> Buffer;
  std::int32_t PageNo = -1;
  // Leaf: -1 before the first entry, count after the last. Branch: the child followed.
  std::int32_t EntryNo = -1;
  bool Modified = false;
  // Kept by formats whose leaves store keys against their neighbours (CDX).
  TLeafCounts Counts;
};

// Everything one tag of the file needs: its header, key expression and current path.
struct TIndexTagSlot {
  std::vector<std::uint8_t> Header;
  bool HeaderModified = false;
  // Only the page counter changed (MDX): written with the header's next write or the flush.
  bool CounterModified = false;
  std::int32_t HeaderPageNo = 0;
  std::string Name;
  // The header as the format stores it, where Header holds it in the shared form (CDX).
  std::vector<std::uint8_t> StoredHeader;
  // How the tag's nodes lie in memory.
  TIndexGeometry Nodes = kMdxGeometry;
  std::unique_ptr<TDbfIndexParser> Parser;
  // Only records for which it holds have an entry (empty: every record).
  std::string ForExpression;
  std::unique_ptr<TDbfIndexParser> ForParser;
  // Stored in ascending order and walked from the end (a descending CDX tag).
  bool Reversed = false;
  // Every key starts with the byte that marks a value as not null (a nullable field's CDX tag).
  bool NullMarker = false;
  // Why the tag's keys are not kept current where it is not its expression (a collation
  // sequence this engine lacks): every change that needs them is refused with it.
  std::string Refusal;
  // The byte a key is padded with (CDX: blank for character keys, zero for the others).
  std::uint8_t Pad = ' ';
  // Why the key expression of an existing tag did not compile (Parser is then null): the tag is
  // read, never changed.
  std::string ExpressionError;
  // Entry size and key count of the stored header when they did not fit its key length (read
  // and written back as the key length says, but other readers take them as they are).
  std::string LayoutProblem;
  std::vector<TIndexPage> Chain;
  // A leaf split whose blocks wait for the insert that caused it (FlushChain writes them):
  // the new node's page while the path holds it unwritten, and whichever half the path does
  // not hold.
  bool SplitWaits = false;
  std::int32_t SplitNewPage = 0;
  TIndexPage Aside;
  // Leaves entered since the walk last came down from the root, forward counting up and back
  // down: a sound tree never takes a walk further than it has leaves.
  std::int64_t LeavesPassed = 0;
  bool RangeActive = false;
  std::array<std::uint8_t, kKeyBufferSize> Low{};
  std::array<std::uint8_t, kKeyBufferSize> High{};
};
