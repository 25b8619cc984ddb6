// iolink_codings_test.cpp — page-1 octet codings and the page decoder, driven by vector tables.
#include "framework/device/iolink_codings.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using iolink::CycleTime;

// ---------------------------------------------------------------- process-data length

struct PdCase {
  int octet;
  const char* type;
  long long byteLength;
  long long bitLength;
  bool sio;
};

class PdLengthDecode : public ::testing::TestWithParam<PdCase> {};

TEST_P(PdLengthDecode, TypeLengthsAndSioFlag) {
  const PdCase& c = GetParam();
  iolink::PdLength pd = iolink::decodePdLength(c.octet);
  EXPECT_EQ(pd.type, c.type);
  EXPECT_EQ(pd.byteLength, c.byteLength);
  EXPECT_EQ(pd.bitLength, c.bitLength);
  EXPECT_EQ(pd.sioSupported, c.sio);
}

// Bit 7 is the octets flag and bit 6 the SIO flag; bit 5 is not read.
INSTANTIATE_TEST_SUITE_P(
    Octets, PdLengthDecode,
    ::testing::Values(PdCase{0x00, "none", 0, 0, false}, PdCase{0x40, "none", 0, 0, true},
                      PdCase{0x20, "none", 0, 0, false}, PdCase{0x01, "1 bits", 1, 1, false},
                      PdCase{0x08, "8 bits", 1, 8, false}, PdCase{0x09, "9 bits", 2, 9, false},
                      PdCase{0x10, "16 bits", 2, 16, false}, PdCase{0x11, "17 bits", 3, 17, false},
                      PdCase{0x1F, "31 bits", 4, 31, false}, PdCase{0x30, "16 bits", 2, 16, false},
                      PdCase{0x80, "1 octets", 1, 8, false}, PdCase{0x9F, "32 octets", 32, 256, false},
                      PdCase{0xC3, "4 octets", 4, 32, true}, PdCase{0xE3, "4 octets", 4, 32, true}));

struct EncodeCase {
  long long bits;
  bool sio;
  int octet;
};

class PdLengthEncode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(PdLengthEncode, BitFormUpTo16ThenWholeOctets) {
  const EncodeCase& c = GetParam();
  EXPECT_EQ(iolink::encodePdLength(c.bits, c.sio), c.octet);
}

INSTANTIATE_TEST_SUITE_P(Lengths, PdLengthEncode,
                         ::testing::Values(EncodeCase{0, true, 0x00}, EncodeCase{0, false, 0x00},
                                           EncodeCase{1, false, 0x01}, EncodeCase{8, false, 0x08},
                                           EncodeCase{16, true, 0x50}, EncodeCase{17, false, 0x82},
                                           EncodeCase{24, false, 0x82}, EncodeCase{25, false, 0x83},
                                           EncodeCase{32, true, 0xC3}, EncodeCase{256, false, 0x9F},
                                           EncodeCase{256, true, 0xDF}));

TEST(PdLengthEncode, RoundTripForEveryCodableLength) {
  std::vector<long long> lengths;
  for (long long b = 1; b <= 16; ++b) lengths.push_back(b);
  for (long long b = 24; b <= 256; b += 8) lengths.push_back(b);
  for (long long b : lengths) {
    for (bool sio : {false, true}) {
      iolink::PdLength pd = iolink::decodePdLength(iolink::encodePdLength(b, sio));
      EXPECT_EQ(pd.bitLength, b) << b;
      EXPECT_EQ(pd.sioSupported, sio) << b;
    }
  }
}

TEST(PdLengthEncode, LengthsTheOctetCannotHoldAreRefused) {
  for (long long bits : {-1LL, -16LL, 257LL, 1000LL}) {
    EXPECT_THROW(iolink::encodePdLength(bits, false), iolink::CodingError) << bits;
  }
}

// ---------------------------------------------------------------- cycle time

struct CycleCase {
  long long octet;
  CycleTime::Kind kind;
  double ms;
  const char* text;
};

class CycleTimeDecode : public ::testing::TestWithParam<CycleCase> {};

TEST_P(CycleTimeDecode, MillisecondsExactlyAndText) {
  const CycleCase& c = GetParam();
  CycleTime ct = iolink::decodeCycleTime(c.octet);
  EXPECT_EQ(ct.kind, c.kind);
  if (c.kind != CycleTime::Kind::None) {
    EXPECT_EQ(ct.ms, c.ms);  // bit-exact, not near
  }
  EXPECT_EQ(ct.text, c.text);
}

