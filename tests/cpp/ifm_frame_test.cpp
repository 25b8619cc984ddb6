// ifm_frame_test.cpp — the ifm USB frame: bodies framed byte for byte, frames split off a buffer whole
// and byte at a time, round trips, malformed headers (start bytes, length field) and lengths beyond any body.
#include "vendors/ifm/ifm_frame.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using ifm::Bytes;

Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct FrameVector {
  const char* name;
  std::string body;
  std::string field;  // the ten length characters on the wire
};

class FrameVectors : public ::testing::TestWithParam<FrameVector> {};

TEST_P(FrameVectors, EncodeDecodeAndByteAtATime) {
  const FrameVector& v = GetParam();
  Bytes wire = concat(concat(Bytes{0x01, 0x01}, bytesOf(v.field)), bytesOf(v.body));
  EXPECT_EQ(ifm::encodeFrame(v.body), wire);
  ifm::Decoded whole = ifm::decodeFrame(wire.data(), wire.size());
  EXPECT_EQ(whole.body, v.body);
  EXPECT_EQ(whole.used, wire.size());
  // one frame followed by the start of the next: only the first is used
  Bytes two = concat(wire, Bytes{0x01});
  EXPECT_EQ(ifm::decodeFrame(two.data(), two.size()).used, wire.size());
  for (std::size_t n = 0; n < wire.size(); ++n) EXPECT_EQ(ifm::decodeFrame(wire.data(), n).used, 0u) << n;
}

const std::string k42(42, 'x');
const std::string kProbe = R"({"code":"request","cid":7317,"adr":"/deviceinfo/serialnumber/getdata"})";

INSTANTIATE_TEST_SUITE_P(Bodies, FrameVectors,
                         ::testing::Values(FrameVector{"empty", "", "1000000000"},
                                           FrameVector{"fortyTwo", k42, "100000002A"},
                                           FrameVector{"linkProbe", kProbe, "1000000046"},
                                           FrameVector{"long", std::string(0x1ABC, 'a'), "1000001ABC"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IfmFrame, LowerCaseLengthDigitsAreRead) {
  Bytes wire = concat(concat(Bytes{0x01, 0x01}, bytesOf("100000002a")), bytesOf(k42));
  EXPECT_EQ(ifm::decodeFrame(wire.data(), wire.size()).body, k42);
  EXPECT_EQ(ifm::bodyLength(wire.data(), 12), 42u);
}

struct BadHeader {
  const char* name;
  Bytes header;
  const char* message;
  bool notHex = false;  // a conversion error of the length field, not a refused frame
};

class BadHeaders : public ::testing::TestWithParam<BadHeader> {};

TEST_P(BadHeaders, AreRefused) {
  const BadHeader& v = GetParam();
  try {
    ifm::bodyLength(v.header.data(), v.header.size());
    FAIL() << "accepted";
  } catch (const ifm::FrameError& e) {
    EXPECT_EQ(std::string(e.what()), v.message);
    EXPECT_EQ(dynamic_cast<const ifm::LengthError*>(&e) != nullptr, v.notHex);
  }
  // a buffer waits for a whole header before it reads the length field
  Bytes wire = concat(v.header, bytesOf("{}"));
  if (v.header.size() == ifm::kHeaderSize || !v.notHex) {
    EXPECT_THROW(ifm::decodeFrame(wire.data(), wire.size()), ifm::FrameError);
  } else {
    EXPECT_EQ(ifm::decodeFrame(wire.data(), wire.size()).used, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BadHeaders,
    ::testing::Values(
        BadHeader{"startByte", concat(Bytes{0x02, 0x01}, bytesOf("100000002A")),
                  "Invalid header received: 02.01.31.30.30.30.30.30.30.30.32.41"},
        BadHeader{"secondByte", concat(Bytes{0x01, 0x00}, bytesOf("100000002A")),
                  "Invalid header received: 01.00.31.30.30.30.30.30.30.30.32.41"},
        BadHeader{"oneByte", Bytes{0x01}, "Invalid header received: 01"},
        BadHeader{"notHex", concat(Bytes{0x01, 0x01}, bytesOf("10000000ZZ")),
                  "invalid literal for int() with base 16: '10000000ZZ'", true},
        // int() would take these; the master writes plain digits
        BadHeader{"prefixed", concat(Bytes{0x01, 0x01}, bytesOf("0x0000002A")),
                  "invalid literal for int() with base 16: '0x0000002A'", true},
        BadHeader{"shortNotHex", concat(Bytes{0x01, 0x01}, bytesOf("1 2")),
                  "invalid literal for int() with base 16: '1 2'", true},
        BadHeader{"emptyField", Bytes{0x01, 0x01}, "invalid literal for int() with base 16: ''", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct Announced {
  const char* name;
  std::string field;  // what came after 01 01, up to ten characters
  std::uint64_t length;
};

class Announcements : public ::testing::TestWithParam<Announced> {};

// A short header or a field not beginning with 1 is read as it came: the length it gives is far
// beyond any body, and a buffer holding a little of it just waits for more.
TEST_P(Announcements, AreReadAsTheyCame) {
  const Announced& v = GetParam();
  Bytes header = concat(Bytes{0x01, 0x01}, bytesOf(v.field));
  EXPECT_EQ(ifm::bodyLength(header.data(), header.size()), v.length);
  if (header.size() == ifm::kHeaderSize) {
    Bytes wire = concat(header, bytesOf(k42));
    EXPECT_EQ(ifm::decodeFrame(wire.data(), wire.size()).used, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, Announcements,
                         ::testing::Values(Announced{"notBeginningWithOne", "0000000010", 0x1000000010ULL},
                                           Announced{"allF", "FFFFFFFFFF", 0xEFFFFFFFFFULL},
                                           Announced{"tenByteHeader", "10000000", 0x1010000000ULL},
                                           Announced{"oneDigit", "2", 0x1000000002ULL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IfmFrame, AWrongStartIsKnownFromTheFirstByte) {
  Bytes one{0x7B};
  EXPECT_THROW(ifm::decodeFrame(one.data(), one.size()), ifm::FrameError);
  Bytes good{0x01};
  EXPECT_EQ(ifm::decodeFrame(good.data(), good.size()).used, 0u);
}

TEST(IfmFrame, OnlyTheFirstTwelveBytesAreTheHeader) {
  Bytes wire = ifm::encodeFrame("AB");  // the body's digits are no part of the length
  EXPECT_EQ(ifm::bodyLength(wire.data(), wire.size()), 2u);
}

}  // namespace
