// ds_image.hpp — the data-storage image that RIR masters (and the ifm driver's data-storage copies) keep
// per port: identity, parameter checksum and the content block, protected by a CRC-16.
//
// Standard layout (CRC and length little-endian, checksum and IDs big-endian):
//   offset  0      2        4         8     10    13        15
//         [CRC ][length ][chksum  ][vid ][did ][00 00 ][content ...]
//   CRC over bytes 2.. with start 0xFFFF; length = image length - 2 (content length + 13).
//
// V3 layout:
//   offset  0      2          5        7         11    13    16         19
//         [CRC ][41 1F 01 ][length ][chksum  ][vid ][did ][00 00 00][content ...]
//   CRC over bytes 5.. with start 0x0000; length = content length only.
//
// The content block (entries of index, sub-index, length, data) is ds_content's; the index is
// little-endian in the standard layout and big-endian in V3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace codec {

enum class DsLayout { Standard, V3 };

// CRC-16, polynomial 0x1021 MSB first, no final XOR: CRC-16/IBM-3740 with start 0xFFFF,
// CRC-16/XMODEM with start 0.
std::uint16_t crc16Ccitt(const std::uint8_t* data, std::size_t size, std::uint16_t crc);

// A field value that does not fit the image; nothing is produced.
struct DsImageRange : std::out_of_range {
  using std::out_of_range::out_of_range;
};

// The image of one data-storage set. The length field counts what is encoded (the content given).
// Throws DsImageRange for a device ID above 24 bits or content too long for the length field.
std::vector<std::uint8_t> encodeDsImage(std::uint32_t chksum, std::uint16_t vid, std::uint32_t did,
                                        const std::uint8_t* content, std::size_t contentSize,
                                        DsLayout layout);

// An image that fails its checks; what() is the driver's message.
struct DsImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DsImage {
  bool empty = true;  // no set: length 0 or vendor ID 0 (nothing else is valid then)
  std::uint16_t vid = 0;
  std::uint32_t did = 0;
  std::uint32_t chksum = 0;
  std::size_t contentOffset = 0;  // the content block runs from here to the end of the image
};

// Checks and splits a whole image (all chunks joined). Throws DsImageError for a length field that
// does not match, a CRC that does not match, or (V3) an unknown header. An image too short for its
// fields reads what is there (missing bytes count as absent, a field with no byte is 0).
DsImage decodeDsImage(const std::uint8_t* image, std::size_t size, DsLayout layout);

}  // namespace codec
