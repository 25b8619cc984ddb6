// balluff_tables_test.cpp — the Balluff LED colours, their meanings per group (shared supply table,
// colours without meaning), module LED keys, port LED keys and the log names at their edges.
#include "vendors/rir/balluff_tables.hpp"

#include <gtest/gtest.h>

namespace {

TEST(BalluffTables, LedColours) {
  const std::pair<const char*, const char*> vectors[] = {{"bkst", "off"},          {"gnst", "green"},
                                                         {"rdst", "red"},          {"yest", "yellow"},
                                                         {"rdfl", "red flashing"}, {"gnfl", "green flashing"}};
  for (const auto& v : vectors) EXPECT_EQ(balluff::ledColour(v.first), v.second) << v.first;
  for (const char* unknown : {"", "GNST", "xxst", "gnst "}) EXPECT_FALSE(balluff::ledColour(unknown)) << unknown;
}

TEST(BalluffTables, Meanings) {
  struct V {
    const char* group;
    const char* colour;
    const char* meaning;  // nullptr: none
  };
  const V vectors[] = {
      {"cq", "red flashing", "wrong device or data management failed"},
      {"dio", "red flashing", "short circuit"},
      {"cq", "green", "IO-Link"},
      {"dio", "green", nullptr},
      {"UA2", "red flashing", "Low"},
      {"UA", "red", "Error"},
      {"US2", "green", "OK"},
      {"US", "off", nullptr},
      {"SF", "off", "No Error"},
      {"SF", "yellow", nullptr},
      {"BF", "red", "No link or slow speed"},
      {"MODST", "off", nullptr},
  };
  for (const V& v : vectors) {
    auto got = balluff::ledMeaning(v.group, v.colour);
    if (v.meaning) EXPECT_EQ(got, v.meaning) << v.group << "/" << v.colour;
    else EXPECT_FALSE(got) << v.group << "/" << v.colour;
  }
}

TEST(BalluffTables, KeysAndNames) {
  EXPECT_EQ(balluff::ledField("MODST"), "SF");
  EXPECT_EQ(balluff::ledField("NETST"), "BF");
  EXPECT_EQ(balluff::ledField("US2"), "US2");
  EXPECT_EQ(balluff::portLedKey(0), "p00Led");
  EXPECT_EQ(balluff::portLedKey(15), "p15Led");
  EXPECT_EQ(balluff::portLedKey(123), "p123Led");
  EXPECT_EQ(balluff::severityName(3), "Error");
  EXPECT_EQ(balluff::severityName(7), "Debug");
  EXPECT_FALSE(balluff::severityName(8));
  EXPECT_FALSE(balluff::severityName(-1));
  EXPECT_EQ(balluff::originName(11), "WEB_IF");
  EXPECT_EQ(balluff::originName(0), "ECT");
  EXPECT_FALSE(balluff::originName(12));
}

}  // namespace