// The doubles are those Python computes (6.300000000000001 for 0x3F), written as literals that
// round-trip exactly.
INSTANTIATE_TEST_SUITE_P(
    Bases, CycleTimeDecode,
    ::testing::Values(CycleCase{0x00, CycleTime::Kind::None, 0, "none"},
                      CycleCase{0x01, CycleTime::Kind::Time, 0.1, "0.1ms"},
                      CycleCase{0x17, CycleTime::Kind::Time, 2.3000000000000003, "2.3ms"},
                      CycleCase{0x1E, CycleTime::Kind::Time, 3.0, "3.0ms"},
                      CycleCase{0x3F, CycleTime::Kind::Time, 6.300000000000001, "6.3ms"},
                      CycleCase{0x40, CycleTime::Kind::Time, 6.4, "6.4ms"},
                      CycleCase{0x7F, CycleTime::Kind::Time, 31.6, "31.6ms"},
                      CycleCase{0x80, CycleTime::Kind::Time, 32.0, "32.0ms"},
                      CycleCase{0x81, CycleTime::Kind::Time, 33.6, "33.6ms"},
                      CycleCase{0xBF, CycleTime::Kind::Time, 132.8, "132.8ms"},
                      CycleCase{0xC0, CycleTime::Kind::Invalid, -1, "invalid (192)"},
                      CycleCase{0xFF, CycleTime::Kind::Invalid, -1, "invalid (255)"},
                      // values beyond one octet decode by their low bits, the text shows the value
                      CycleCase{0x1C0, CycleTime::Kind::Invalid, -1, "invalid (448)"},
                      CycleCase{0x100, CycleTime::Kind::Time, 0.0, "0.0ms"}));

TEST(CycleTimeDecode, NoFusedMultiplyAdd) {
  // A fused multiply-add rounds once and gives 17.2 and 54.4 here; Python rounds twice.
  EXPECT_EQ(iolink::decodeCycleTime(0x40 | 27).ms, 17.200000000000003);
  EXPECT_EQ(iolink::decodeCycleTime(0x80 | 14).ms, 54.400000000000006);
  EXPECT_EQ(iolink::decodeCycleTime(0x80 | 14).text, "54.4ms");
}

// ---------------------------------------------------------------- revision

TEST(RevisionText, MajorPointMinorUnpadded) {
  EXPECT_EQ(iolink::revisionText(0x11), "1.1");
  EXPECT_EQ(iolink::revisionText(0x10), "1.0");
  EXPECT_EQ(iolink::revisionText(0x00), "0.0");
  EXPECT_EQ(iolink::revisionText(0xAF), "10.15");
}

// ---------------------------------------------------------------- page 1

const std::vector<std::uint8_t> kPage = {0x00, 0x1E, 0x0A, 0x2B, 0x11, 0xC3, 0x82, 0x00,
                                         0x2A, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00};

TEST(Page1Decode, FullPage) {
  iolink::Page1 p = iolink::decodePage1(kPage);
  EXPECT_EQ(p.deviceId, 258);
  EXPECT_EQ(p.vendorId, 42);
  EXPECT_EQ(p.revision, "1.1");
  EXPECT_EQ(p.masterCycleTime.text, "3.0ms");
  EXPECT_EQ(p.masterCycleTime.ms, 3.0);
  EXPECT_EQ(p.minCycleTime.text, "1.0ms");
  EXPECT_EQ(p.pdIn.type, "4 octets");
  EXPECT_TRUE(p.pdIn.sioSupported);
  EXPECT_EQ(p.pdOut.byteLength, 3);
  EXPECT_EQ(p.mseqCapability, 0x2B);
}

TEST(Page1Decode, TwelveOctetsSufficeAndTheRestIsIgnored) {
  std::vector<std::uint8_t> twelve(kPage.begin(), kPage.begin() + 12);
  std::vector<std::uint8_t> longer = kPage;
  longer.insert(longer.end(), {0xFF, 0xFF});
  for (const auto& page : {twelve, longer}) {
    iolink::Page1 p = iolink::decodePage1(page);
    EXPECT_EQ(p.deviceId, 258);
    EXPECT_EQ(p.vendorId, 42);
  }
}

TEST(Page1Decode, LargestIds) {
  std::vector<std::uint8_t> page(12, 0xFF);
  iolink::Page1 p = iolink::decodePage1(page);
  EXPECT_EQ(p.vendorId, 65535);
  EXPECT_EQ(p.deviceId, 16777215);
}

TEST(Page1Decode, PagesWithoutTheLengthsAreRefused) {
  for (std::size_t n : {0u, 5u, 6u}) {
    std::vector<std::uint8_t> page(kPage.begin(), kPage.begin() + n);
    EXPECT_THROW(iolink::decodePage1(page), iolink::CodingError) << n;
  }
}

TEST(Page1Decode, IdsOfAShortPageAreMadeOfTheOctetsThatExist) {
  struct Case {
    std::size_t n;
    long long vendorId, deviceId;
  };
  for (const Case& c : {Case{7, 0, 0}, Case{8, 0, 0}, Case{9, 42, 0}, Case{10, 42, 0}, Case{11, 42, 1}}) {
    std::vector<std::uint8_t> page(kPage.begin(), kPage.begin() + c.n);
    iolink::Page1 p = iolink::decodePage1(page);
    EXPECT_EQ(p.vendorId, c.vendorId) << c.n;
    EXPECT_EQ(p.deviceId, c.deviceId) << c.n;
  }
}

}  // namespace
