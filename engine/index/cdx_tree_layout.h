#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/index/leaf_counts.h"

// A compact (CDX) tree laid out bottom-up from entries handed over in stored order, as a tag
// filled from sorted keys gets it: leaves as full as their bytes allow (FoxPro fills them so),
// then each level of interior nodes over the one below, full too, every level linked from left
// to right. Leaves take pages one after the other, so a forward walk reads them in file order;
// each level follows the one below and the root comes last. Nothing here knows a file: finished
// blocks go to the writer given.
class TCdxTreeLayout {
 public:
  using TWriteBlock = std::function<void(std::int32_t PageNo, const std::uint8_t* Block)>;

  // Pages are taken from NextPage on (it moves past them); the first leaf takes FirstPage when
  // one is given (not negative).
  TCdxTreeLayout(std::int32_t KeyLen, std::uint8_t Pad, std::int32_t& NextPage, std::int32_t FirstPage,
                 TWriteBlock Write);
  // The next entry; keys come in stored order, equal keys by record.
  void Add(std::uint32_t RecNo, const std::uint8_t* Key);
  // Writes every node still held; answers the root's page (an empty leaf when nothing came).
  std::int32_t Finish();

 private:
  // A finished node of one level waits for its right neighbour's page before it is written.
  struct TWaiting {
    std::vector<std::uint8_t> Block;
    std::int32_t PageNo = -1;
  };

  std::uint8_t* Entry(std::vector<std::uint8_t>& Node, std::int32_t n) const;
  std::int32_t TakePage();
  void CloseLeaf();
  // Separators (key, record, child page) of the level below into nodes of the level above;
  // answers theirs.
  std::vector<std::uint8_t> LayOutLevel(std::size_t Level, const std::vector<std::uint8_t>& Separators);
  void Emit(std::size_t Level, std::int32_t PageNo, std::vector<std::uint8_t>& Block);
  // The last node of a level: no right neighbour, or the root.
  void EmitLast(std::size_t Level, bool Root);
  void AddSeparator(std::vector<std::uint8_t>& Separators, const std::uint8_t* Key, std::uint32_t RecNo,
                    std::int32_t PageNo) const;

  std::int32_t FKeyLen;
  std::uint8_t FPad;
  std::int32_t& FNextPage;
  std::int32_t FFirstPage;
  TWriteBlock FWrite;
  std::int32_t FEntrySize;
  std::vector<std::uint8_t> FNode;
  std::vector<std::uint8_t> FBlock;
  // The leaf being filled: its entries and what encoding them takes.
  std::int32_t FCount = 0;
  TLeafCounts FCounts;
  bool FLeafClosed = false;
  std::vector<std::uint8_t> FLeafSeparators;
  std::vector<TWaiting> FWaiting;
};
