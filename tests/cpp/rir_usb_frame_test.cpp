// rir_usb_frame_test.cpp — the USB line's telegram cutting: whole and joined telegrams, the 16-bit
// length, byte-at-a-time arrival, short telegrams cut by their length, broken fronts that flush, kinds,
// and the poll answer's head.
#include "vendors/rir/rir_usb_frame.hpp"

#include <gtest/gtest.h>

#include "hex_bytes.hpp"

#include <string>
#include <vector>

namespace {

using rir::Bytes;
using rir::usb::Deframer;
using rir::usb::Kind;

using qvtest::hex;

std::vector<Bytes> cutAll(Deframer& d) {
  std::vector<Bytes> out;
  while (auto t = d.next()) out.push_back(*t);
  return out;
}

// ---------------------------------------------------------------- one feed

struct CutVector {
  const char* name;
  const char* stream;
  std::vector<const char*> telegrams;
  const char* rest;
  size_t flushes;
};

class CutVectors : public ::testing::TestWithParam<CutVector> {};

TEST_P(CutVectors, OneFeed) {
  const CutVector& v = GetParam();
  Deframer d;
  Bytes in = hex(v.stream);
  d.feed(in.data(), in.size());
  std::vector<Bytes> want;
  for (const char* t : v.telegrams) want.push_back(hex(t));
  EXPECT_EQ(cutAll(d), want);
  EXPECT_EQ(d.pending(), hex(v.rest));
  EXPECT_EQ(d.flushes(), v.flushes);
}

// Only for streams without a flush: what a flush drops depends on what was buffered at that moment.
class WholeVectors : public CutVectors {};

TEST_P(WholeVectors, ByteAtATime) {
  const CutVector& v = GetParam();
  Deframer d;
  std::vector<Bytes> got;
  for (std::uint8_t b : hex(v.stream)) {
    d.feed(&b, 1);
    for (const Bytes& t : cutAll(d)) got.push_back(t);
  }
  std::vector<Bytes> want;
  for (const char* t : v.telegrams) want.push_back(hex(t));
  EXPECT_EQ(got, want);
  EXPECT_EQ(d.pending(), hex(v.rest));
}

std::string vectorName(const ::testing::TestParamInfo<CutVector>& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

const CutVector kWhole[] = {
        CutVector{"whole", "06 00 02 0A 01 55", {"06 00 02 0A 01 55"}, "", 0},
        CutVector{"answer then event", "06 00 02 0A 01 55 07 00 02 04 01 18 01",
                  {"06 00 02 0A 01 55", "07 00 02 04 01 18 01"}, "", 0},
        CutVector{"answer then half an event", "06 00 02 0A 01 55 07 00 02", {"06 00 02 0A 01 55"}, "07 00 02",
                  0},
        CutVector{"header only", "09 00", {}, "09 00", 0},
        // the high length byte counts: 0x0105 bytes are awaited, not 5
        CutVector{"16-bit length", "05 01 02 09 00 AA", {}, "05 01 02 09 00 AA", 0},
        CutVector{"four bytes", "04 00 02 09 06 00 02 0A 01 55", {"04 00 02 09", "06 00 02 0A 01 55"}, "", 0},
        // a length below 4 cuts a short telegram (the link refuses it); what follows is left whole
        CutVector{"short telegram", "03 00 02 06 00 02 0A 01 55", {"03 00 02", "06 00 02 0A 01 55"}, "", 0},
        CutVector{"short telegram waits for its bytes", "03 00", {}, "03 00", 0},
        // a length of 0 or 1 takes one byte, so the line goes on
        CutVector{"zero lengths", "00 00 00 00", {"00", "00", "00"}, "00", 0},
        CutVector{"length one", "01 00", {"01"}, "00", 0},
};

const CutVector kBroken[] = {
        CutVector{"byte 2 not 02 flushes", "DE AD BE EF", {}, "", 1},
        CutVector{"marker checked from four bytes on", "04 00 03 09 06 00 02 0A 01 55", {}, "", 1},
        CutVector{"garbage after a telegram", "05 00 02 0A 01 DE AD BE EF", {"05 00 02 0A 01"}, "", 1},
};

INSTANTIATE_TEST_SUITE_P(Whole, CutVectors, ::testing::ValuesIn(kWhole), vectorName);
INSTANTIATE_TEST_SUITE_P(Broken, CutVectors, ::testing::ValuesIn(kBroken), vectorName);
INSTANTIATE_TEST_SUITE_P(Whole, WholeVectors, ::testing::ValuesIn(kWhole), vectorName);

// ---------------------------------------------------------------- round trip

TEST(RirUsbFrame, RoundTripOfBuiltTelegrams) {
  Bytes data(300, 0x5A);
  std::vector<Bytes> sent = {rir::request(0x67, 0), rir::frame(0x09, 2, data.data(), data.size()),
                             rir::setCommand(3, 6)};
  Deframer d;
  for (const Bytes& t : sent) d.feed(t.data(), t.size());
  EXPECT_EQ(cutAll(d), sent);
  EXPECT_TRUE(d.pending().empty());
}

TEST(RirUsbFrame, MissingCountsFromTheLengthField) {
  Deframer d;
  EXPECT_EQ(d.missing(), 0u);  // nothing known: read what waits
  Bytes head = hex("2C 01 02");
  d.feed(head.data(), 1);
  EXPECT_EQ(d.missing(), 0u);
  d.feed(head.data() + 1, 1);
  EXPECT_EQ(d.expected(), 300u);
  EXPECT_EQ(d.missing(), 1u);  // the marker first, before 298 bytes are asked for
  d.feed(head.data() + 2, 1);
  EXPECT_EQ(d.missing(), 297u);
}

TEST(RirUsbFrame, MissingOfAShortTelegram) {
  Deframer d;
  Bytes three = hex("03 00");
  d.feed(three.data(), three.size());
  EXPECT_EQ(d.missing(), 1u);  // its third byte, then it is cut
  Deframer e;
  Bytes zero = hex("00 00");
  e.feed(zero.data(), zero.size());
  EXPECT_EQ(e.missing(), 0u);  // cut at once
}

TEST(RirUsbFrame, PendingBytesCarryOverToANewDeframer) {
  Deframer first;
  Bytes in = hex("05 00 02 0A 01 07 00 02 04");
  first.feed(in.data(), in.size());
  ASSERT_TRUE(first.next());
  Deframer second(first.pending());
  Bytes rest = hex("01 18 01");
  second.feed(rest.data(), rest.size());
  auto t = second.next();
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, hex("07 00 02 04 01 18 01"));
}

TEST(RirUsbFrame, FlushKeepsTheDroppedBytes) {
  Deframer d;
  Bytes in = hex("05 00 03 01 05 00");
  d.feed(in.data(), in.size());
  EXPECT_FALSE(d.next());
  EXPECT_EQ(d.flushed(), in);
  EXPECT_TRUE(d.pending().empty());
}

// ---------------------------------------------------------------- kinds and the poll answer

TEST(RirUsbFrame, Kinds) {
  EXPECT_EQ(rir::usb::kindOf(hex("07 00 02 04 01 18 01").data(), 7), Kind::Event);
  EXPECT_EQ(rir::usb::kindOf(hex("07 00 02 20 01 02 AA").data(), 7), Kind::StreamSample);
  EXPECT_EQ(rir::usb::kindOf(hex("06 00 02 0A 01 55").data(), 6), Kind::Answer);
  EXPECT_EQ(rir::usb::infoRequest(), hex("05 00 02 67 00"));
}

TEST(RirUsbFrame, InfoAnswerIsToldByItsHead) {
  Bytes info = hex("14 00 02 67 00 33 2E 32 00 00 00 03 78 05 01 00 01 00 00 00");
  ASSERT_EQ(info.size(), 20u);
  EXPECT_TRUE(rir::usb::startsWithInfoAnswer(info.data(), info.size()));
  EXPECT_TRUE(rir::usb::startsWithInfoAnswer(info.data(), 4));  // its head is enough
  EXPECT_FALSE(rir::usb::startsWithInfoAnswer(info.data(), 3));
  Bytes other = hex("14 00 02 66 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
  EXPECT_FALSE(rir::usb::startsWithInfoAnswer(other.data(), other.size()));
}

}  // namespace
