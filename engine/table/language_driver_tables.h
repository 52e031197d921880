/*
 * Turns one sparse list of language drivers into three lookup tables, built at compile time and
 * indexed by the driver byte: code page, locale and packed name suffix. BuildTable walks kRows
 * once per table while a small lambda picks the column, so the tables stay in step. Suffixes are
 * packed into integers so that a search can compare them as single numbers, just like locales. The
 * two range predicates sort a found byte into its group.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The language driver byte of a table header names a code page, a locale and the tail of a level-7
// language driver name. Bytes 5 to 93 are the dBase group; 1 to 4 and 94 to 255 the FoxPro group.

// Suffix entries that are not characters.
inline constexpr std::uint32_t kLanguageDriverNoName = 0x10000;       // the byte has no level-7 name
// Neither marker can equal a packed suffix: both have a zero lowest byte, where packed text keeps
// its first character.
inline constexpr std::uint32_t kLanguageDriverSpecialName = 0x20000;  // the name is "BGDB868"

namespace language_driver_detail {

struct TLanguageDriverRow {
  // The position in the built tables, so it must be 0 to 255 and unique; with a repeated number
  // the later row would win.
  int LangId;
  std::uint16_t CodePage;
  // A locale search cuts its key to 16 bits, so the 0x10000 of row 0 matches no locale.
  std::uint32_t Locale;
  std::uint32_t Suffix;
};

// Up to three characters packed with the first in the lowest byte.
constexpr std::uint32_t Suffix(std::string_view text) {
  std::uint32_t packed = 0;
  // The first character lands in bits 0 to 7: "US0" packs to 0x305553. A shorter text leaves the
  // upper bytes zero, so "DE" is 0x4544 and differs from "DE0".
  for (std::size_t i = 0; i < text.size() && i < 3; ++i)
    packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
  return packed;
}

// Bytes may share a code page and suffix: 1 and 27 both carry 437 with "US0". These two sit in
// different groups, so the caller's preference decides between them.
inline constexpr TLanguageDriverRow kRows[] = {
    {0, 0, 0x10000, kLanguageDriverNoName},
    {1, 437, 0x0409, Suffix("US0")},
    {2, 850, 0x0809, Suffix("UK0")},
    {3, 1252, 0x0809, Suffix("UK0")},
    {4, 10000, 0x0809, Suffix("UK0")},
    {8, 865, 0x0406, Suffix("DA0")},
    {9, 437, 0x0413, Suffix("NL0")},
    {10, 850, 0x0413, Suffix("NL0")},
    {11, 437, 0x040B, Suffix("FI0")},
    {12, 850, 0x040B, Suffix("FI0")},
    {13, 437, 0x040C, Suffix("FR0")},
    {14, 850, 0x040C, Suffix("FR0")},
    {15, 437, 0x0407, Suffix("DE0")},
    {16, 850, 0x0407, Suffix("DE0")},
    {17, 437, 0x0410, Suffix("IT0")},
    {18, 850, 0x0410, Suffix("IT1")},
    {19, 932, 0x0411, Suffix("JP0")},
    {20, 850, 0x040A, Suffix("ES0")},
    {21, 437, 0x041D, Suffix("SV0")},
    {22, 850, 0x041D, Suffix("SV1")},
    {23, 865, 0x0414, Suffix("NO0")},
    {24, 437, 0x040A, Suffix("ES1")},
    {25, 437, 0x0809, Suffix("UK0")},
    {26, 850, 0x0809, Suffix("UK0")},
    {27, 437, 0x0409, Suffix("US0")},
    {28, 863, 0x0C0C, Suffix("CF1")},
    {29, 850, 0x0C0C, Suffix("CF1")},
    {31, 852, 0x0405, Suffix("CZ0")},
    {32, 867, 0x0405, Suffix("CZ0")},
    {34, 852, 0x040E, Suffix("HDC")},
    {35, 852, 0x0415, Suffix("PO0")},
    {36, 860, 0x0416, Suffix("PT0")},
    {37, 850, 0x0416, Suffix("PT0")},
    {38, 866, 0x0419, Suffix("RU0")},
    {55, 850, 0x0409, Suffix("US0")},
    {77, 936, 0x0804, Suffix("CN0")},
    {78, 949, 0x0412, Suffix("KO0")},
    {79, 950, 0x0404, Suffix("TW0")},
    {80, 874, 0x041E, Suffix("TH0")},
    {86, 932, 0x0411, Suffix("JP1")},
    {87, 1252, 0x0000, Suffix("US0")},
    {88, 1252, 0x0809, Suffix("WE0")},
    {89, 1252, 0x040A, Suffix("ES0")},
    {94, 437, 0x0407, Suffix("DE")},
    {95, 437, 0x0414, Suffix("NO")},
    {96, 850, 0x0414, Suffix("NO")},
    {97, 1252, 0x0407, Suffix("DE")},
    {98, 1252, 0x0414, Suffix("NO")},
    {100, 852, 0x0405, Suffix("CZ0")},
    {101, 866, 0x0419, Suffix("RU0")},
    {102, 865, 0x0414, Suffix("NO")},
    {103, 861, 0x040F, Suffix("IC0")},
    {104, 895, 0x0405, Suffix("CZ0")},
    {105, 620, 0x0415, Suffix("PO1")},
    {106, 737, 0x0408, Suffix("GR0")},
    {107, 857, 0x041F, Suffix("TR0")},
    {120, 950, 0x0C04, Suffix("CH0")},
    {121, 949, 0x0412, Suffix("KO0")},
    {122, 936, 0x21004, Suffix("CS0")},
    {123, 932, 0x0411, Suffix("JP0")},
    {124, 874, 0x041E, Suffix("TH0")},
    {125, 1255, 0x040D, Suffix("REW")},
    {126, 1256, 0x0401, Suffix("AR0")},
    {133, 862, 0x040D, Suffix("REW")},
    {134, 437, 0x0408, Suffix("GR0")},
    {135, 852, 0x041B, Suffix("SL0")},
    {136, 857, 0x041F, Suffix("TR0")},
    {142, 868, 0x0402, kLanguageDriverSpecialName},
    {150, 10007, 0x0419, Suffix("RU0")},
    {151, 10029, 0x0405, Suffix("CZ0")},
    {152, 10006, 0x0408, Suffix("GR0")},
    {155, 1250, 0x0405, 0},
    {156, 850, 0x0405, 0},
    {200, 1250, 0x0405, Suffix("CZ0")},
    {201, 1251, 0x0419, Suffix("RU0")},
    {202, 1254, 0x041F, Suffix("TR0")},
    {203, 1253, 0x0408, Suffix("GR0")},
};

template <typename T, typename Pick>
constexpr std::array<T, 256> BuildTable(Pick pick) {
  // The braces zero the array, which is what gives unlisted bytes their 0. Since the tables are
  // constexpr, a LangId beyond the array stops the build instead of writing out of bounds.
  std::array<T, 256> table{};
  for (const TLanguageDriverRow& row : kRows) table[static_cast<std::size_t>(row.LangId)] = pick(row);
  return table;
}

}  // namespace language_driver_detail

// Indexed by the language driver byte; bytes not listed have code page 0, locale 0 and suffix 0.
inline constexpr std::array<std::uint16_t, 256> LanguageDriverCodePages =
    language_driver_detail::BuildTable<std::uint16_t>(
        [](const language_driver_detail::TLanguageDriverRow& row) { return row.CodePage; });
inline constexpr std::array<std::uint32_t, 256> LanguageDriverLocales =
    language_driver_detail::BuildTable<std::uint32_t>(
        [](const language_driver_detail::TLanguageDriverRow& row) { return row.Locale; });
// Rows 155 and 156 also hold 0, so a 0 does not prove a byte unlisted.
inline constexpr std::array<std::uint32_t, 256> LanguageDriverSuffixes =
    language_driver_detail::BuildTable<std::uint32_t>(
        [](const language_driver_detail::TLanguageDriverRow& row) { return row.Suffix; });

using TLanguageDriverTable = std::array<std::uint32_t, 256>;

// Byte 0 is in neither group, which lets a search return 0 for no match.
constexpr bool IsDBaseLanguageDriver(int LangId) { return LangId >= 5 && LangId <= 93; }
constexpr bool IsFoxProLanguageDriver(int LangId) {
  return (LangId >= 1 && LangId <= 4) || (LangId >= 94 && LangId <= 255);
}
