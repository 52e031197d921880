#include "engine/table/crc32.h"

#include <array>

#include "engine/table/byte_order.h"

namespace {

// Table k holds the CRC of a byte followed by k zero bytes: eight bytes are folded in with eight
// look-ups instead of eight rounds of one.
using TCrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

TCrcTables MakeTables() {
  TCrcTables tables{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (std::size_t t = 1; t < tables.size(); ++t)
    for (std::uint32_t i = 0; i < 256; ++i) tables[t][i] = (tables[t - 1][i] >> 8) ^ tables[0][tables[t - 1][i] & 0xFF];
  return tables;
}

}  // namespace

std::uint32_t Crc32(std::uint32_t Crc, const std::uint8_t* Bytes, std::size_t Size) {
  static const TCrcTables t = MakeTables();
  Crc = ~Crc;
  for (; Size >= 8; Bytes += 8, Size -= 8) {
    const std::uint32_t low = ReadLE32(Bytes) ^ Crc;
    const std::uint32_t high = ReadLE32(Bytes + 4);
    Crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; Size > 0; ++Bytes, --Size) Crc = t[0][(Crc ^ *Bytes) & 0xFF] ^ (Crc >> 8);
  return ~Crc;
}
