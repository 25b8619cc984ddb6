// crc16_mcrf4xx_test.cpp — CRC-16/MCRF4XX (the Turck frame checksum): catalogue values worked out with
// the polynomial in its plain, shift-left form; a frame followed by its own CRC; data that arrives a byte
// at a time or split at any offset; and the bit reflection.
#include "codec/crc16_mcrf4xx.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes allOctets() {
  Bytes v;
  for (int i = 0; i < 256; ++i) v.push_back(static_cast<std::uint8_t>(i));
  return v;
}

std::uint16_t crcOf(const Bytes& b) {
  return codec::crc16Mcrf4xx(b.data(), b.size());
}

struct Vector {
  const char* name;
  Bytes data;
  std::uint16_t crc;
};

class Crc16Mcrf4xxVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(Crc16Mcrf4xxVectors, Matches) {
  EXPECT_EQ(crcOf(GetParam().data), GetParam().crc);
}

// What a receiver checks: the CRC over the frame and its own CRC, low byte first, is 0.
TEST_P(Crc16Mcrf4xxVectors, FrameWithItsOwnCrcChecksToZero) {
  Bytes framed = GetParam().data;
  std::uint16_t crc = crcOf(framed);
  framed.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  framed.push_back(static_cast<std::uint8_t>(crc >> 8));
  EXPECT_EQ(crcOf(framed), 0);
  framed.back() ^= 0x01;  // one bit off anywhere in the CRC is seen
  EXPECT_NE(crcOf(framed), 0);
}

TEST_P(Crc16Mcrf4xxVectors, ByteAtATimeGivesTheWhole) {
  const Vector& v = GetParam();
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : v.data) crc = codec::crc16Mcrf4xx(&b, 1, crc);
  EXPECT_EQ(crc, v.crc);
}

TEST_P(Crc16Mcrf4xxVectors, SplitAtEveryOffsetGivesTheWhole) {
  const Vector& v = GetParam();
  for (size_t at = 0; at <= v.data.size(); ++at) {
    std::uint16_t head = codec::crc16Mcrf4xx(v.data.data(), at);
    EXPECT_EQ(codec::crc16Mcrf4xx(v.data.data() + at, v.data.size() - at, head), v.crc) << at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Catalogue, Crc16Mcrf4xxVectors,
    ::testing::Values(Vector{"check", text("123456789"), 0x6F91}, Vector{"empty", {}, 0xFFFF},
                      Vector{"zero_byte", {0x00}, 0x0F87}, Vector{"ff_byte", {0xFF}, 0x00FF},
                      Vector{"letter_a", text("A"), 0x5C0A}, Vector{"zeros", Bytes(32, 0x00), 0x328F},
                      Vector{"all_octets", allOctets(), 0xCFC3},
                      Vector{"fox", text("The quick brown fox jumps over the lazy dog"), 0x6CA7}),
    [](const ::testing::TestParamInfo<Vector>& info) { return std::string(info.param.name); });

TEST(Crc16Mcrf4xx, NoDataAtANullPointerKeepsTheStartValue) {
  EXPECT_EQ(codec::crc16Mcrf4xx(nullptr, 0), 0xFFFF);
  EXPECT_EQ(codec::crc16Mcrf4xx(nullptr, 0, 0x1234), 0x1234);
}

struct Reflection {
  unsigned width;
  std::uint64_t value;
  std::uint64_t reflected;
};

class ReflectBits : public ::testing::TestWithParam<Reflection> {};

TEST_P(ReflectBits, ReversesTheLowBitsAndDropsTheRest) {
  const Reflection& r = GetParam();
  EXPECT_EQ(codec::reflectBits(r.width, r.value), r.reflected);
  // reflecting twice gives the low bits back
  EXPECT_EQ(codec::reflectBits(r.width, r.reflected), r.width >= 64 ? r.value : r.value & ((1ull << r.width) - 1));
}

INSTANTIATE_TEST_SUITE_P(Widths, ReflectBits,
                         ::testing::Values(Reflection{16, 0x0001, 0x8000}, Reflection{8, 0x1FF, 0xFF},
                                           Reflection{8, 0x03, 0xC0}, Reflection{0, 0x1234, 0},
                                           Reflection{16, 0x1021, 0x8408}, Reflection{1, 0x3, 0x1},
                                           Reflection{64, 0x1, 0x8000000000000000ull},
                                           Reflection{32, 0x04C11DB7, 0xEDB88320}));

}  // namespace
