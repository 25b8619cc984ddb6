// ifm_frame_test.cpp — the ifm USB frame: bodies framed byte for byte, frames split off a buffer whole
// and byte at a time, round trips, and malformed headers (start bytes, length field, announced size).
#include "vendors/ifm/ifm_frame.hpp"

#include <gtest/gtest.h>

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
  Bytes wire = concat(v.header, bytesOf("{}"));
  EXPECT_THROW(ifm::decodeFrame(wire.data(), wire.size()), ifm::FrameError);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BadHeaders,
    ::testing::Values(
        BadHeader{"startByte", concat(Bytes{0x02, 0x01}, bytesOf("100000002A")),
                  "Invalid header received: 02.01.31.30.30.30.30.30.30.30.32.41"},
        BadHeader{"secondByte", concat(Bytes{0x01, 0x00}, bytesOf("100000002A")),
                  "Invalid header received: 01.00.31.30.30.30.30.30.30.30.32.41"},
        BadHeader{"notHex", concat(Bytes{0x01, 0x01}, bytesOf("10000000ZZ")),
                  "Invalid length received: 01.01.31.30.30.30.30.30.30.30.5a.5a", true},
        BadHeader{"notBeginningWithOne", concat(Bytes{0x01, 0x01}, bytesOf("0000000010")),
                  "Reply too long: 68719476752 bytes announced"},
        BadHeader{"beyondTheCap", concat(Bytes{0x01, 0x01}, bytesOf("1001000001")),
                  "Reply too long: 16777217 bytes announced"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IfmFrame, AWrongStartIsKnownFromTheFirstByte) {
  Bytes one{0x7B};
  EXPECT_THROW(ifm::decodeFrame(one.data(), one.size()), ifm::FrameError);
  Bytes good{0x01};
  EXPECT_EQ(ifm::decodeFrame(good.data(), good.size()).used, 0u);
}

TEST(IfmFrame, TheCapIsTheCallersChoice) {
  Bytes wire = ifm::encodeFrame(k42);
  EXPECT_EQ(ifm::bodyLength(wire.data(), 12, 42), 42u);
  EXPECT_THROW(ifm::bodyLength(wire.data(), 12, 41), ifm::FrameError);
}

}  // namespace
