#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/index/ntx_layout.h"

// Lays out an NTX tree bottom-up from entries handed in key order, as Clipper fills a new
// index: every page full in the order the pages complete (a leaf, the next key up into its
// parent, the next leaf, ...), so that a branch follows the children it closes. At the end the
// last page of each level that is not the root takes keys from its left neighbour when it holds
// fewer than half, and the pages still open are written, the root last.
class TNtxTreeBuilder {
 public:
  using TWrite = std::function<void(std::uint32_t Page, const TNtxNode& Node)>;

  // Pages are handed out from FirstPage on, one page size apart.
  TNtxTreeBuilder(const TNtxHeader& Header, std::uint32_t FirstPage, TWrite Write);

  // The next entry, not before the previous one in the order.
  void Add(const std::uint8_t* Key, std::int32_t RecNo);
  // Writes what is still open; answers the root page.
  std::uint32_t Finish();
  // The end of the pages handed out.
  std::uint32_t EndOffset() const { return FNext; }

 private:
  struct TLevel {
    TNtxNode Open;          // the page being filled
    TNtxNode Done;          // the last page completed, held until the next one completes
    std::uint32_t DonePage = 0;
  };

  std::uint32_t Allocate();
  void Append(TNtxNode& Node, const std::uint8_t* Key, std::int32_t RecNo) const;
  // The page open at Level is full: it is written, Key goes up with it to the parent.
  void Complete(std::size_t Level, const std::uint8_t* Key, std::int32_t RecNo);
  void Hold(TLevel& Level, std::uint32_t Page);
  // Moves keys from the held neighbour into the last page of Level through their separator in
  // Parent, until both hold at least half.
  void Balance(TLevel& Level, TNtxNode& Parent) const;
  void Write(std::uint32_t Page, TNtxNode& Node) const;

  const TNtxHeader& FHeader;
  TWrite FWrite;
  std::uint32_t FNext;
  std::vector<TLevel> FLevels;
};
