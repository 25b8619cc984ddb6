// ds_content.hpp — the IO-Link data-storage content block: decoding into entries and encoding from them.
//
// A content block is a run of entries, no header, no count, no filler:
//
//   offset  size  field
//   0       2     index (byte order given by the protocol that carries the block)
//   2       1     sub-index
//   3       1     length n of the data
//   4       n     data
//
// An index of 0 ends the block; whatever follows it is ignored. Encoding writes no terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ds_content {

enum class Endian { Big, Little };

// One decoded entry; the data is [offset, offset + length) of the decoded block.
struct EntryRef {
  std::uint16_t index;
  std::uint8_t subIndex;
  std::size_t offset;
  std::size_t length;
};

// An entry runs past the end of the block. `available` is the block length minus 3 and `needed`
// the offset where the entry would end, as the driver's message shows them.
struct TooShort : std::runtime_error {
  TooShort(long long available, long long needed, bool headCut = false);
  long long available;
  long long needed;
  bool headCut;  // the entry's 4-byte head, not only its data, runs past the end
};

// The entries of `block` in block order, up to the first index 0. Throws TooShort for an entry whose
// head or data is cut off by the end of the block.
std::vector<EntryRef> decode(const std::uint8_t* block, std::size_t size, Endian endian);

// A value that does not fit its field (index 16 bits, sub-index and data length 8 bits).
struct OutOfRange : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Entry {
  long long index;
  long long subIndex;
  std::vector<std::uint8_t> data;
};

// The block of `entries`, in their order.
std::vector<std::uint8_t> encode(const std::vector<Entry>& entries, Endian endian);

}  // namespace ds_content
