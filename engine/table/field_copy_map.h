#pragma once

#include <cstdint>
#include <vector>

class TDbfFieldDefs;

// Where the bytes of each field of a rebuilt table come from: for every new field taken from an
// old one (its CopyFrom), the old and new position in the record and the bytes to copy. Text
// numbers ('N', 'F') are carried by value instead: the digits move to where the new size and
// decimals put them, so that a value is kept whenever it fits the new field (123 in N(5,0)
// becomes "123.00" in N(8,2)); one that does not fit is left without a value rather than cut
// into another number.
class TFieldCopyMap {
 public:
  struct TEntry {
    std::int32_t Source = 0;
    std::int32_t Dest = 0;
    std::int32_t Length = 0;
    // Carried by value into a text number field of DestSize bytes with DestDecimals decimals.
    bool Number = false;
    std::int32_t SourceSize = 0;
    std::int32_t DestSize = 0;
    std::int32_t DestDecimals = 0;
    // Level 25: the field's null and varlength bits in the old and new "_NULLFLAGS" (-1: none).
    std::int32_t SourceNullBit = -1;
    std::int32_t DestNullBit = -1;
    std::int32_t SourceVarLengthBit = -1;
    std::int32_t DestVarLengthBit = -1;
  };

  // NewDefs hold the new table's fields with their offsets and CopyFrom indexes into OldDefs.
  TFieldCopyMap(const TDbfFieldDefs& OldDefs, const TDbfFieldDefs& NewDefs);

  // Copies the mapped fields of OldRecord into NewRecord, with their null and varlength bits;
  // answers how many numbers did not fit.
  std::int32_t Apply(const std::uint8_t* OldRecord, std::uint8_t* NewRecord) const;

  const std::vector<TEntry>& Entries() const { return FEntries; }

 private:
  std::vector<TEntry> FEntries;
  // Where the old and new records keep their null flags (offset, size; size 0 for none).
  std::int32_t FSourceFlags = 0;
  std::int32_t FSourceFlagsSize = 0;
  std::int32_t FDestFlags = 0;
  std::int32_t FDestFlagsSize = 0;
};

// The text of Number (a text number as stored, blanks around it) in a field of Size bytes with
// Decimals decimals, right-aligned; false when it has no value or does not fit. Decimals beyond
// the new ones are dropped, as a byte copy would drop them.
bool ReformatNumberText(const char* Number, std::int32_t NumberSize, std::int32_t Size, std::int32_t Decimals,
                        char* Dest);
