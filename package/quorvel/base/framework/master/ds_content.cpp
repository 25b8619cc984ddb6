// ds_content.cpp — decoding and encoding of the data-storage content block.
#include "framework/master/ds_content.hpp"

namespace ds_content {

namespace {

constexpr std::size_t kHead = 4;

std::uint16_t readIndex(const std::uint8_t* p, std::size_t avail, Endian endian) {
  if (avail < 2) return p[0];  // a lone last byte is read as a one-byte number
  return endian == Endian::Big ? static_cast<std::uint16_t>(p[0] << 8 | p[1])
                               : static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}

void checkRange(const char* what, long long value, long long max) {
  if (value < 0 || value > max) {
    throw OutOfRange(std::string(what) + " format requires 0 <= number <= " + std::to_string(max));
  }
}

}  // namespace

TooShort::TooShort(long long avail, long long need, bool cut)
    : std::runtime_error("Data storage too short: " + std::to_string(avail) + "/" + std::to_string(need) +
                         " Bytes"),
      available(avail),
      needed(need),
      headCut(cut) {}

std::vector<EntryRef> decode(const std::uint8_t* block, std::size_t size, Endian endian) {
  std::vector<EntryRef> entries;
  const long long available = static_cast<long long>(size) - 3;
  std::size_t i = 0;
  while (i < size) {
    std::uint16_t index = readIndex(block + i, size - i, endian);
    if (index == 0) break;
    if (size - i < kHead) throw TooShort(available, static_cast<long long>(i + kHead), true);
    std::size_t length = block[i + 3];
    std::size_t next = i + kHead + length;
    if (next > size) throw TooShort(available, static_cast<long long>(next));
    entries.push_back(EntryRef{index, block[i + 2], i + kHead, length});
    i = next;
  }
  return entries;
}

std::vector<std::uint8_t> encode(const std::vector<Entry>& entries, Endian endian) {
  std::vector<std::uint8_t> out;
  for (const Entry& e : entries) {
    checkRange("'H'", e.index, 0xFFFF);
    checkRange("ubyte", e.subIndex, 0xFF);
    checkRange("ubyte", static_cast<long long>(e.data.size()), 0xFF);
    auto index = static_cast<std::uint16_t>(e.index);
    std::uint8_t hi = static_cast<std::uint8_t>(index >> 8), lo = static_cast<std::uint8_t>(index & 0xFF);
    out.push_back(endian == Endian::Big ? hi : lo);
    out.push_back(endian == Endian::Big ? lo : hi);
    out.push_back(static_cast<std::uint8_t>(e.subIndex));
    out.push_back(static_cast<std::uint8_t>(e.data.size()));
    out.insert(out.end(), e.data.begin(), e.data.end());
  }
  return out;
}

}  // namespace ds_content
