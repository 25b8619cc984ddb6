// sim_plug_events_test.cpp — port events of plugging a simulated device in and pulling it out.
#include <gtest/gtest.h>

#include "simulator/device/plug_events.hpp"

namespace {

struct PlugCase {
  bool rir, compared, vendorMatches, deviceMatches;
  int code;
  bool appeared;
};

class SimPlugEvent : public ::testing::TestWithParam<PlugCase> {};

TEST_P(SimPlugEvent, WrongVendorBeforeWrongDeviceElseTheMissingDeviceDisappears) {
  const PlugCase& c = GetParam();
  sim_plug::Event e = sim_plug::plugged(c.rir, c.compared, c.vendorMatches, c.deviceMatches);
  EXPECT_EQ(e.code, c.code);
  EXPECT_EQ(e.appeared, c.appeared);
}

INSTANTIATE_TEST_SUITE_P(Identity, SimPlugEvent,
                         ::testing::Values(PlugCase{true, true, true, true, 0x10, false},
                                           PlugCase{false, true, true, true, 0x1800, false},
                                           PlugCase{true, true, false, false, 0x43, true},
                                           PlugCase{false, true, false, true, 0x1802, true},
                                           PlugCase{true, true, true, false, 0x44, true},
                                           PlugCase{false, true, true, false, 0x1803, true},
                                           PlugCase{true, false, false, false, 0x10, false},
                                           PlugCase{false, false, false, false, 0x1800, false}));

TEST(SimPullEvent, MissingDeviceAppears) {
  EXPECT_EQ(sim_plug::pulled(true).code, 0x10);
  EXPECT_EQ(sim_plug::pulled(false).code, 0x1800);
  EXPECT_TRUE(sim_plug::pulled(true).appeared);
}

}  // namespace
