// event_logic_test.cpp — device flags from master events (both code families) and event clock texts.
#include "framework/events/event_logic.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using fw::events::logic::deviceFlagChange;
using fw::events::logic::MasterEventCodes;

constexpr std::optional<bool> kKeep = std::nullopt;

struct FlagCase {
  MasterEventCodes codes;
  long long code;
  bool appeared;
  std::optional<bool> wrong;
  std::optional<bool> lost;
};

class DeviceFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(DeviceFlags, SetsOnlyTheFlagsOfItsCode) {
  const FlagCase& c = GetParam();
  auto change = deviceFlagChange(c.codes, c.code, c.appeared);
  EXPECT_EQ(change.wrongDevice, c.wrong) << std::hex << c.code;
  EXPECT_EQ(change.lostDevice, c.lost) << std::hex << c.code;
}

constexpr auto kStd = MasterEventCodes::Standard;
constexpr auto kRir = MasterEventCodes::Rir;

INSTANTIATE_TEST_SUITE_P(
    Codes, DeviceFlags,
    ::testing::Values(
        // Wrong device appearing: the device is there, so it is not lost.
        FlagCase{kStd, 0x1802, true, true, false}, FlagCase{kStd, 0x1803, true, true, false},
        FlagCase{kStd, 0x6001, true, true, false}, FlagCase{kStd, 0x1802, false, false, kKeep},
        // Lost device: its start keeps the wrong-device flag, its end clears it.
        FlagCase{kStd, 0x1800, true, kKeep, true}, FlagCase{kStd, 0x1800, false, false, false},
        // Neighbours of the ranges change nothing.
        FlagCase{kStd, 0x1801, true, kKeep, kKeep}, FlagCase{kStd, 0x1804, true, kKeep, kKeep},
        FlagCase{kStd, 0x6000, true, kKeep, kKeep}, FlagCase{kStd, 0x10, true, kKeep, kKeep},
        FlagCase{kRir, 0x40, true, true, false}, FlagCase{kRir, 0x48, true, true, false},
        FlagCase{kRir, 0x1A, true, true, false}, FlagCase{kRir, 0x45, false, false, kKeep},
        FlagCase{kRir, 0x10, true, kKeep, true}, FlagCase{kRir, 0x24, false, false, false},
        FlagCase{kRir, 0x24, true, kKeep, true}, FlagCase{kRir, 0x3F, true, kKeep, kKeep},
        FlagCase{kRir, 0x49, true, kKeep, kKeep}, FlagCase{kRir, 0x19, true, kKeep, kKeep},
        FlagCase{kRir, 0x1800, true, kKeep, kKeep}));

}  // namespace
