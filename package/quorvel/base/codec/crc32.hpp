// crc32.hpp — the standard CRC-32 (IEEE 802.3, reflected, polynomial 0x04C11DB7, initial and final
// XOR 0xFFFFFFFF; what zlib.crc32 computes): the checksum of data-storage parameter sets.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codec {

// `previous`: the checksum of the data before this part (0 to start), as zlib.crc32 takes it, so data
// that arrives in parts gives the checksum of the whole.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t previous = 0);

}  // namespace codec
