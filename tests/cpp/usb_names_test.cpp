// usb_names_test.cpp — names of USB IO-Link masters from their USB vendor and product IDs.
#include "framework/serial_ble/usb_names.hpp"

#include <gtest/gtest.h>

namespace {

using codec::usbMasterName;

struct Case {
  std::int64_t vid;
  std::int64_t pid;
  const char* name;
  const char* code;  // null: none known, the caller generates it
};

class UsbMasterNames : public ::testing::TestWithParam<Case> {};

TEST_P(UsbMasterNames, NameAndCode) {
  const Case& c = GetParam();
  auto got = usbMasterName(c.vid, c.pid);
  EXPECT_EQ(got.name, c.name) << std::hex << c.vid << ":" << c.pid;
  if (c.code) {
    ASSERT_TRUE(got.code.has_value());
    EXPECT_EQ(*got.code, c.code);
  } else {
    EXPECT_FALSE(got.code.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, UsbMasterNames,
                         ::testing::Values(
                             // the range of the RIR master: lower bound in, upper bound out
                             Case{0x2843, 0x00FF, "Unknown RIR USB master", nullptr},
                             Case{0x2843, 0x0100, "RIR IO-Link USB Master 2.0", nullptr},
                             Case{0x2843, 0x02FF, "RIR IO-Link USB Master 2.0", nullptr},
                             Case{0x2843, 0x0300, "Unknown RIR USB master", nullptr},
                             // the three single products, and a neighbour of them
                             Case{0x2843, 0x0507, "RIR IO-Link USB Master 2.0", nullptr},
                             Case{0x2843, 0x0607, "RIR IO-Link USB Master 2.0", nullptr},
                             Case{0x2843, 0x0707, "RIR IO-Link USB Master 2.0", nullptr},
                             Case{0x2843, 0x0807, "Unknown RIR USB master", nullptr},
                             // the ifm master has a fixed code; its other products do not
                             Case{0x2630, 0x1060, "ifm IO-Link USB Master", "AL1060"},
                             Case{0x2630, 0x1061, "Unknown ifm USB master", nullptr},
                             // the RIR product IDs mean nothing under another vendor
                             Case{0x2630, 0x0100, "Unknown ifm USB master", nullptr},
                             Case{0x0403, 0x6001, "Unknown USB master", nullptr},
                             Case{0x0403, 0x1060, "Unknown USB master", nullptr},
                             Case{-1, -1, "Unknown USB master", nullptr}));

}  // namespace
