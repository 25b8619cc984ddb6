// matlab_names_test.cpp — text rules of MATLAB structure field names.
#include "utility/setup/matlab_names.hpp"

#include <gtest/gtest.h>

namespace {

struct AsciiCase {
  const char* in;
  const char* out;
};

class ConvertToAscii : public ::testing::TestWithParam<AsciiCase> {};

TEST_P(ConvertToAscii, ReplacesOnlyTheTable) {
  EXPECT_EQ(tessaly::convertToAscii(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConvertToAscii,
    ::testing::Values(AsciiCase{"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F", "aeoeueAeOeUess"},
                      AsciiCase{"\xC3\xA9\xC3\xA8\xC3\xA1\xC3\xA0", "eeaa"},
                      // ê, Ç and a decomposed a + combining diaeresis stay as they are
                      AsciiCase{"\xC3\xAA\xC3\x87"
                                "a\xCC\x88",
                                "\xC3\xAA\xC3\x87"
                                "a\xCC\x88"},
                      AsciiCase{"Gr\xC3\xB6\xC3\x9F"
                                "e \xE2\x82\xAC",
                                "Groesse \xE2\x82\xAC"},
                      AsciiCase{"", ""}));

struct NameCase {
  const char* in;
  bool index;
  bool dot;
  const char* out;
};

class MatlabFieldName : public ::testing::TestWithParam<NameCase> {};

TEST_P(MatlabFieldName, Converts) {
  const NameCase& c = GetParam();
  EXPECT_EQ(tessaly::matlabFieldName(c.in, c.index, c.dot), c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MatlabFieldName,
    ::testing::Values(NameCase{"Vendor Name", false, false, "Vendor_Name"},
                      NameCase{"Temperatur (\xC2\xB0"
                               "C)",
                               false, false, "Temperatur_C"},
                      NameCase{"A/B-C", false, false, "A_B_C"}, NameCase{"__x__", false, false, "x"},
                      NameCase{"3.5", false, false, "3_5"}, NameCase{"3.5", false, true, "3.5"},
                      NameCase{"._a_.", false, true, "._a_."}, NameCase{"12", false, false, "subIdx_12"},
                      NameCase{"12", true, false, "index_12"}, NameCase{"_12_", false, false, "subIdx_12"},
                      NameCase{"1.2", false, true, "1.2"}, NameCase{"", false, false, ""},
                      NameCase{"___", false, false, ""},
                      // one underscore per character, however many bytes it takes
                      NameCase{"a\xE2\x82\xAC"
                               "b",
                               false, false, "a_b"},
                      NameCase{"\xF0\x9F\x98\x80x", false, false, "x"},
                      NameCase{"\xD0\x94\xD0\xB0", false, false, ""},
                      NameCase{"a  \t b", false, false, "a_b"}));

TEST(BackslashesToUnderscores, ReplacesEvery) {
  EXPECT_EQ(tessaly::backslashesToUnderscores("path\\to\\\\x"), "path_to__x");
}

}  // namespace
