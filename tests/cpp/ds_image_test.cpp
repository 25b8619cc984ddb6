// ds_image_test.cpp — data-storage images in both layouts: the published CRC check values (whole and a
// byte at a time), the two worked images (vendor 0x1234, device 0x0A0B0C, checksum 0x11223344, three
// entries), encode-decode round trips, every truncation, every single-byte corruption, and the fields
// that cannot be encoded.
#include "codec/ds_image.hpp"

#include <gtest/gtest.h>

#include "hex_bytes.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using codec::DsLayout;

using qvtest::hex;

Bytes text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

std::string errorOf(const Bytes& image, DsLayout layout) {
  try {
    codec::decodeDsImage(image.data(), image.size(), layout);
  } catch (const codec::DsImageError& e) {
    return e.what();
  }
  return "";
}

// ---------------------------------------------------------------- CRC

struct CrcVector {
  const char* name;
  Bytes data;
  std::uint16_t start;
  std::uint16_t crc;
};

class Crc16Vectors : public ::testing::TestWithParam<CrcVector> {};

TEST_P(Crc16Vectors, Matches) {
  const CrcVector& v = GetParam();
  EXPECT_EQ(codec::crc16Ccitt(v.data.data(), v.data.size(), v.start), v.crc);
}

// Data that arrives in parts: each part starts from the CRC of what came before.
TEST_P(Crc16Vectors, ByteAtATimeGivesTheWhole) {
  const CrcVector& v = GetParam();
  std::uint16_t crc = v.start;
  for (std::uint8_t b : v.data) crc = codec::crc16Ccitt(&b, 1, crc);
  EXPECT_EQ(crc, v.crc);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Crc16Vectors,
                         ::testing::Values(CrcVector{"ibm3740_check", text("123456789"), 0xFFFF, 0x29B1},
                                           CrcVector{"xmodem_check", text("123456789"), 0x0000, 0x31C3},
                                           CrcVector{"empty_keeps_start", {}, 0xFFFF, 0xFFFF},
                                           CrcVector{"empty_keeps_zero", {}, 0x0000, 0x0000},
                                           CrcVector{"one_zero_byte", {0x00}, 0x0000, 0x0000},
                                           CrcVector{"one_byte_a", text("A"), 0x0000, 0x58E5}),
                         [](const ::testing::TestParamInfo<CrcVector>& info) {
                           return std::string(info.param.name);
                         });

// ---------------------------------------------------------------- images

// index 0x10/0 = 41 42 43, index 0x40/1 = 01 02, index 0x40/2 = empty
const Bytes kContentLittle = hex("1000 00 03 414243  4000 01 02 0102  4000 02 00");
const Bytes kContentBig = hex("0010 00 03 414243  0040 01 02 0102  0040 02 00");

struct ImageVector {
  const char* name;
  DsLayout layout;
  Bytes content;
  Bytes image;
};

const ImageVector kImages[] = {
    {"standard", DsLayout::Standard, kContentLittle,
     hex("D088 1E00 11223344 1234 0A0B0C 0000 100000034142434000010201024000 0200")},
    {"v3", DsLayout::V3, kContentBig,
     hex("F6DA 411F01 1100 11223344 1234 0A0B0C 000000 00100003414243004001020102004002 00")},
};

class DsImageVectors : public ::testing::TestWithParam<ImageVector> {};

TEST_P(DsImageVectors, EncodesTheWorkedImage) {
  const ImageVector& v = GetParam();
  EXPECT_EQ(codec::encodeDsImage(0x11223344, 0x1234, 0x0A0B0C, v.content.data(), v.content.size(), v.layout),
            v.image);
}

TEST_P(DsImageVectors, DecodesIdentityAndFindsTheContent) {
  const ImageVector& v = GetParam();
  codec::DsImage d = codec::decodeDsImage(v.image.data(), v.image.size(), v.layout);
  ASSERT_FALSE(d.empty);
  EXPECT_EQ(d.vid, 0x1234);
  EXPECT_EQ(d.did, 0x0A0B0Cu);
  EXPECT_EQ(d.chksum, 0x11223344u);
  EXPECT_EQ(Bytes(v.image.begin() + d.contentOffset, v.image.end()), v.content);
}

