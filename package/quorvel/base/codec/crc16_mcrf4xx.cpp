// crc16_mcrf4xx.cpp — CRC-16/MCRF4XX in its reflected form (polynomial 0x8408, shifting right).
#include "codec/crc16_mcrf4xx.hpp"

namespace codec {

std::uint16_t crc16Mcrf4xx(const std::uint8_t* data, std::size_t size, std::uint16_t crc) {
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
  }
  return crc;
}

std::uint64_t reflectBits(unsigned width, std::uint64_t value) {
  std::uint64_t out = 0;
  for (unsigned i = 0; i < width && i < 64; ++i)
    if (value & (std::uint64_t{1} << i)) out |= std::uint64_t{1} << (width - 1 - i);
  return out;
}

}  // namespace codec
