// sim_ds_index_test.cpp — index lists of a simulated device's index 3 (70 entries per list, then a
// continuation marker) and its CRC-32 parameter checksum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/device/ds_index.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Lists = std::vector<std::pair<long long, Bytes>>;

// Entries (index 100 + k, sub-index k % 3) for k = 0 .. n-1.
Lists build(int n, std::vector<long long> listIndexes) {
  sim_ds::IndexLists lists(std::move(listIndexes));
  for (int k = 0; k < n; ++k) {
    lists.next();
    lists.add(100 + k, k % 3);
  }
  return lists.finish();
}

Bytes entry(int k) {
  return {static_cast<std::uint8_t>((100 + k) >> 8), static_cast<std::uint8_t>(100 + k),
          static_cast<std::uint8_t>(k % 3)};
}

Bytes entries(int from, int to, Bytes marker) {
  Bytes out;
  for (int k = from; k < to; ++k) {
    Bytes e = entry(k);
    out.insert(out.end(), e.begin(), e.end());
  }
  out.insert(out.end(), marker.begin(), marker.end());
  return out;
}

TEST(SimIndexLists, NoEntriesGiveTheEndMarkerAlone) {
  EXPECT_EQ(build(0, {}), (Lists{{3, {0, 0}}}));
}

TEST(SimIndexLists, SeventyEntriesFitIndexThree) {
  EXPECT_EQ(build(70, {}), (Lists{{3, entries(0, 70, {0, 0})}}));
}

TEST(SimIndexLists, TheSeventyFirstOpensTheFirstContinuation) {
  EXPECT_EQ(build(71, {80}), (Lists{{3, entries(0, 70, {0, 80})}, {80, entries(70, 71, {0, 0})}}));
}

// Continuation lists take the given indexes in turn, then the numbers after the last one.
TEST(SimIndexLists, ListsBeyondTheGivenIndexesCountOnFromTheLast) {
  Lists lists = build(141, {80});
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0], (std::pair<long long, Bytes>{3, entries(0, 70, {0, 80})}));
  EXPECT_EQ(lists[1], (std::pair<long long, Bytes>{80, entries(70, 140, {0, 81})}));
  EXPECT_EQ(lists[2], (std::pair<long long, Bytes>{81, entries(140, 141, {0, 0})}));
  Lists given = build(141, {0x3F00, 0x3F10});
  EXPECT_EQ(given[1].first, 0x3F00);
  EXPECT_EQ(given[2].first, 0x3F10);
}

TEST(SimIndexLists, ContinuationWithoutAnyListIndexIsRefused) {
  sim_ds::IndexLists lists({});
  for (int k = 0; k < 70; ++k) {
    lists.next();
    lists.add(1, 0);
  }
  EXPECT_THROW(lists.next(), sim_ds::NoListIndex);
}

TEST(SimIndexLists, ValuesOutsideTheirFieldsAreRefused) {
  sim_ds::IndexLists lists({0x10000});
  lists.next();
  EXPECT_THROW(lists.add(0x10000, 0), sim_ds::PackError);
  EXPECT_THROW(lists.add(-1, 0), sim_ds::PackError);
  EXPECT_THROW(lists.add(1, 256), sim_ds::PackError);
  EXPECT_NO_THROW(lists.add(0xFFFF, 255));
  for (int k = 1; k < 70; ++k) {
    lists.next();
    lists.add(1, 0);
  }
  EXPECT_THROW(lists.next(), sim_ds::PackError);
}

TEST(SimChecksum, ReplacesOctetsSixToNineOnly) {
  Bytes index3 = {1, 2, 0, 0, 0, 9, 0xAA, 0xBB, 0xCC, 0xDD, 0, 64, 0, 0, 0};
  EXPECT_EQ(sim_ds::withChecksum(index3, 0x352441C2u),
            (Bytes{1, 2, 0, 0, 0, 9, 0x35, 0x24, 0x41, 0xC2, 0, 64, 0, 0, 0}));
  EXPECT_EQ(sim_ds::withChecksum(Bytes(10, 7), 1), (Bytes{7, 7, 7, 7, 7, 7, 0, 0, 0, 1}));
  EXPECT_EQ(sim_ds::withChecksum(Bytes{5, 6}, 0x01020304u), (Bytes{5, 6, 1, 2, 3, 4}));
}

}  // namespace
