// rir_event_test.cpp — RIR event data and event telegram decoding, including data too short to hold an
// event and data that arrives a byte at a time.
#include "codec/rir_event.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using codec::decodeRirRawEvent;
using codec::kRirRawEventSize;
using Bytes = std::vector<std::uint8_t>;

struct Layout {
  const char* name;
  Bytes data;
  std::uint8_t instance;
  std::uint8_t modeBits;
  std::uint8_t typeBits;
  bool sourceIsMaster;
  std::uint16_t code;
};

class RirRawEventLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(RirRawEventLayout, DecodesEveryField) {
  const Layout& c = GetParam();
  auto out = decodeRirRawEvent(c.data.data(), c.data.size());
  ASSERT_EQ(out.used, kRirRawEventSize);
  EXPECT_EQ(out.event.instance, c.instance);
  EXPECT_EQ(out.event.modeBits, c.modeBits);
  EXPECT_EQ(out.event.typeBits, c.typeBits);
  EXPECT_EQ(out.event.sourceIsMaster, c.sourceIsMaster);
  EXPECT_EQ(out.event.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RirRawEventLayout,
    ::testing::Values(
        Layout{
            "DeviceErrorAppeared", {0x01, 0xC0, 0x30, 0x00, 0x00, 0x34, 0x12}, 1, 0xC0, 0x30, false, 0x1234},
        Layout{"MasterNotificationDisappeared",
               {0x00, 0x80, 0x10, 0x00, 0x01, 0x10, 0x00},
               0,
               0x80,
               0x10,
               true,
               0x10},
        Layout{"SingleShotWarning", {0x07, 0x40, 0x20, 0x00, 0x00, 0x00, 0x18}, 7, 0x40, 0x20, false, 0x1800},
        // Only bits 7-6 of the mode byte and bits 5-4 of the type byte count.
        Layout{"ModeAndTypeBitsOutsideTheirFields",
               {0x00, 0x3F, 0xCF, 0x00, 0x00, 0x01, 0x00},
               0,
               0x00,
               0x00,
               false,
               1},
        Layout{"AnySourceAboveZeroIsTheMaster",
               {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF},
               0,
               0,
               0,
               true,
               0xFFFF},
        // Byte 3 is not used and bytes after the code are ignored.
        Layout{"UnusedByteAndTrailingBytes",
               {0x02, 0xC0, 0x30, 0xAB, 0x00, 0x24, 0x00, 0x99, 0x98},
               2,
               0xC0,
               0x30,
               false,
               0x24}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// Event data arriving a byte at a time: nothing is decoded before the seventh byte, then the same event.
TEST_P(RirRawEventLayout, ByteAtATimeDecodesOnlyOnceComplete) {
  const Layout& c = GetParam();
  for (std::size_t n = 0; n < kRirRawEventSize; ++n)
    EXPECT_EQ(decodeRirRawEvent(c.data.data(), n).used, 0u) << n;
  auto out = decodeRirRawEvent(c.data.data(), kRirRawEventSize);
  ASSERT_EQ(out.used, kRirRawEventSize);
  EXPECT_EQ(out.event.instance, c.instance);
  EXPECT_EQ(out.event.code, c.code);
  EXPECT_EQ(out.event.sourceIsMaster, c.sourceIsMaster);
}

class RirRawEventTooShort : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RirRawEventTooShort, IsRejected) {
  Bytes full{0x01, 0xC0, 0x30, 0x00, 0x01, 0x34, 0x12};
  auto out = decodeRirRawEvent(full.data(), GetParam());
  EXPECT_EQ(out.used, 0u);
}

// Five and six bytes hold no complete code: rejected rather than decoded with a made-up code.
INSTANTIATE_TEST_SUITE_P(Lengths, RirRawEventTooShort, ::testing::Values(0u, 1u, 4u, 5u, 6u));

}  // namespace
