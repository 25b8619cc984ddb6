// crc16_mcrf4xx.hpp — CRC-16/MCRF4XX: polynomial 0x1021, initial value 0xFFFF, input and result
// reflected, no final XOR (check value over "123456789": 0x6F91). The Turck frame checksum.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codec {

// `crc`: the value so far (the result over the data before this part), so data that arrives in parts
// gives the CRC of the whole. Over a frame followed by its own CRC (low byte first) the result is 0.
std::uint16_t crc16Mcrf4xx(const std::uint8_t* data, std::size_t size, std::uint16_t crc = 0xFFFF);

// `value` with its lowest `width` bits in reverse order; higher bits are dropped.
std::uint64_t reflectBits(unsigned width, std::uint64_t value);

}  // namespace codec
