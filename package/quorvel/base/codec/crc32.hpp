// crc32.hpp — the standard CRC-32 (IEEE 802.3, reflected, polynomial 0x04C11DB7, initial and final
// XOR 0xFFFFFFFF; what zlib.crc32 computes): the checksum of data-storage parameter sets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codec {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size);

}  // namespace codec
