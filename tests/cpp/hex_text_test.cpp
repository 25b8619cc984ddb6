// hex_text_test.cpp — hexadecimal text as Python's format(x, "02X") writes it.
#include "utility/setup/hex_text.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

struct HexCase {
  long long value;
  const char* text;
};

class AppendHex02X : public ::testing::TestWithParam<HexCase> {};

TEST_P(AppendHex02X, MatchesPythonFormat) {
  std::string out = "x";
  tessaly::appendHex02X(out, GetParam().value);
  EXPECT_EQ(out, std::string("x") + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, AppendHex02X,
                         ::testing::Values(HexCase{0, "00"}, HexCase{10, "0A"}, HexCase{255, "FF"},
                                           HexCase{256, "100"}, HexCase{0x1234567, "1234567"},
                                           HexCase{-1, "-1"}, HexCase{-10, "-A"}, HexCase{-255, "-FF"},
                                           HexCase{LLONG_MAX, "7FFFFFFFFFFFFFFF"},
                                           HexCase{LLONG_MIN, "-8000000000000000"}));

TEST(HexBytes, DelimiterOnlyBetweenBytes) {
  std::vector<std::uint8_t> bytes{0xAB, 0xCD, 0x0F};
  EXPECT_EQ(tessaly::hexBytes(bytes.data(), bytes.size(), "."), "AB.CD.0F");
  EXPECT_EQ(tessaly::hexBytes(bytes.data(), bytes.size(), ""), "ABCD0F");
  EXPECT_EQ(tessaly::hexBytes(bytes.data(), 1, " - "), "AB");
  EXPECT_EQ(tessaly::hexBytes(bytes.data(), 0, "."), "");
}

}  // namespace
