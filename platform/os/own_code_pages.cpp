#include "platform/os/own_code_pages.h"

#include <utility>

namespace os {

namespace {

struct TLetter {
  std::uint8_t Byte;
  char16_t Character;
};

// Mazovia keeps code page 437 and puts the Polish letters where 437 has other Latin letters and
// currency signs.
constexpr TLetter kMazovia[] = {
    {0x86, u'ą'}, {0x8D, u'ć'}, {0x8F, u'Ą'}, {0x90, u'Ę'}, {0x91, u'ę'}, {0x92, u'ł'},
    {0x95, u'Ć'}, {0x98, u'Ś'}, {0x9C, u'Ł'}, {0x9E, u'ś'}, {0xA0, u'Ź'}, {0xA1, u'Ż'},
    {0xA3, u'Ó'}, {0xA4, u'ń'}, {0xA5, u'Ń'}, {0xA6, u'ź'}, {0xA7, u'ż'},
};

// Kamenický keeps 437's box drawing and symbols from 0xB0 on and fills 0x80-0xAF with the Czech
// and Slovak letters.
constexpr TLetter kKamenicky[] = {
    {0x80, u'Č'}, {0x81, u'ü'}, {0x82, u'é'}, {0x83, u'ď'}, {0x84, u'ä'}, {0x85, u'Ď'}, {0x86, u'Ť'}, {0x87, u'č'},
    {0x88, u'ě'}, {0x89, u'Ě'}, {0x8A, u'Ĺ'}, {0x8B, u'Í'}, {0x8C, u'ľ'}, {0x8D, u'ĺ'}, {0x8E, u'Ä'}, {0x8F, u'Á'},
    {0x90, u'É'}, {0x91, u'ž'}, {0x92, u'Ž'}, {0x93, u'ô'}, {0x94, u'ö'}, {0x95, u'Ó'}, {0x96, u'ů'}, {0x97, u'Ú'},
    {0x98, u'ý'}, {0x99, u'Ö'}, {0x9A, u'Ü'}, {0x9B, u'Š'}, {0x9C, u'Ľ'}, {0x9D, u'Ý'}, {0x9E, u'Ř'}, {0x9F, u'ť'},
    {0xA0, u'á'}, {0xA1, u'í'}, {0xA2, u'ó'}, {0xA3, u'ú'}, {0xA4, u'ň'}, {0xA5, u'Ň'}, {0xA6, u'Ů'}, {0xA7, u'Ô'},
    {0xA8, u'š'}, {0xA9, u'ř'}, {0xAA, u'ŕ'}, {0xAB, u'Ŕ'}, {0xAC, u'¼'}, {0xAD, u'§'}, {0xAE, u'«'}, {0xAF, u'»'},
};

template <std::size_t N>
TCodePageTable WithLetters(TCodePageTable Table, const TLetter (&Letters)[N]) {
  for (const TLetter& letter : Letters) Table[letter.Byte] = letter.Character;
  return Table;
}

}  // namespace

std::optional<TCodePageTable> OwnCodePageTable(std::uint32_t codePage, const TCodePageTable& Base437) {
  switch (codePage) {
    case 620: return WithLetters(Base437, kMazovia);
    case 867: case 895: return WithLetters(Base437, kKamenicky);
    default: return std::nullopt;
  }
}

}  // namespace os
