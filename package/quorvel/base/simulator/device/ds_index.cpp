// ds_index.cpp — index lists and parameter checksum of a simulated device's index 3 (see ds_index.hpp).
#include "simulator/device/ds_index.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace sim_ds {

namespace {

void putU16(std::vector<std::uint8_t>& out, long long value, const char* what) {
  if (value < 0 || value > 0xFFFF)
    throw PackError(std::string(what) + " out of range: " + std::to_string(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

std::array<std::uint32_t, 256> crcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

IndexLists::IndexLists(std::vector<long long> listIndexes) : listIndexes_(std::move(listIndexes)) {}

void IndexLists::next() {
  if (++count_ <= kListEntries) return;
  long long nextIndex;
  if (opened_ < listIndexes_.size()) {
    nextIndex = listIndexes_[opened_];
  } else {
    if (listIndexes_.empty()) throw NoListIndex("no index for a further data-storage index list");
    nextIndex = listIndexes_.back() + static_cast<long long>(opened_ + 1 - listIndexes_.size());
  }
  putU16(current_, nextIndex, "index list index");
  ++opened_;
  done_.emplace_back(currentIndex_, std::move(current_));
  current_.clear();
  currentIndex_ = nextIndex;
  count_ -= kListEntries;
}

void IndexLists::add(long long index, long long subIndex) {
  std::vector<std::uint8_t> entry;
  putU16(entry, index, "index");
  if (subIndex < 0 || subIndex > 0xFF) throw PackError("sub-index out of range: " + std::to_string(subIndex));
  entry.push_back(static_cast<std::uint8_t>(subIndex));
  current_.insert(current_.end(), entry.begin(), entry.end());
}

std::vector<std::pair<long long, std::vector<std::uint8_t>>> IndexLists::finish() {
  putU16(current_, 0, "end marker");
  done_.emplace_back(currentIndex_, std::move(current_));
  current_.clear();
  return std::move(done_);
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = crcTable();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> withChecksum(const std::vector<std::uint8_t>& index3, std::uint32_t checksum) {
  std::vector<std::uint8_t> out(index3.begin(), index3.begin() + std::min(index3.size(), kChecksumOffset));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(checksum >> shift));
  if (index3.size() > kChecksumEnd) out.insert(out.end(), index3.begin() + kChecksumEnd, index3.end());
  return out;
}

}  // namespace sim_ds
