// ifm_push_test.cpp — push requests of ifm masters: whole requests, every prefix (byte at a time),
// requests back to back, and requests that can never be valid (headers, chunk sizes, limits).
#include "vendors/ifm/ifm_push.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

const char kHead[] = "POST /varnix HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nContent-Type: application/json\r\n"
                     "Transfer-Encoding: chunked\r\n\r\n";

ifm::PushRequest parse(const std::string& wire, const ifm::PushLimits& limits = {}) {
  return ifm::parsePushRequest(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size(), limits);
}

struct PushVector {
  const char* name;
  std::string wire;
  std::string body;
};

class PushVectors : public ::testing::TestWithParam<PushVector> {};

TEST_P(PushVectors, WholeEveryPrefixAndBackToBack) {
  const PushVector& v = GetParam();
  ifm::PushRequest whole = parse(v.wire);
  EXPECT_EQ(whole.body, v.body);
  EXPECT_EQ(whole.used, v.wire.size());
  for (std::size_t n = 0; n < v.wire.size(); ++n) EXPECT_EQ(parse(v.wire.substr(0, n)).used, 0u) << n;
  ifm::PushRequest first = parse(v.wire + v.wire.substr(0, 7));
  EXPECT_EQ(first.used, v.wire.size());
  EXPECT_EQ(first.body, v.body);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PushVectors,
    ::testing::Values(
        PushVector{"OneChunk", std::string(kHead) + "c\r\n{\"cid\":7317}\r\n0\r\n\r\n", "{\"cid\":7317}"},
        PushVector{"ThreeChunks", std::string(kHead) + "4\r\n{\"a\"\r\n2\r\n:1\r\n1\r\n}\r\n0\r\n\r\n", "{\"a\":1}"},
        PushVector{"UpperCaseSize", std::string(kHead) + "A\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
        PushVector{"EmptyBody", std::string(kHead) + "0\r\n\r\n", ""},
        // octets that are not UTF-8 pass: decoding is the caller's, once the body is whole
        PushVector{"RawOctets", std::string(kHead) + "2\r\n\xc3\xa9\r\n0\r\n\r\n", "\xc3\xa9"},
        PushVector{"LinesBeforeRequestLine", "\r\nnoise\r\n" + std::string(kHead) + "1\r\nx\r\n0\r\n\r\n", "x"},
        PushVector{"HeadersInOtherOrder",
                   "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nX: y\r\nContent-Type: application/json\r\n\r\n"
                   "1\r\nx\r\n0\r\n\r\n",
                   "x"},
        // the body need not end in four braces: the last chunk ends the request
        PushVector{"BodyEndingOtherwise", std::string(kHead) + "3\r\n[1]\r\n0\r\n\r\n", "[1]"},
        // the ordinary forms of an HTTP client: a media type with a charset, header names in any case,
        // a body of Content-Length octets, chunk extensions and trailer lines
        PushVector{"ContentTypeWithCharset",
                   "POST / HTTP/1.1\r\nContent-Type: application/json; charset=utf-8\r\n"
                   "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n",
                   "x"},
        PushVector{"HeaderNamesInOtherCase",
                   "POST / HTTP/1.1\r\ncontent-type:Application/JSON\r\nTRANSFER-ENCODING:  chunked\r\n\r\n"
                   "1\r\nx\r\n0\r\n\r\n",
                   "x"},
        PushVector{"ContentLengthBody",
                   "POST / HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 12\r\n\r\n{\"cid\":7317}",
                   "{\"cid\":7317}"},
        PushVector{"ChunkExtension", std::string(kHead) + "1;name=value\r\nx\r\n0\r\n\r\n", "x"},
        PushVector{"TrailerLines", std::string(kHead) + "1\r\nx\r\n0\r\nX: y\r\nZ: w\r\n\r\n", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadVector {
  const char* name;
  std::string wire;
  const char* reason;
};

class BadPushes : public ::testing::TestWithParam<BadVector> {};

TEST_P(BadPushes, Refused) {
  const BadVector& v = GetParam();
  try {
    parse(v.wire);
    FAIL() << "accepted";
  } catch (const ifm::PushError& e) {
    EXPECT_NE(std::string(e.what()).find(v.reason), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, BadPushes,
    ::testing::Values(
        BadVector{"ContentTypeNotJson",
                  "POST / HTTP/1.1\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n",
                  "not a JSON push"},
        BadVector{"NoContentType", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
                  "not a JSON push"},
        BadVector{"OtherTransferCoding",
                  "POST / HTTP/1.1\r\nContent-Type: application/json\r\nTransfer-Encoding: gzip\r\n\r\n",
                  "unsupported transfer coding"},
        BadVector{"LengthNotANumber", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", "invalid content length"},
        BadVector{"TwoLengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
                  "invalid content length"},
        BadVector{"LengthOverCap", "POST / HTTP/1.1\r\nContent-Length: 999999999\r\n\r\n", "request larger than"},
        BadVector{"NoRequestLine", "GET / HTTP/1.1\r\n\r\n" + std::string(9000, 'x') + "\r\n", "header too long"},
        BadVector{"SizeNotHex", std::string(kHead) + "zz\r\n", "invalid chunk size"},
        BadVector{"EmptySizeLine", std::string(kHead) + "\r\n", "invalid chunk size"},
        BadVector{"EndlessSizeLine", std::string(kHead) + std::string(300, '1'), "invalid chunk size"},
        BadVector{"ChunkLongerThanSize", std::string(kHead) + "1\r\nxy\r\n", "longer than its size"},
        BadVector{"ChunkOverCap", std::string(kHead) + "10001\r\n", "chunk larger than 65536"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PushRequest, KeepAliveFollowsTheVersionAndConnectionHeader) {
  const std::string body = "Content-Type: application/json\r\nContent-Length: 0\r\n";
  EXPECT_TRUE(parse("POST / HTTP/1.1\r\n" + body + "\r\n").keepAlive);
  EXPECT_FALSE(parse("POST / HTTP/1.1\r\nConnection: close\r\n" + body + "\r\n").keepAlive);
  EXPECT_FALSE(parse("POST / HTTP/1.0\r\n" + body + "\r\n").keepAlive);
  EXPECT_TRUE(parse("POST / HTTP/1.0\r\nConnection: Keep-Alive\r\n" + body + "\r\n").keepAlive);
}

TEST(PushBodySoFar, CompleteChunksOrTheOctetsThatArrived) {
  auto soFar = [](const std::string& wire) {
    return ifm::pushBodySoFar(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size());
  };
  const std::string head(kHead);
  EXPECT_EQ(soFar(head.substr(0, head.size() - 2)), "");  // headers not complete
  EXPECT_EQ(soFar(head + "2\r\n{}\r\n"), "{}");            // the last chunk never came
  EXPECT_EQ(soFar(head + "1\r\n{\r\n1\r\n}\r\n3\r\nab"), "{}");  // a chunk cut short is left out
  EXPECT_EQ(soFar(head + "1\r\n{\r\n1"), "{");                // so is a size line cut short
  EXPECT_EQ(soFar(head + "zz\r\n{}\r\n"), "");              // nothing after a bad size line
  EXPECT_EQ(soFar("POST / HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n{\"a\":"),
            "{\"a\":");
  EXPECT_EQ(soFar("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n{\"a\":"), "");  // no JSON content type
}

TEST(PushAnswer, StatusLineAndEmptyBody) {
  EXPECT_EQ(ifm::pushAnswer(200, false), "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(ifm::pushAnswer(400, true), "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST(Printable, NoLineBreakOfAPeerReachesTheLog) {
  EXPECT_EQ(ifm::printable("POST /x\r\n[12:00:00] ERROR: forged\n"), "POST /x\\r\\n[12:00:00] ERROR: forged\\n");
  EXPECT_EQ(ifm::printable(std::string("a\\b\t\x00\x7f\xc3\xa9", 8)), "a\\\\b\\t\\x00\\x7f\\xc3\\xa9");
}

TEST(PushLimits, RequestCapCountsEveryChunk) {
  ifm::PushLimits limits;
  limits.maxChunk = 16;
  limits.maxRequest = 200;
  std::string wire(kHead);
  for (int i = 0; i < 3; ++i) wire += "10\r\n" + std::string(16, 'a') + "\r\n";
  EXPECT_GT(parse(wire + "0\r\n\r\n", limits).used, 0u);
  for (int i = 0; i < 3; ++i) wire += "10\r\n" + std::string(16, 'a') + "\r\n";
  EXPECT_THROW(parse(wire + "0\r\n\r\n", limits), ifm::PushError);
}

// The last chunk and the line ends count against the cap: a request a few octets over it is refused.
TEST(PushLimits, RequestCapCountsTheWholeRequest) {
  for (const std::string& wire : {std::string(kHead) + "0\r\n\r\n", std::string(kHead) + "3\r\nabc\r\n0\r\n\r\n"}) {
    ifm::PushLimits limits;
    limits.maxRequest = wire.size();
    EXPECT_EQ(parse(wire, limits).used, wire.size()) << wire;
    for (std::size_t over : {1, 2, 3, 5, 7}) {
      limits.maxRequest = wire.size() - over;
      EXPECT_THROW(parse(wire, limits), ifm::PushError) << wire << over;
    }
  }
}

TEST(PushLimits, IncompleteRequestOverCapIsRefusedBeforeItEnds) {
  ifm::PushLimits limits;
  limits.maxRequest = 300;
  std::string wire = std::string(kHead) + "F\r\n" + std::string(15, 'a') + "\r\n";
  while (wire.size() <= 300) wire += "F\r\n" + std::string(15, 'a') + "\r\n";
  EXPECT_THROW(parse(wire, limits), ifm::PushError);
}

}  // namespace

// A header that fills the cap exactly is taken, and every prefix of it waits for more: a request the
// listener would take must never be refused while its octets are still arriving.
TEST(PushLimits, HeaderCapHoldsTheSameForARequestAndItsPrefixes) {
  const std::string head = "POST / HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 0\r\nX: ";
  ifm::PushLimits limits;
  limits.maxHeader = 96;
  const std::string full = head + std::string(limits.maxHeader - head.size() - 4, 'y') + "\r\n\r\n";
  ASSERT_EQ(full.size(), limits.maxHeader);
  EXPECT_EQ(parse(full, limits).used, full.size());
  for (std::size_t n = 0; n < full.size(); ++n) EXPECT_EQ(parse(full.substr(0, n), limits).used, 0u) << n;
  EXPECT_THROW(parse(head + std::string(limits.maxHeader - head.size() - 3, 'y') + "\r\n\r\n", limits),
               ifm::PushError);
}

TEST(PushRequest, WhatIsReadOnButNotParsedIsToldFromWhatIsMalformed) {
  auto unparsed = [](const std::string& wire) -> std::optional<ifm::PushUnparsed> {
    try {
      parse(wire);
    } catch (const ifm::PushUnparsed& e) {
      return e;
    } catch (const ifm::PushError&) {
    }
    return std::nullopt;
  };
  const std::string head(kHead);
  auto longer = unparsed(head + "2\r\n{}}}\r\n0\r\n\r\n");
  ASSERT_TRUE(longer);
  EXPECT_TRUE(longer->chunkLength);
  EXPECT_EQ(longer->length, 4u);
  EXPECT_EQ(longer->expected, 2u);
  EXPECT_EQ(unparsed(head + "1\r\nxyz")->length, 3u);  // the rest of the line has not come yet
  auto other = unparsed("POST / HTTP/1.1\r\nContent-Type: text/plain\r\n");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->chunkLength);
  EXPECT_TRUE(unparsed("POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n"));
  EXPECT_TRUE(unparsed("POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}"));  // no content type: read on
  EXPECT_FALSE(unparsed(head + "zz\r\n"));  // malformed: refused at once
}

TEST(PushEndMarker, FoundOnlyAfterTheFirstOctet) {
  auto end = [](const std::string& text) {
    return ifm::pushEndMarker(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  const std::string marker = "}}}}\r\n0\r\n\r\n";
  EXPECT_EQ(end(marker), 0u);
  EXPECT_EQ(end("x" + marker), 1 + marker.size());
  EXPECT_EQ(end("x" + marker + "POST "), 1 + marker.size());
  EXPECT_EQ(end("x" + marker.substr(0, marker.size() - 1)), 0u);
}
