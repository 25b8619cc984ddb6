// element_bits.hpp — record items and array elements inside the raw value of an IO-Link variable.
//
// A value is one bit string, bit 0 being the most significant bit of its first byte. An element of
// `bitLen` bits at bit offset `bitOffs` in a variable of `total` bits (offsets count from the least
// significant end) occupies the positions [total - bitOffs - bitLen, total - bitOffs):
//
//     position  0 ............................................... total-1
//               | other items | element (bitLen bits) | bitOffs bits |
//
// Array element n of `count` elements lies at bit offset (count - n) * bitLen: element 1 leftmost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace sim::bits {

using Bytes = std::vector<uint8_t>;

// An element layout that does not fit its variable (offsets out of range, negative lengths).
class LayoutError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Bit offset of array element `subIdx` (from 1); negative when subIdx is above `count`.
long long arrayBitOffset(long long count, long long bitLen, long long subIdx);

// Whole bytes that hold `bits` bits.
long long bytesFor(long long bits);

// The element, right-aligned in bytesFor(bitLen) bytes with zero bits above it. Bits of the
// variable that `value` does not reach (a value shorter than the variable) read as zero.
Bytes cutElement(const uint8_t* value, std::size_t n, long long total, long long bitOffs, long long bitLen);

// Replaces the element's bits in `frame` (the whole variable) by the bitLen bits that end at bit
// position `srcEnd` of `src` (bits `src` does not reach read as zero). `frame` must reach the
// element; LayoutError otherwise.
void putElement(Bytes& frame, long long total, long long bitOffs, long long bitLen, const uint8_t* src,
                std::size_t n, long long srcEnd);

}  // namespace sim::bits
