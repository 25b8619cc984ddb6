// ds_index.hpp — the data-storage index 3 of a simulated device: its index lists and its parameter
// checksum.
//
// Index 3 as the device stores it:
//
//   offset  size  field
//   0       1     DS Command
//   1       1     State Property
//   2       4     Data Storage Size
//   6       4     Parameter Checksum (CRC-32, big-endian)
//   10      rest  Index List
//
// An index list is one 3-byte entry per stored parameter, at most 70 entries, then a 2-byte marker:
//
//   [index hi][index lo][sub-index] ... [marker hi][marker lo]
//
// The marker 0x0000 ends the whole list; any other marker is the index that holds the next list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace sim_ds {

constexpr std::size_t kListEntries = 70;
constexpr long long kFirstListIndex = 3;
constexpr std::size_t kChecksumOffset = 6;
constexpr std::size_t kChecksumEnd = 10;

// A value that does not fit its field (index 16 bits, sub-index 8 bits).
class PackError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// A continuation list is needed but no continuation index is given at all.
class NoListIndex : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// Builds the index lists one entry at a time. For each parameter call next() and then add(); the
// lists are ready after finish(). Continuation lists take the indexes of `listIndexes` in turn and,
// once those are used up, the numbers after the last one.
class IndexLists {
 public:
  explicit IndexLists(std::vector<long long> listIndexes);

  // Counts one more entry; opens the next list when the current one is full. Throws NoListIndex
  // (no continuation index given) or PackError (the continuation index does not fit 16 bits).
  void next();
  // Appends the entry of the counted parameter. Throws PackError.
  void add(long long index, long long subIndex);
  // Ends the last list with 0x0000. The lists in the order they were opened, index 3 first.
  std::vector<std::pair<long long, std::vector<std::uint8_t>>> finish();

 private:
  std::vector<long long> listIndexes_;
  std::vector<std::pair<long long, std::vector<std::uint8_t>>> done_;
  std::vector<std::uint8_t> current_;
  long long currentIndex_ = kFirstListIndex;
  std::size_t count_ = 0;
  std::size_t opened_ = 0;
};

// `index3` with the checksum in octets 6 to 9: the first six octets, the four checksum octets, then
// the octets from 10 on. A value shorter than 10 octets keeps what it has of the first six and
// gains the four checksum octets.
std::vector<std::uint8_t> withChecksum(const std::vector<std::uint8_t>& index3, std::uint32_t checksum);

}  // namespace sim_ds
