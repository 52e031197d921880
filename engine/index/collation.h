#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

// Weight of every byte value: character keys of an index compare byte by byte through the
// table of the table's language driver.
using TCollationTable = std::array<std::uint8_t, 256>;
// A table, kBinaryCollation (compare the raw bytes), or null (no table for that id).
using PCollationTable = const TCollationTable*;

// Reserved marker that no table has: compare unsigned bytes.
extern const PCollationTable kBinaryCollation;

// One language driver's entry in the built-in list; Table is kBinaryCollation for plain byte order.
struct TBuiltInCollation {
  std::uint8_t LanguageId;
  const char* Name;
  PCollationTable Table;
};

// The two tables given as they are (Windows West-European, German Windows), identity and binary.
std::span<const TBuiltInCollation> GivenCollations();
// The tables derived from each driver's code page and language (generated, see
// tools/collation_tables).
std::span<const TBuiltInCollation> GeneratedCollations();

// The slot's table; null for an id outside 0..255.
PCollationTable CollationForLanguage(int LanguageID);
// The slot's driver name; empty for an unregistered id.
std::string CollationName(int LanguageID);
// Stores Table and the first 8 characters of Name in slot LanguageID; false outside 0..255.
bool AddCollation(int LanguageID, PCollationTable Table, const std::string& Name);

// 1 when S1 orders first, 2 equal, 3 when S2 orders first.
int CompareWeighted(PCollationTable Table, const std::uint8_t* S1, std::int32_t L1,
                    const std::uint8_t* S2, std::int32_t L2);

// The table a language driver id orders by; 0 and ids without a table order by bytes.
PCollationTable CollationOfLanguage(std::uint8_t LanguageId);
