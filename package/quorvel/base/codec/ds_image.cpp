// ds_image.cpp — encoding, checking and splitting of data-storage images (layouts in ds_image.hpp).
#include "codec/ds_image.hpp"

#include <algorithm>

namespace codec {

namespace {

struct Layout {
  std::size_t headerSize;    // bytes between the CRC and the length field
  std::size_t contentStart;  // offset of the content block
  std::size_t lengthBase;    // image length minus the length field's value
  std::uint16_t crcStart;
  bool v3;
};

constexpr std::uint8_t kV3Header[] = {0x41, 0x1F, 0x01};

Layout layoutOf(DsLayout layout) {
  if (layout == DsLayout::V3) return Layout{3, 19, 19, 0x0000, true};
  return Layout{0, 15, 2, 0xFFFF, false};
}

// The unsigned number in image[offset, offset + width) as int.from_bytes reads a slice: bytes past
// the end are simply not there, and no byte at all gives 0.
std::uint32_t field(const std::uint8_t* image, std::size_t size, std::size_t offset, std::size_t width,
                    bool bigEndian) {
  std::uint32_t value = 0;
  if (offset >= size) return 0;
  std::size_t n = std::min(width, size - offset);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t at = bigEndian ? i : n - 1 - i;
    value = value << 8 | image[offset + at];
  }
  return value;
}

void putBig(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::string hexText(const std::uint8_t* data, std::size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    if (i) out.push_back(' ');
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0xF]);
  }
  return out;
}

}  // namespace

std::uint16_t crc16Ccitt(const std::uint8_t* data, std::size_t size, std::uint16_t crc) {
  for (std::size_t i = 0; i < size; ++i) {
    unsigned t = (crc >> 8) ^ data[i];
    t ^= t >> 4;
    crc = static_cast<std::uint16_t>((crc << 8) ^ (t << 12) ^ (t << 5) ^ t);
  }
  return crc;
}

std::vector<std::uint8_t> encodeDsImage(std::uint32_t chksum, std::uint16_t vid, std::uint32_t did,
                                        const std::uint8_t* content, std::size_t contentSize,
                                        DsLayout layout) {
  const Layout l = layoutOf(layout);
  if (did > 0xFFFFFF) throw DsImageRange("device ID " + std::to_string(did) + " does not fit 24 bits");
  // the length field counts the content (plus the fields after the CRC in the standard layout)
  std::size_t length = contentSize + (l.v3 ? 0 : l.contentStart - l.lengthBase);
  if (length > 0xFFFF) {
    throw DsImageRange("data storage content of " + std::to_string(contentSize) +
                       " bytes does not fit the image's length field");
  }
  std::vector<std::uint8_t> image = {0, 0};
  if (l.v3) image.insert(image.end(), std::begin(kV3Header), std::end(kV3Header));
  image.push_back(static_cast<std::uint8_t>(length & 0xFF));
  image.push_back(static_cast<std::uint8_t>(length >> 8));
  putBig(image, chksum, 4);
  putBig(image, vid, 2);
  putBig(image, did, 3);
  image.resize(l.contentStart, 0);  // reserved bytes
  image.insert(image.end(), content, content + contentSize);
  std::size_t covered = 2 + l.headerSize;
  std::uint16_t crc = crc16Ccitt(image.data() + covered, image.size() - covered, l.crcStart);
  image[0] = static_cast<std::uint8_t>(crc & 0xFF);
  image[1] = static_cast<std::uint8_t>(crc >> 8);
  return image;
}

DsImage decodeDsImage(const std::uint8_t* image, std::size_t size, DsLayout layout) {
  const Layout l = layoutOf(layout);
  const std::size_t at = l.headerSize;  // fields follow the header
  std::uint32_t length = field(image, size, at + 2, 2, false);
  long long sizeCount = static_cast<long long>(size) - static_cast<long long>(l.lengthBase);
  if (sizeCount != static_cast<long long>(length)) {
    throw DsImageError("Wrong data storage size: " + std::to_string(sizeCount) + "/" +
                       std::to_string(length));
  }
  DsImage out;
  out.chksum = field(image, size, at + 4, 4, true);
  out.vid = static_cast<std::uint16_t>(field(image, size, at + 8, 2, true));
  out.did = field(image, size, at + 10, 3, true);
  if (length == 0 || out.vid == 0) return DsImage{};
  std::size_t covered = 2 + at;
  std::uint16_t computed =
      covered < size ? crc16Ccitt(image + covered, size - covered, l.crcStart) : l.crcStart;
  if (field(image, size, 0, 2, false) != computed) {
    throw DsImageError(std::string("Data storage check failed. Please contact developer! V3 = ") +
                       (l.v3 ? "True" : "False") + ", data: " + hexText(image, size));
  }
  if (l.v3 &&
      !(size >= 5 && image[2] == kV3Header[0] && image[3] == kV3Header[1] && image[4] == kV3Header[2])) {
    throw DsImageError("Data storage unknown header. Please contact developer! data: " +
                       hexText(image, size));
  }
  out.empty = false;
  out.contentOffset = std::min(l.contentStart, size);
  return out;
}

}  // namespace codec
