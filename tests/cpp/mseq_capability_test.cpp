// mseq_capability_test.cpp — the M-sequence capability octet decoded for every code and length class.
#include "utility/setup/mseq_capability.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using tessaly::parseMseqCapability;

struct PreCase {
  int code;
  const char* type;
  long long isduLength;
  long long recovery;
};

class Preoperate : public ::testing::TestWithParam<PreCase> {};

TEST_P(Preoperate, FollowsBits4And5Only) {
  const PreCase& c = GetParam();
  // Bits 0-3 and 6-7 set to all combinations must not change the PREOPERATE entry.
  for (int other = 0; other < 256; ++other) {
    if (other & 0x30) continue;
    auto cap = parseMseqCapability((c.code << 4) | other, 1, 0);
    ASSERT_TRUE(cap.preoperate.type.has_value());
    EXPECT_EQ(*cap.preoperate.type, c.type) << other;
    EXPECT_EQ(cap.preoperate.isduByteLength, c.isduLength) << other;
    EXPECT_EQ(cap.minRecoveryBitTime, c.recovery) << other;
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, Preoperate,
                         ::testing::Values(PreCase{0, "TYPE_0", 1, 100}, PreCase{1, "TYPE_1_2", 2, 100},
                                           PreCase{2, "TYPE_1_V", 8, 210}, PreCase{3, "TYPE_1_V", 32, 550}));

struct PdCase {
  long long pdIn;
  long long pdOut;
  const char* type;
  long long isduLength;
};

class OperateWithPd : public ::testing::TestWithParam<PdCase> {};

TEST_P(OperateWithPd, FollowsTheLengthsWhateverTheCode) {
  const PdCase& c = GetParam();
  for (int code = 0; code < 8; ++code) {
    auto cap = parseMseqCapability(code << 1, c.pdIn, c.pdOut);
    ASSERT_TRUE(cap.operate.type.has_value());
    EXPECT_EQ(*cap.operate.type, c.type) << code;
    EXPECT_EQ(cap.operate.isduByteLength, c.isduLength) << code;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, OperateWithPd,
                         ::testing::Values(PdCase{1, 0, "TYPE_2_1", 1}, PdCase{2, 0, "TYPE_2_2", 1},
                                           PdCase{0, 1, "TYPE_2_3", 1}, PdCase{0, 2, "TYPE_2_4", 1},
                                           PdCase{1, 1, "TYPE_2_5", 1}, PdCase{2, 1, "TYPE_2_6", 1},
                                           PdCase{1, 2, "TYPE_2_6", 1}, PdCase{2, 2, "TYPE_2_7", 1},
                                           PdCase{3, 0, "TYPE_1_1/1_2", 2}, PdCase{0, 32, "TYPE_1_1/1_2", 2},
                                           PdCase{3, 3, "TYPE_1_1/1_2", 2}, PdCase{2, 3, "TYPE_1_1/1_2", 2}));

struct NoPdCase {
  int code;
  const char* type;  // nullptr: no type name
  long long isduLength;
};

class OperateWithoutPd : public ::testing::TestWithParam<NoPdCase> {};

TEST_P(OperateWithoutPd, FollowsTheOperateCode) {
  const NoPdCase& c = GetParam();
  auto cap = parseMseqCapability(c.code << 1, 0, 0);
  EXPECT_EQ(cap.operate.isduByteLength, c.isduLength);
  if (c.type) {
    ASSERT_TRUE(cap.operate.type.has_value());
    EXPECT_EQ(*cap.operate.type, c.type);
  } else {
    EXPECT_FALSE(cap.operate.type.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, OperateWithoutPd,
                         ::testing::Values(NoPdCase{0, "TYPE_0", 1}, NoPdCase{1, "TYPE_1_2", 2},
                                           NoPdCase{2, nullptr, 0}, NoPdCase{3, nullptr, 0},
                                           NoPdCase{4, nullptr, 0}, NoPdCase{5, nullptr, 0},
                                           NoPdCase{6, nullptr, 8}, NoPdCase{7, nullptr, 32}));

TEST(MseqCapability, IsduSupportIsBitZero) {
  EXPECT_FALSE(parseMseqCapability(0x00, 1, 0).isduSupport);
  EXPECT_TRUE(parseMseqCapability(0x01, 1, 0).isduSupport);
  EXPECT_FALSE(parseMseqCapability(0xFE, 1, 0).isduSupport);
}

TEST(MseqCapability, NegativeLengthsDoNotOverflow) {
  auto cap = parseMseqCapability(0, LLONG_MIN, 1);
  ASSERT_TRUE(cap.operate.type.has_value());
  EXPECT_EQ(*cap.operate.type, "TYPE_2_" + std::to_string(LLONG_MIN + 3));
}

}  // namespace
