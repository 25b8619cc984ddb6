// sim_blob_channel_test.cpp — the BLOB transfer state machine of a simulated device.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "simulator/device_core/blob_channel.hpp"

namespace {

using sim::blob::Bytes;
using sim::blob::State;

constexpr int kIsdu = 201;

// A device holding BLOB contents in memory; the check value is the sum of the bytes.
class MemoryDevice : public sim::blob::Device {
 public:
  std::map<int, Bytes> blobs;
  std::set<int> ids{-2, 2, 5, -5};
  bool profile49 = true;
  std::map<int, uint32_t> limits;
  int pauses = 0;

  std::size_t size(int key) override { return blobs[key].size(); }
  Bytes slice(int key, std::size_t from, std::size_t to) override {
    return Bytes(blobs[key].begin() + from, blobs[key].begin() + to);
  }
  void clear(int key) override { blobs[key].clear(); }
  void append(int key, const uint8_t* d, std::size_t n) override {
    blobs[key].insert(blobs[key].end(), d, d + n);
  }
  void replaceTail(int key, const uint8_t* d, std::size_t n) override {
    std::copy(d, d + n, blobs[key].end() - n);
  }
  uint32_t checkValue(int key) override {
    uint32_t sum = 0;
    for (uint8_t b : blobs[key]) sum += b;
    return sum;
  }
  bool listed(int id) override { return ids.count(id) > 0; }
  bool hasBlobProfile49() override { return profile49; }
  std::optional<uint32_t> maxSize(int id) override {
    auto it = limits.find(id);
    return it == limits.end() ? std::nullopt : std::optional<uint32_t>(it->second);
  }
  void pause() override { ++pauses; }
};

Bytes pattern(std::size_t n, uint8_t seed = 0) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

uint16_t writeCode(State& st, MemoryDevice& dev, const Bytes& data) {
  try {
    sim::blob::write(st, dev, data.data(), data.size(), kIsdu);
  } catch (const sim::blob::ChannelError& e) {
    return e.code();
  }
  return 0;
}

uint16_t readCode(State& st, MemoryDevice& dev) {
  try {
    sim::blob::read(st, dev, kIsdu);
  } catch (const sim::blob::ChannelError& e) {
    return e.code();
  }
  return 0;
}

Bytes segment(uint8_t control, const Bytes& payload) {
  Bytes out(payload.size() + 1, control);
  std::copy(payload.begin(), payload.end(), out.begin() + 1);
  return out;
}

Bytes be32(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// Reads a host-read BLOB from start to end; returns the content the segments carried.
Bytes readWholeBlob(State& st, MemoryDevice& dev, int id, std::vector<uint8_t>* controls = nullptr) {
  Bytes start{0xF1, uint8_t((id & 0xFFFF) >> 8), uint8_t(id & 0xFF)};
  sim::blob::write(st, dev, start.data(), start.size(), kIsdu);
  Bytes reply = sim::blob::read(st, dev, kIsdu);
  EXPECT_EQ(reply[0], 0x10);
  Bytes content;
  for (;;) {
    Bytes seg = sim::blob::read(st, dev, kIsdu);
    if (controls) controls->push_back(seg[0]);
    content.insert(content.end(), seg.begin() + 1, seg.end());
    if (seg[0] == 0x30) break;
    EXPECT_EQ(seg.size(), std::size_t(kIsdu));
  }
  return content;
}

TEST(BlobRead, WholeTransferWithStartReplyCheckValueAndEnd) {
  MemoryDevice dev;
  dev.blobs[2] = pattern(450);
  State st;
  Bytes start{0xF1, 0xFF, 0xFE};  // -2
  sim::blob::write(st, dev, start.data(), 3, kIsdu);
  EXPECT_EQ(st.id, -2);
  EXPECT_EQ(st.state, 1);
  Bytes reply = sim::blob::read(st, dev, kIsdu);
  EXPECT_EQ(reply, (Bytes{0x10, 0, 0, 0x01, 0xC2}));
  Bytes s0 = sim::blob::read(st, dev, kIsdu);
  Bytes s1 = sim::blob::read(st, dev, kIsdu);
  Bytes last = sim::blob::read(st, dev, kIsdu);
  EXPECT_EQ(s0[0], 0x20);
  EXPECT_EQ(s1[0], 0x21);
  EXPECT_EQ(last[0], 0x30);
  EXPECT_EQ(last.size(), 51u);
  EXPECT_EQ(st.state, sim::blob::kDone);
  Bytes content(s0.begin() + 1, s0.end());
  content.insert(content.end(), s1.begin() + 1, s1.end());
  content.insert(content.end(), last.begin() + 1, last.end());
  EXPECT_EQ(content, dev.blobs[2]);
  // the check value can be read again and again
  Bytes check = segment(0x40, be32(dev.checkValue(2)));
  EXPECT_EQ(sim::blob::read(st, dev, kIsdu), check);
  EXPECT_EQ(sim::blob::read(st, dev, kIsdu), check);
  EXPECT_EQ(writeCode(st, dev, {0xF2}), 0);
  EXPECT_EQ(st.id, 0);
  EXPECT_EQ(st.state, 0);
  EXPECT_EQ(dev.pauses, 3);
  EXPECT_EQ(dev.blobs[2], pattern(450));  // the end keeps the content
}

struct SizeCase {
  std::size_t size;
  std::vector<uint8_t> controls;
};

class BlobReadSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BlobReadSizes, SegmentsAndLastSegment) {
  MemoryDevice dev;
  dev.blobs[2] = pattern(GetParam().size, 3);
  State st;
  std::vector<uint8_t> controls;
  Bytes content = readWholeBlob(st, dev, -2, &controls);
  EXPECT_EQ(content, dev.blobs[2]);
  EXPECT_EQ(controls, GetParam().controls);
}

std::vector<uint8_t> counters(int full) {
  std::vector<uint8_t> c;
  for (int i = 0; i < full; ++i) c.push_back(uint8_t(0x20 + i % 16));
  c.push_back(0x30);
  return c;
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlobReadSizes,
                         ::testing::Values(SizeCase{0, {0x30}}, SizeCase{200, {0x30}},
                                           SizeCase{201, {0x20, 0x30}},
                                           // 17 full segments: the counter wraps from 2F to 20
                                           SizeCase{17 * 200 + 5, counters(17)}));

TEST(BlobRead, EmptyBlobStartReplyThenLastSegmentAlone) {
  MemoryDevice dev;
  State st;
  sim::blob::write(st, dev, Bytes{0xF1, 0xFF, 0xFE}.data(), 3, kIsdu);
  EXPECT_EQ(sim::blob::read(st, dev, kIsdu), (Bytes{0x10, 0, 0, 0, 0}));
  EXPECT_EQ(sim::blob::read(st, dev, kIsdu), Bytes{0x30});
  EXPECT_EQ(st.state, sim::blob::kDone);
}

TEST(BlobRead, RefusedWithoutBlobAndForAWrittenBlobsSegments) {
  MemoryDevice dev;
  State st;
  EXPECT_EQ(readCode(st, dev), 0x8020);
  sim::blob::write(st, dev, Bytes{0xF1, 0x00, 0x02}.data(), 3, kIsdu);
  sim::blob::read(st, dev, kIsdu);  // start reply
  State before = st;
  EXPECT_EQ(readCode(st, dev), 0x8020);
  EXPECT_EQ(st.state, before.state);
}

TEST(BlobWrite, WholeTransferWithWrappingCountersAndCheckValue) {
  MemoryDevice dev;
  dev.blobs[2] = pattern(10);  // a new transfer of ID 2 starts empty
  State st;
  ASSERT_EQ(writeCode(st, dev, {0xF1, 0x00, 0x02}), 0);
  EXPECT_EQ(dev.blobs[2].size(), 0u);
  Bytes reply = sim::blob::read(st, dev, kIsdu);
  EXPECT_EQ(reply, (Bytes{0x11, 0x00, 0x01, 0x86, 0xA0, kIsdu}));  // 100000
  Bytes expected;
  for (int i = 0; i < 18; ++i) {
    Bytes payload = pattern(200, uint8_t(i));
    ASSERT_EQ(writeCode(st, dev, segment(uint8_t(0x20 + i % 16), payload)), 0) << i;
    expected.insert(expected.end(), payload.begin(), payload.end());
  }
  Bytes rest = pattern(33, 99);
  expected.insert(expected.end(), rest.begin(), rest.end());
  ASSERT_EQ(writeCode(st, dev, segment(0x30, rest)), 0);
  EXPECT_EQ(st.state, sim::blob::kAwaitCheck);
  EXPECT_EQ(readCode(st, dev), 0x8020);           // nothing to read while the check value is due
  EXPECT_EQ(writeCode(st, dev, {0xF2}), 0x8030);  // not finished yet
  uint32_t crc = dev.checkValue(2);
  EXPECT_EQ(writeCode(st, dev, segment(0x40, be32(crc + 1))), 0x8040);
  EXPECT_EQ(st.state, sim::blob::kAwaitCheck);  // the host may send it again
  EXPECT_EQ(writeCode(st, dev, segment(0x40, be32(crc))), 0);
  EXPECT_EQ(st.state, sim::blob::kDone);
  EXPECT_EQ(writeCode(st, dev, {0xF2}), 0);
  EXPECT_EQ(dev.blobs[2], expected);
  EXPECT_EQ(dev.pauses, 18);
}

TEST(BlobWrite, ResentSegmentReplacesTheFirstCopy) {
  MemoryDevice dev;
  State st;
  writeCode(st, dev, {0xF1, 0x00, 0x02});
  sim::blob::read(st, dev, kIsdu);
  ASSERT_EQ(writeCode(st, dev, segment(0x20, pattern(200, 1))), 0);
  ASSERT_EQ(writeCode(st, dev, segment(0x21, pattern(200, 2))), 0);
  ASSERT_EQ(writeCode(st, dev, segment(0x21, pattern(200, 3))), 0);  // sent again
  EXPECT_EQ(st.state, 4);
  EXPECT_EQ(writeCode(st, dev, segment(0x20, pattern(200, 4))), 0x8030);  // two behind
  EXPECT_EQ(writeCode(st, dev, segment(0x25, pattern(200, 4))), 0x8030);  // ahead
  Bytes expected = pattern(200, 1);
  Bytes second = pattern(200, 3);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(dev.blobs[2], expected);
  // a refused data segment has still been waited for
  EXPECT_EQ(dev.pauses, 5);
}

TEST(BlobWrite, ResendAcrossTheCounterWrap) {
  MemoryDevice dev;
  State st;
  writeCode(st, dev, {0xF1, 0x00, 0x02});
  sim::blob::read(st, dev, kIsdu);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(writeCode(st, dev, segment(uint8_t(0x20 + i), pattern(200, 0))), 0);
  EXPECT_EQ(st.state, 2);
  ASSERT_EQ(writeCode(st, dev, segment(0x2F, pattern(200, 7))), 0);
  EXPECT_EQ(dev.blobs[2].size(), 3200u);
  EXPECT_EQ(Bytes(dev.blobs[2].end() - 200, dev.blobs[2].end()), pattern(200, 7));
}

TEST(BlobWrite, CounterFifteenRightAfterTheStartReplyIsNoResend) {
  MemoryDevice dev;
  State st;
  writeCode(st, dev, {0xF1, 0x00, 0x02});
  sim::blob::read(st, dev, kIsdu);
  EXPECT_EQ(writeCode(st, dev, segment(0x2F, pattern(200))), 0x8030);
  EXPECT_TRUE(dev.blobs[2].empty());
}

TEST(BlobWrite, LastSegmentOfOneByteAddsNothing) {
  MemoryDevice dev;
  State st;
  writeCode(st, dev, {0xF1, 0x00, 0x05});
  sim::blob::read(st, dev, kIsdu);
  ASSERT_EQ(writeCode(st, dev, {0x30}), 0);
  EXPECT_TRUE(dev.blobs[5].empty());
  EXPECT_EQ(st.state, sim::blob::kAwaitCheck);
}

// The maximum size is what the start reply tells the host; the host's writes are taken as they come.
TEST(BlobWrite, MaximumSizeIsReportedNotEnforced) {
  MemoryDevice dev;
  dev.limits[2] = 250;
  State st;
  writeCode(st, dev, {0xF1, 0x00, 0x02});
  EXPECT_EQ(sim::blob::read(st, dev, kIsdu), (Bytes{0x11, 0, 0, 0, 250, kIsdu}));
  ASSERT_EQ(writeCode(st, dev, segment(0x20, pattern(200))), 0);
  ASSERT_EQ(writeCode(st, dev, segment(0x21, pattern(200))), 0);
  ASSERT_EQ(writeCode(st, dev, segment(0x30, pattern(51))), 0);
  EXPECT_EQ(dev.blobs[2].size(), 451u);
}

TEST(BlobStart, OfferedIdsAndDefaultMaximumSizes) {
  MemoryDevice dev;
  dev.ids = {-2, 2};
  State st;
  EXPECT_EQ(writeCode(st, dev, {0xF1, 0x00, 0x03}), 0x8030);  // not listed
  EXPECT_EQ(writeCode(st, dev, {0xF1, 0x00, 0x00}), 0x8030);  // not listed either
  EXPECT_EQ(st.state, 0);
  // ID 1 needs profile 49, not the list
  ASSERT_EQ(writeCode(st, dev, {0xF1, 0x00, 0x01}), 0);
  EXPECT_EQ(sim::blob::read(st, dev, kIsdu), (Bytes{0x11, 0x00, 0x3D, 0x09, 0x00, kIsdu}));  // 4000000
  EXPECT_EQ(writeCode(st, dev, {0xF1, 0x00, 0x02}), 0x8022);  // a BLOB is selected
  EXPECT_EQ(writeCode(st, dev, {0xF0}), 0);
  dev.profile49 = false;
  EXPECT_EQ(writeCode(st, dev, {0xF1, 0x00, 0x01}), 0x8030);
}

TEST(BlobStart, IdZeroIsTakenWhenTheDeviceListsIt) {
  MemoryDevice dev;
  dev.ids = {0, 2};
  State st;
  ASSERT_EQ(writeCode(st, dev, {0xF1, 0x00, 0x00}), 0);
  EXPECT_EQ(st.id, 0);
  EXPECT_EQ(st.state, 1);
  // ID 0 reads as no BLOB selected: the channel answers nothing, and a new start is taken
  EXPECT_EQ(readCode(st, dev), 0x8020);
  EXPECT_EQ(writeCode(st, dev, {0xF0}), 0x8030);
  ASSERT_EQ(writeCode(st, dev, {0xF1, 0x00, 0x02}), 0);
  EXPECT_EQ(sim::blob::read(st, dev, kIsdu)[0], 0x11);
}

TEST(BlobAbort, WorksInEveryStateWithABlobAndKeepsTheContent) {
  MemoryDevice dev;
  dev.blobs[2] = pattern(500);
  for (int reads = 0; reads < 5; ++reads) {
    State st;
    writeCode(st, dev, {0xF1, 0xFF, 0xFE});
    for (int i = 0; i < reads; ++i) sim::blob::read(st, dev, kIsdu);
    EXPECT_EQ(writeCode(st, dev, {0xF0}), 0) << reads;
    EXPECT_EQ(st.id, 0);
    EXPECT_EQ(st.state, 0);
  }
  State idle;
  EXPECT_EQ(writeCode(idle, dev, {0xF0}), 0x8030);
  EXPECT_EQ(dev.blobs[2], pattern(500));
}

TEST(BlobWrite, MalformedRequestsGetCodesAndChangeNothing) {
  MemoryDevice dev;
  dev.blobs[2] = pattern(300);
  State st;
  EXPECT_EQ(writeCode(st, dev, {}), 0x8040);
  EXPECT_EQ(writeCode(st, dev, {0xF2}), 0x8030);  // end without a transfer
  EXPECT_EQ(writeCode(st, dev, {0x30, 1}), 0x8040);
  writeCode(st, dev, {0xF1, 0xFF, 0xFE});
  sim::blob::read(st, dev, kIsdu);
  State before = st;
  // data for a BLOB the host reads
  EXPECT_EQ(writeCode(st, dev, segment(0x20, pattern(200))), 0x8040);
  EXPECT_EQ(writeCode(st, dev, segment(0x30, pattern(10))), 0x8040);
  EXPECT_EQ(writeCode(st, dev, {}), 0x8040);
  EXPECT_EQ(writeCode(st, dev, segment(0x20, pattern(150))), 0x8040);  // a segment not of full size
  EXPECT_EQ(writeCode(st, dev, {0xF1, 0x00}), 0x8040);
  EXPECT_EQ(writeCode(st, dev, segment(0x40, be32(0))), 0x8040);  // no check value due
  EXPECT_EQ(st.id, before.id);
  EXPECT_EQ(st.state, before.state);
  EXPECT_EQ(dev.blobs[2], pattern(300));
}

TEST(BlobSizes, ATransferSizeBeyondAnIntIsTakenWhole) {
  MemoryDevice dev;
  dev.blobs[2] = pattern(500);
  State st;
  const long long huge = (1LL << 32) + 11;
  Bytes start{0xF1, 0xFF, 0xFE};
  sim::blob::write(st, dev, start.data(), 3, huge);
  sim::blob::read(st, dev, huge);
  EXPECT_EQ(sim::blob::read(st, dev, huge), segment(0x30, pattern(500)));
  st = State{2, sim::blob::kFirstSegment, 0};
  dev.blobs[2].clear();
  Bytes last = segment(0x30, pattern(5000));
  sim::blob::write(st, dev, last.data(), last.size(), huge);
  EXPECT_EQ(st.state, sim::blob::kAwaitCheck);
  EXPECT_EQ(dev.blobs[2], pattern(5000));
}

TEST(BlobSizes, BelowOneByteASegmentIsSlicedBackAndNoneIsWritten) {
  MemoryDevice dev;
  dev.blobs[2] = pattern(500);
  const Bytes all = pattern(500);
  auto part = [&](std::size_t from, std::size_t to) { return Bytes(all.begin() + from, all.begin() + to); };
  State st{-2, sim::blob::kFirstSegment, 0};
  // Transfer size, reply, pointer after it: a bound below 0 counts from the end, as a slice does.
  const std::vector<std::tuple<long long, Bytes, long long>> steps{
      {0, segment(0x20, part(0, 499)), -1},
      {-5, segment(0x21, {}), -7},
      {4, segment(0x22, part(493, 496)), -4},
      {std::numeric_limits<long long>::min(), segment(0x23, {}), std::numeric_limits<long long>::min()},
  };
  for (const auto& [isdu, reply, pointer] : steps) {
    EXPECT_EQ(sim::blob::read(st, dev, isdu), reply) << "transfer size " << isdu;
    EXPECT_EQ(st.pointer, pointer) << "transfer size " << isdu;
  }
  EXPECT_EQ(st.state, sim::blob::kFirstSegment + 4);
  for (long long isdu : {0LL, -5LL}) {
    State writing{2, sim::blob::kFirstSegment, 0};
    Bytes last{0x30};
    try {
      sim::blob::write(writing, dev, last.data(), 1, isdu);
      ADD_FAILURE() << "a last segment was taken with transfer size " << isdu;
    } catch (const sim::blob::ChannelError& e) {
      EXPECT_EQ(e.code(), 0x8040);
    }
    EXPECT_EQ(writing.state, sim::blob::kFirstSegment);
  }
}

// A device whose content access fails: the channel keeps its state.
class FailingDevice : public MemoryDevice {
 public:
  Bytes slice(int, std::size_t, std::size_t) override { throw std::runtime_error("gone"); }
};

TEST(BlobRead, AFailingDeviceLeavesTheStateAsItWas) {
  FailingDevice dev;
  dev.blobs[2] = pattern(500);
  State st;
  writeCode(st, dev, {0xF1, 0xFF, 0xFE});
  sim::blob::read(st, dev, kIsdu);
  State before = st;
  EXPECT_THROW(sim::blob::read(st, dev, kIsdu), std::runtime_error);
  EXPECT_EQ(st.state, before.state);
  EXPECT_EQ(st.pointer, before.pointer);
}

}  // namespace
