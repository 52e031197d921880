#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of zlib and PNG (reflected polynomial 0xEDB88320), continued from Crc (0 to start):
// the journal's checksum over every byte it keeps, so computed eight bytes a step.
std::uint32_t Crc32(std::uint32_t Crc, const std::uint8_t* Bytes, std::size_t Size);