TEST_P(DsImageVectors, EveryTruncationIsAWrongSizeNeverARead) {
  const ImageVector& v = GetParam();
  for (size_t n = 0; n < v.image.size(); ++n) {
    Bytes cut(v.image.begin(), v.image.begin() + n);
    // a prefix whose own length field happens to be 0 is a valid empty image
    std::string err = errorOf(cut, v.layout);
    if (err.empty()) {
      EXPECT_TRUE(codec::decodeDsImage(cut.data(), cut.size(), v.layout).empty) << n;
    } else {
      EXPECT_EQ(err.rfind("Wrong data storage size: ", 0), 0u) << n << ": " << err;
    }
  }
}

TEST_P(DsImageVectors, EveryCorruptedByteIsCaught) {
  const ImageVector& v = GetParam();
  const bool v3 = v.layout == DsLayout::V3;
  const size_t lengthAt = v3 ? 5 : 2;
  for (size_t i = 0; i < v.image.size(); ++i) {
    Bytes bad = v.image;
    bad[i] ^= 0x5A;
    std::string err = errorOf(bad, v.layout);
    if (i == lengthAt || i == lengthAt + 1) {
      EXPECT_EQ(err.rfind("Wrong data storage size: ", 0), 0u) << i;
    } else if (v3 && i >= 2 && i < 5) {
      // the header is not under the CRC
      EXPECT_EQ(err.rfind("Data storage unknown header. Please contact developer! data: ", 0), 0u) << i;
    } else {
      EXPECT_EQ(err.rfind("Data storage check failed. Please contact developer! V3 = ", 0), 0u) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Worked, DsImageVectors, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<ImageVector>& info) {
                           return std::string(info.param.name);
                         });

// Encode then decode gives every field back, at the edges of each field's range and with the least
// content each layout can hold.
struct RoundTrip {
  const char* name;
  DsLayout layout;
  std::uint32_t chksum;
  std::uint16_t vid;
  std::uint32_t did;
  Bytes content;
};

class DsImageRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(DsImageRoundTrip, DecodesWhatWasEncoded) {
  const RoundTrip& r = GetParam();
  Bytes image = codec::encodeDsImage(r.chksum, r.vid, r.did, r.content.data(), r.content.size(), r.layout);
  codec::DsImage d = codec::decodeDsImage(image.data(), image.size(), r.layout);
  ASSERT_FALSE(d.empty);
  EXPECT_EQ(d.chksum, r.chksum);
  EXPECT_EQ(d.vid, r.vid);
  EXPECT_EQ(d.did, r.did);
  EXPECT_EQ(Bytes(image.begin() + d.contentOffset, image.end()), r.content);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, DsImageRoundTrip,
    ::testing::Values(RoundTrip{"standard_worked", DsLayout::Standard, 0x11223344, 0x1234, 0x0A0B0C, kContentLittle},
                      RoundTrip{"v3_worked", DsLayout::V3, 0x11223344, 0x1234, 0x0A0B0C, kContentBig},
                      RoundTrip{"standard_largest", DsLayout::Standard, 0xFFFFFFFF, 0xFFFF, 0xFFFFFF, Bytes(300, 0xA5)},
                      RoundTrip{"v3_largest", DsLayout::V3, 0xFFFFFFFF, 0xFFFF, 0xFFFFFF, Bytes(300, 0xA5)},
                      RoundTrip{"standard_no_content", DsLayout::Standard, 0, 1, 0, {}},
                      // V3 counts the content alone: one empty entry is its smallest set
                      RoundTrip{"v3_one_empty_entry", DsLayout::V3, 0, 1, 0, hex("0040 02 00")}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

TEST(DsImage, CrcMessageNamesTheLayoutAndShowsTheImage) {
  Bytes image = kImages[0].image;
  image[0] ^= 1;
  EXPECT_EQ(
      errorOf(image, DsLayout::Standard),
      "Data storage check failed. Please contact developer! V3 = False, data: D1 88 1E 00 11 22 33 44 12 34 "
      "0A 0B 0C 00 00 10 00 00 03 41 42 43 40 00 01 02 01 02 40 00 02 00");
}

TEST(DsImage, WrongSizeShowsBothCounts) {
  EXPECT_EQ(errorOf({}, DsLayout::Standard), "Wrong data storage size: -2/0");
  EXPECT_EQ(errorOf({}, DsLayout::V3), "Wrong data storage size: -19/0");
  Bytes longer = kImages[0].image;
  longer.push_back(0);
  EXPECT_EQ(errorOf(longer, DsLayout::Standard), "Wrong data storage size: 31/30");
}

TEST(DsImage, TwoBytesAreNoSetWhateverTheyHold) {
  Bytes two = {0xAB, 0xCD};
  EXPECT_TRUE(codec::decodeDsImage(two.data(), two.size(), DsLayout::Standard).empty);
}

TEST(DsImage, VendorZeroIsNoSetEvenWithABadCrc) {
  Bytes image =
      codec::encodeDsImage(7, 0, 9, kContentLittle.data(), kContentLittle.size(), DsLayout::Standard);
  image[0] ^= 0xFF;
  EXPECT_TRUE(codec::decodeDsImage(image.data(), image.size(), DsLayout::Standard).empty);
}

TEST(DsImage, ASetWithoutEntries) {
  Bytes standard = codec::encodeDsImage(1, 2, 3, nullptr, 0, DsLayout::Standard);
  EXPECT_EQ(standard.size(), 15u);
  EXPECT_EQ(standard[2], 13);
  codec::DsImage d = codec::decodeDsImage(standard.data(), standard.size(), DsLayout::Standard);
  EXPECT_FALSE(d.empty);
  EXPECT_EQ(d.contentOffset, 15u);
  // V3 counts the content alone: no entries is length 0, which is no set
  Bytes v3 = codec::encodeDsImage(1, 2, 3, nullptr, 0, DsLayout::V3);
  EXPECT_EQ(v3.size(), 19u);
  EXPECT_EQ(v3[5], 0);
  EXPECT_TRUE(codec::decodeDsImage(v3.data(), v3.size(), DsLayout::V3).empty);
}

TEST(DsImage, TheLengthFieldCountsWhatIsEncoded) {
  Bytes content(300, 0x11);
  Bytes image = codec::encodeDsImage(1, 2, 3, content.data(), content.size(), DsLayout::Standard);
  EXPECT_EQ(image.size(), 315u);
  EXPECT_EQ(image[2] | image[3] << 8, 313);
  Bytes v3 = codec::encodeDsImage(1, 2, 3, content.data(), content.size(), DsLayout::V3);
  EXPECT_EQ(v3[5] | v3[6] << 8, 300);
}

TEST(DsImage, RefusesWhatDoesNotFit) {
  EXPECT_THROW(codec::encodeDsImage(1, 2, 0x1000000, nullptr, 0, DsLayout::Standard), codec::DsImageRange);
  EXPECT_NO_THROW(codec::encodeDsImage(1, 2, 0xFFFFFF, nullptr, 0, DsLayout::Standard));
  Bytes huge(0xFFFF - 12, 0);
  EXPECT_THROW(codec::encodeDsImage(1, 2, 3, huge.data(), huge.size(), DsLayout::Standard),
               codec::DsImageRange);
  EXPECT_NO_THROW(codec::encodeDsImage(1, 2, 3, huge.data(), huge.size() - 1, DsLayout::Standard));
  EXPECT_NO_THROW(codec::encodeDsImage(1, 2, 3, huge.data(), huge.size(), DsLayout::V3));
}

}  // namespace
