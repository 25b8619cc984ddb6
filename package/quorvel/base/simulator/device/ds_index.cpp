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


std::vector<std::uint8_t> withChecksum(const std::vector<std::uint8_t>& index3, std::uint32_t checksum) {
  std::vector<std::uint8_t> out(index3.begin(), index3.begin() + std::min(index3.size(), kChecksumOffset));
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(checksum >> shift));
  if (index3.size() > kChecksumEnd) out.insert(out.end(), index3.begin() + kChecksumEnd, index3.end());
  return out;
}

}  // namespace sim_ds
