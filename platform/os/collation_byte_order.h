#pragma once

#include <unicode/coll.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace os {

class TCodePageConverter;

// The order a collator gives the characters of a single-byte code page, as far as it can be
// read from their bytes: each character that stands for exactly one primary weight of its own
// (no contraction or context includes it, it expands to no second primary weight and is not
// ignorable) gets the rank of that weight among the page's characters. Two texts whose first
// differing byte holds such characters of different ranks are ordered by those ranks, whatever
// follows; every other pair needs the collator. Ranks are taken from the collator itself, so
// tailorings and reorderings are followed.
class TCollationByteOrder {
 public:
  // Nothing when the collator's settings let no character decide alone (characters ignored as
  // punctuation, digits read as numbers) or the code page is not single-byte.
  static std::unique_ptr<TCollationByteOrder> Build(const icu::Collator& Collator, const TCodePageConverter& Converter);

  // <0 or >0 when the bytes decide; nothing when the collator must (equal texts included).
  std::optional<int> Compare(std::string_view Left, std::string_view Right) const;

  // The rank of a byte's character; 0 when it does not decide alone.
  std::uint16_t Rank(std::uint8_t Byte) const { return FRanks[Byte]; }

 private:
  std::array<std::uint16_t, 256> FRanks{};
};

inline std::optional<int> TCollationByteOrder::Compare(std::string_view Left, std::string_view Right) const {
  const std::size_t common = std::min(Left.size(), Right.size());
  std::size_t at = 0;
  while (at < common && Left[at] == Right[at]) ++at;
  if (at == common) {
    if (Left.size() == Right.size()) return 0;
    // The longer text goes on with a weight the shorter lacks.
    const std::string_view longer = Left.size() > Right.size() ? Left : Right;
    if (FRanks[static_cast<std::uint8_t>(longer[at])] == 0) return std::nullopt;
    return Left.size() < Right.size() ? -1 : 1;
  }
  const std::uint16_t left = FRanks[static_cast<std::uint8_t>(Left[at])];
  const std::uint16_t right = FRanks[static_cast<std::uint8_t>(Right[at])];
  if (left == 0 || right == 0 || left == right) return std::nullopt;
  return left < right ? -1 : 1;
}

}  // namespace os
