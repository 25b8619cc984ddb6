// sim_page1_fill_test.cpp — the page-1 octets a simulated device fills in, and that the framework's
// page-1 decoder reads them back as the values they were made from.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "framework/device/iolink_codings.hpp"
#include "simulator/device/page1_fill.hpp"

namespace {

struct CycleCase {
  double ms;
  long long octet;
};

class SimCycleTimeCode : public ::testing::TestWithParam<CycleCase> {};

TEST_P(SimCycleTimeCode, FinestBaseWithHalfToEven) {
  EXPECT_EQ(sim_page1::cycleTimeCode(GetParam().ms), GetParam().octet);
}

// 0.25 ms lies half-way and goes to the even multiplier; 0.35 ms and 7.0 ms give quotients just below
// 3.5 and 1.5 in double arithmetic; 200 ms needs a multiplier above 63, which is stored as it comes.
INSTANTIATE_TEST_SUITE_P(Times, SimCycleTimeCode,
                         ::testing::Values(CycleCase{2.3, 23}, CycleCase{2.4, 24}, CycleCase{0.25, 2},
                                           CycleCase{0.35, 3}, CycleCase{6.3, 63}, CycleCase{6.4, 0x40},
                                           CycleCase{10.0, 0x49}, CycleCase{7.0, 0x41}, CycleCase{32.0, 0x80},
                                           CycleCase{40.0, 0x85}, CycleCase{132.8, 0xBF},
                                           CycleCase{200.0, (2 << 6) + 105}));

TEST(SimCycleTimeCode, EveryValidOctetSurvivesDecodeThenEncode) {
  for (long long octet = 1; octet <= 0xBF; ++octet) {
    iolink::CycleTime ct = iolink::decodeCycleTime(octet);
    ASSERT_EQ(ct.kind, iolink::CycleTime::Kind::Time) << octet;
    EXPECT_EQ(sim_page1::cycleTimeCode(ct.ms), octet) << ct.text;
  }
}

TEST(SimCycleTimeCode, NonFiniteTimesHaveNoOctet) {
  EXPECT_THROW(sim_page1::cycleTimeCode(std::numeric_limits<double>::infinity()), sim_page1::NoCycleTime);
  EXPECT_THROW(sim_page1::cycleTimeCode(std::nan("")), sim_page1::NoCycleTime);
  EXPECT_THROW(sim_page1::cycleTimeCode(1e300), sim_page1::NoCycleTime);
}

TEST(SimRevisionId, DecimalDigitsReadAsHex) {
  EXPECT_EQ(sim_page1::revisionId(11), 0x11);
  EXPECT_EQ(sim_page1::revisionId(10), 0x10);
  EXPECT_EQ(sim_page1::revisionId(0), 0);
  EXPECT_EQ(sim_page1::revisionId(123), 0x123);
  EXPECT_EQ(sim_page1::revisionId(-11), -0x11);
  EXPECT_EQ(iolink::revisionText(sim_page1::revisionId(11)), "1.1");
  EXPECT_THROW(sim_page1::revisionId(1000000000000000LL), std::out_of_range);
  EXPECT_THROW(sim_page1::revisionId(std::numeric_limits<long long>::min()), std::out_of_range);
}

// A whole page as a simulated device makes it, read by the framework's decoder.
TEST(SimPage1, FilledPageDecodesToItsInputs) {
  std::vector<std::uint8_t> page(16, 0);
  long long ct = sim_page1::cycleTimeCode(2.3);
  page[1] = page[2] = static_cast<std::uint8_t>(ct);
  page[3] = 27;
  page[4] = static_cast<std::uint8_t>(sim_page1::revisionId(11));
  page[5] = static_cast<std::uint8_t>(iolink::encodePdLength(32, true));
  page[6] = static_cast<std::uint8_t>(iolink::encodePdLength(9, false));
  long long vendorId = 0xFDE8, deviceId = 0x00D301;
  page[7] = static_cast<std::uint8_t>(vendorId >> 8);
  page[8] = static_cast<std::uint8_t>(vendorId & 255);
  page[9] = static_cast<std::uint8_t>(deviceId >> 16);
  page[10] = static_cast<std::uint8_t>((deviceId >> 8) & 255);
  page[11] = static_cast<std::uint8_t>(deviceId & 255);

  iolink::Page1 p = iolink::decodePage1(page);
  EXPECT_DOUBLE_EQ(p.minCycleTime.ms, 2.3);
  EXPECT_DOUBLE_EQ(p.masterCycleTime.ms, 2.3);
  EXPECT_EQ(p.revision, "1.1");
  EXPECT_EQ(p.pdIn.bitLength, 32);
  EXPECT_TRUE(p.pdIn.sioSupported);
  EXPECT_EQ(p.pdOut.bitLength, 9);
  EXPECT_EQ(p.vendorId, vendorId);
  EXPECT_EQ(p.deviceId, deviceId);
}

}  // namespace
