// sim_port_rules_test.cpp — the plain decisions of a simulated master's ports.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "simulator/master_core/port_rules.hpp"

namespace {

struct MismatchCase {
  const char* name;
  sim::IdentityCheck check;
  std::optional<int> event;
};

// rirEvents, checked, hadIolink, hasIolink, vendorMatches, deviceMatches
const MismatchCase kMismatch[] = {
    {"rir_vendor", {true, true, false, true, false, true}, 0x43},
    {"rir_device", {true, true, false, true, true, false}, 0x44},
    {"std_vendor", {false, true, false, true, false, true}, 0x1802},
    {"std_device", {false, true, false, true, true, false}, 0x1803},
    {"vendor_wins", {true, true, false, true, false, false}, 0x43},
    {"vendor_wins_std", {false, true, false, true, false, false}, 0x1802},
    {"matching_ids", {true, true, false, true, true, true}, std::nullopt},
    {"no_check", {true, false, false, true, false, false}, std::nullopt},
    {"already_iolink", {true, true, true, true, false, false}, std::nullopt},
    {"no_iolink_after", {false, true, false, false, false, false}, std::nullopt},
    {"leaves_iolink", {false, true, true, false, false, false}, std::nullopt},
};

class IdMismatch : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(IdMismatch, OnlyWhenThePortGainsIolinkWithAWrongIdentity) {
  EXPECT_EQ(sim::idMismatchEvent(GetParam().check), GetParam().event);
}

INSTANTIATE_TEST_SUITE_P(Cases, IdMismatch, ::testing::ValuesIn(kMismatch),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RevisionText, DigitsJoinedWithDots) {
  EXPECT_EQ(sim::revisionText(0x11), "1.1");
  EXPECT_EQ(sim::revisionText(0x10), "1.0");
  EXPECT_EQ(sim::revisionText(0x0), "0.0");
  EXPECT_EQ(sim::revisionText(0x5), "0.5");
  EXPECT_EQ(sim::revisionText(0xAB), "A.B");
  EXPECT_EQ(sim::revisionText(0x123), "1.2.3");
}

TEST(LowestFreePort, SkipsTakenPortsInAnyOrder) {
  EXPECT_EQ(sim::lowestFreePort({}, 4), 0);
  EXPECT_EQ(sim::lowestFreePort({2, 0, 1}, 4), 3);
  EXPECT_EQ(sim::lowestFreePort({0, 2}, 4), 1);
  EXPECT_EQ(sim::lowestFreePort({7, 9}, 4), 0);
}

TEST(LowestFreePort, NoneWhenFullOrWithoutPorts) {
  EXPECT_EQ(sim::lowestFreePort({3, 2, 1, 0}, 4), std::nullopt);
  EXPECT_EQ(sim::lowestFreePort({}, 0), std::nullopt);
  EXPECT_EQ(sim::lowestFreePort({}, -1), std::nullopt);
}

TEST(SerialNumber, EightDigitsAtLeast) {
  EXPECT_EQ(sim::serialNumber(1), "00000001");
  EXPECT_EQ(sim::serialNumber(12345678), "12345678");
  EXPECT_EQ(sim::serialNumber(123456789), "123456789");
  EXPECT_EQ(sim::serialNumber(0), "00000000");
  EXPECT_EQ(sim::serialNumber(LLONG_MAX), "9223372036854775807");
}

TEST(PortOnMaster, HalfOpenRange) {
  EXPECT_TRUE(sim::portOnMaster(0, 4));
  EXPECT_TRUE(sim::portOnMaster(3, 4));
  EXPECT_FALSE(sim::portOnMaster(4, 4));
  EXPECT_FALSE(sim::portOnMaster(-1, 4));
  EXPECT_FALSE(sim::portOnMaster(0, 0));
}

TEST(StreamStartRefusal, SampleTimeFirstThenARunningStream) {
  EXPECT_EQ(sim::streamStartRefusal(0, false), sim::kStreamBadSampleTime);
  EXPECT_EQ(sim::streamStartRefusal(-5, true), sim::kStreamBadSampleTime);
  EXPECT_EQ(sim::streamStartRefusal(std::nan(""), false), sim::kStreamBadSampleTime);
  EXPECT_EQ(sim::streamStartRefusal(100, true), sim::kStreamRunning);
  EXPECT_EQ(sim::streamStartRefusal(0.5, false), sim::kStreamStartOk);
}

}  // namespace
