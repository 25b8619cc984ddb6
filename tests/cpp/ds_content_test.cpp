// ds_content_test.cpp — the data-storage content block: decoding, encoding, round trip, corrupt blocks.
#include "framework/master/ds_content.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ds_content::Endian;
using Bytes = std::vector<std::uint8_t>;

struct Decoded {
  unsigned index;
  unsigned subIndex;
  Bytes data;
};

std::vector<Decoded> decode(const Bytes& block, Endian endian) {
  std::vector<Decoded> out;
  for (const auto& e : ds_content::decode(block.data(), block.size(), endian)) {
    out.push_back(
        {e.index, e.subIndex, Bytes(block.begin() + e.offset, block.begin() + e.offset + e.length)});
  }
  return out;
}

bool operator==(const Decoded& a, const Decoded& b) {
  return a.index == b.index && a.subIndex == b.subIndex && a.data == b.data;
}

void PrintTo(const Decoded& d, std::ostream* os) {
  *os << "(" << d.index << "," << d.subIndex << ", " << d.data.size() << " bytes)";
}

// Well-formed blocks and what they decode to. Encoding the entries gives the block back up to its
// terminator (`encoded` bytes): the terminator and what follows it are not written.
struct Vector {
  const char* name;
  Bytes block;
  Endian endian;
  std::vector<Decoded> entries;
  std::size_t encoded;
};

const std::vector<Vector> kVectors = {
    {"empty", {}, Endian::Big, {}, 0},
    {"terminator first", {0x00, 0x00, 0x05, 0x01, 0xFF}, Endian::Big, {}, 0},
    {"one entry big endian", {0x00, 0x10, 0x01, 0x02, 0xAA, 0xBB}, Endian::Big, {{16, 1, {0xAA, 0xBB}}}, 6},
    {"one entry little endian",
     {0x00, 0x10, 0x01, 0x02, 0xAA, 0xBB},
     Endian::Little,
     {{0x1000, 1, {0xAA, 0xBB}}},
     6},
    {"empty data, next entry 4 bytes on",
     {0x00, 0x40, 0x00, 0x00, 0x00, 0x41, 0x03, 0x01, 0x7F},
     Endian::Big,
     {{0x40, 0, {}}, {0x41, 3, {0x7F}}},
     9},
    {"terminator after entries ends the block",
     {0x00, 0x40, 0x00, 0x01, 0x01, 0x00, 0x00, 0x99, 0x99, 0x99},
     Endian::Big,
     {{0x40, 0, {0x01}}},
     5},
    {"lone trailing zero byte", {0x00, 0x40, 0x00, 0x01, 0x01, 0x00}, Endian::Big, {{0x40, 0, {0x01}}}, 5},
    {"repeated index and sub-index kept in order",
     {0x00, 0x40, 0x01, 0x01, 0x01, 0x00, 0x40, 0x01, 0x01, 0x02},
     Endian::Big,
     {{0x40, 1, {0x01}}, {0x40, 1, {0x02}}},
     10},
    {"highest index, sub-index 255",
     {0xFF, 0xFF, 0xFF, 0x01, 0x42},
     Endian::Big,
     {{0xFFFF, 0xFF, {0x42}}},
     5},
};

class DsVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(DsVectors, Decode) {
  EXPECT_EQ(decode(GetParam().block, GetParam().endian), GetParam().entries);
}

TEST_P(DsVectors, EncodeGivesTheBlockBack) {
  std::vector<ds_content::Entry> entries;
  for (const Decoded& d : GetParam().entries) entries.push_back({d.index, d.subIndex, d.data});
  const Bytes& block = GetParam().block;
  EXPECT_EQ(ds_content::encode(entries, GetParam().endian),
            Bytes(block.begin(), block.begin() + GetParam().encoded));
}

TEST_P(DsVectors, EveryCutOfTheBlockIsRefusedOrEndsCleanly) {
  // a block cut at any byte either decodes a prefix of the entries or reports the short entry,
  // and never reads past its end (run under a sanitizer this also shows stray reads)
  const Bytes& full = GetParam().block;
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    Bytes part(full.begin(), full.begin() + cut);
    try {
      auto got = decode(part, GetParam().endian);
      ASSERT_LE(got.size(), GetParam().entries.size());
      for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], GetParam().entries[k]);
    } catch (const ds_content::TooShort& e) {
      EXPECT_GT(e.needed, static_cast<long long>(cut));
      EXPECT_EQ(e.available, static_cast<long long>(cut) - 3);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, DsVectors, ::testing::ValuesIn(kVectors),
                         [](const ::testing::TestParamInfo<Vector>& info) {
                           std::string n = info.param.name;
                           for (char& c : n) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return n;
                         });

struct Corrupt {
  const char* name;
  Bytes block;
  const char* message;
};

class DsCorrupt : public ::testing::TestWithParam<Corrupt> {};

TEST_P(DsCorrupt, RefusedWithTheLengths) {
  try {
    decode(GetParam().block, Endian::Big);
    FAIL() << "decoded a corrupt block";
  } catch (const ds_content::TooShort& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, DsCorrupt,
    ::testing::Values(
        // 10 bytes, the entry at 0 declares 9 data bytes: it would end at 13
        Corrupt{"DataPastTheEnd",
                {0x00, 0x10, 0x00, 0x09, 1, 2, 3, 4, 5, 6},
                "Data storage too short: 7/13 Bytes"},
        Corrupt{"SecondEntryDataPastTheEnd",
                {0x00, 0x10, 0x00, 0x00, 0x00, 0x11, 0x00, 0x02, 0x01},
                "Data storage too short: 6/10 Bytes"},
        Corrupt{
            "LoneTrailingNonzeroByte", {0x00, 0x10, 0x00, 0x00, 0x07}, "Data storage too short: 2/8 Bytes"},
        Corrupt{"HeadCutAfterIndex", {0x00, 0x10}, "Data storage too short: -1/4 Bytes"},
        Corrupt{"HeadCutAfterSubIndex", {0x00, 0x10, 0x01}, "Data storage too short: 0/4 Bytes"}),
    [](const ::testing::TestParamInfo<Corrupt>& info) { return std::string(info.param.name); });

TEST(DsEncode, LengthByteLimits) {
  Bytes data255(255, 0x5A);
  Bytes block = ds_content::encode({{0x40, 0, data255}}, Endian::Little);
  ASSERT_EQ(block.size(), 4u + 255u);
  EXPECT_EQ(block[0], 0x40);
  EXPECT_EQ(block[1], 0x00);
  EXPECT_EQ(block[3], 0xFF);
  EXPECT_THROW(ds_content::encode({{0x40, 0, Bytes(256, 0)}}, Endian::Big), ds_content::OutOfRange);
}

TEST(DsEncode, FieldRangesAreChecked) {
  EXPECT_THROW(ds_content::encode({{0x10000, 0, {}}}, Endian::Big), ds_content::OutOfRange);
  EXPECT_THROW(ds_content::encode({{-1, 0, {}}}, Endian::Big), ds_content::OutOfRange);
  EXPECT_THROW(ds_content::encode({{1, 256, {}}}, Endian::Big), ds_content::OutOfRange);
  EXPECT_THROW(ds_content::encode({{1, -1, {}}}, Endian::Big), ds_content::OutOfRange);
  try {
    ds_content::encode({{1, 0, {}}, {70000, 0, {}}}, Endian::Big);
    FAIL();
  } catch (const ds_content::OutOfRange& e) {
    EXPECT_STREQ(e.what(), "'H' format requires 0 <= number <= 65535");
  }
}

}  // namespace
