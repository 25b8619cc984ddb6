// event_qualifier_test.cpp — mode and type fields of the IO-Link event qualifier.
#include "framework/common_master/event_qualifier.hpp"

#include <gtest/gtest.h>

namespace {

struct QualifierCase {
  long long qualifier;
  int mode;
  int type;
};

class EventQualifier : public ::testing::TestWithParam<QualifierCase> {};

TEST_P(EventQualifier, ModeAndTypeFields) {
  const QualifierCase& c = GetParam();
  EXPECT_EQ(iolink::eventModeCode(c.qualifier), c.mode);
  EXPECT_EQ(iolink::eventTypeCode(c.qualifier), c.type);
}

INSTANTIATE_TEST_SUITE_P(Octets, EventQualifier,
                         ::testing::Values(QualifierCase{0xC0, 3, 0}, QualifierCase{0x80, 2, 0},
                                           QualifierCase{0x40, 1, 0}, QualifierCase{0x3F, 0, 3},
                                           QualifierCase{0xF4, 3, 3}, QualifierCase{0xC4, 3, 0},
                                           QualifierCase{0x54, 1, 1}, QualifierCase{0xA2, 2, 2},
                                           // source and instance bits change nothing
                                           QualifierCase{0x0F, 0, 0},
                                           // bits above the octet are ignored
                                           QualifierCase{0x1C0, 3, 0}, QualifierCase{0x7F30, 0, 3}));

}  // namespace
