/*
 * Packs the options of an index order into one byte, so that sets can be built, tested and
 * compared cheaply, also in constant expressions. The enumerators serve as bit positions.
 */
#pragma once

#include <cstdint>
#include <initializer_list>

// Options of an index order.
enum TIndexOption : std::uint8_t {
  ixPrimary,
  ixUnique,
  ixDescending,
  ixCaseInsensitive,
  ixExpression,
  ixNonMaintained,
};

// A set of TIndexOption values, one bit per option.
class TIndexOptions {
 public:
  constexpr TIndexOptions() = default;
  constexpr TIndexOptions(std::initializer_list<TIndexOption> options) {
    for (TIndexOption option : options) FBits |= Bit(option);
  }
  constexpr bool Contains(TIndexOption option) const { return (FBits & Bit(option)) != 0; }
  constexpr void Include(TIndexOption option) { FBits |= Bit(option); }
  constexpr void Exclude(TIndexOption option) { FBits &= static_cast<std::uint8_t>(~Bit(option)); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr std::uint8_t Bits() const { return FBits; }
  constexpr bool operator==(const TIndexOptions&) const = default;

 private:
  static constexpr std::uint8_t Bit(TIndexOption option) {
    // ixDescending is 2 and gives bit value 4. Enumerators must stay below 8 to fit the byte, and
    // renumbering them changes what Bits returns.
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(option));
  }
  std::uint8_t FBits = 0;
};
