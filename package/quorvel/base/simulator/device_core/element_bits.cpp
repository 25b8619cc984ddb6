// element_bits.cpp — cutting and placing record items and array elements in raw variable values.
#include "simulator/device_core/element_bits.hpp"

#include <string>

namespace sim::bits {

namespace {

bool bitAt(const uint8_t* data, std::size_t n, long long pos) {
  if (pos < 0 || pos >= static_cast<long long>(n) * 8) return false;
  return (data[pos / 8] >> (7 - pos % 8)) & 1;
}

void setBit(Bytes& data, long long pos, bool on) {
  uint8_t mask = static_cast<uint8_t>(0x80 >> (pos % 8));
  if (on)
    data[pos / 8] |= mask;
  else
    data[pos / 8] &= static_cast<uint8_t>(~mask);
}

void checkLength(long long bitLen) {
  if (bitLen < 0) throw LayoutError("negative element bit length " + std::to_string(bitLen));
}

}  // namespace

long long arrayBitOffset(long long count, long long bitLen, long long subIdx) {
  return (count - subIdx) * bitLen;
}

long long bytesFor(long long bits) {
  return (bits + 7) / 8;
}

Bytes cutElement(const uint8_t* value, std::size_t n, long long total, long long bitOffs, long long bitLen) {
  checkLength(bitLen);
  long long width = bytesFor(bitLen) * 8;
  long long start = total - bitOffs - width;
  long long pad = width - bitLen;
  Bytes out(static_cast<std::size_t>(width / 8), 0);
  for (long long i = pad; i < width; ++i) setBit(out, i, bitAt(value, n, start + i));
  return out;
}

void putElement(Bytes& frame, long long total, long long bitOffs, long long bitLen, const uint8_t* src,
                std::size_t n, long long srcEnd) {
  checkLength(bitLen);
  long long end = total - bitOffs;
  long long start = end - bitLen;
  if (start < 0 || end > static_cast<long long>(frame.size()) * 8)
    throw LayoutError("element at bit offset " + std::to_string(bitOffs) + " (" + std::to_string(bitLen) +
                      " bits) lies outside a value of " + std::to_string(frame.size() * 8) + " bits");
  long long srcStart = srcEnd - bitLen;
  for (long long i = 0; i < bitLen; ++i) setBit(frame, start + i, bitAt(src, n, srcStart + i));
}

}  // namespace sim::bits
