// crc32_test.cpp — the standard CRC-32 against zlib's values, including the standard check value, and
// data that arrives a byte at a time or split at any offset.
#include "codec/crc32.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Vector {
  const char* name;
  std::vector<std::uint8_t> data;
  std::uint32_t crc;
};

std::vector<std::uint8_t> text(const std::string& s) {
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

std::vector<std::uint8_t> allOctets() {
  std::vector<std::uint8_t> v;
  for (int i = 0; i < 256; ++i) v.push_back(static_cast<std::uint8_t>(i));
  return v;
}

class Crc32Vectors : public ::testing::TestWithParam<Vector> {};

TEST_P(Crc32Vectors, MatchesZlib) {
  const Vector& v = GetParam();
  EXPECT_EQ(codec::crc32(v.data.data(), v.data.size()), v.crc);
}

INSTANTIATE_TEST_SUITE_P(
    Zlib, Crc32Vectors,
    ::testing::Values(Vector{"empty", {}, 0x00000000u}, Vector{"a", text("a"), 0xE8B7BE43u},
                      Vector{"abc", text("abc"), 0x352441C2u},
                      Vector{"check", text("123456789"), 0xCBF43926u},
                      Vector{"fox", text("The quick brown fox jumps over the lazy dog"), 0x414FA339u},
                      Vector{"all_octets", allOctets(), 0x29058C73u},
                      Vector{"zeros", std::vector<std::uint8_t>(32, 0), 0x190A55ADu},
                      Vector{"ones", std::vector<std::uint8_t>(4, 0xFF), 0xFFFFFFFFu}),
    [](const ::testing::TestParamInfo<Vector>& info) { return std::string(info.param.name); });

// Data that arrives in parts: each part continues from the checksum of what came before, as with zlib.
TEST_P(Crc32Vectors, ByteAtATimeGivesTheWhole) {
  const Vector& v = GetParam();
  std::uint32_t crc = 0;
  for (std::uint8_t b : v.data) crc = codec::crc32(&b, 1, crc);
  EXPECT_EQ(crc, v.crc);
}

TEST_P(Crc32Vectors, SplitAtEveryOffsetGivesTheWhole) {
  const Vector& v = GetParam();
  for (size_t at = 0; at <= v.data.size(); ++at) {
    std::uint32_t head = codec::crc32(v.data.data(), at);
    EXPECT_EQ(codec::crc32(v.data.data() + at, v.data.size() - at, head), v.crc) << at;
  }
}

TEST(Crc32, NoDataAtANullPointerIsTheEmptyChecksum) {
  EXPECT_EQ(codec::crc32(nullptr, 0), 0u);
}

}  // namespace
