// turck_frame_test.cpp — Turck request frames byte for byte, the CRC-16/MCRF4XX, the reply check
// (accepted, malformed, cut at every length, arriving byte by byte), ISDU answers, discovery
// datagrams, port records and the composed PD-out image.
#include "vendors/turck/turck_frame.hpp"

#include <gtest/gtest.h>

#include "hex_bytes.hpp"

#include <optional>
#include <string>

#include "codec/crc16_mcrf4xx.hpp"

namespace {

using turck::Bytes;

using qvtest::hex;

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---------------------------------------------------------------- CRC

TEST(Crc16Mcrf4xx, CheckValueAndEmpty) {
  const std::string check = "123456789";
  EXPECT_EQ(codec::crc16Mcrf4xx(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x6F91);
  EXPECT_EQ(codec::crc16Mcrf4xx(nullptr, 0), 0xFFFF);
}

TEST(Crc16Mcrf4xx, ReflectBits) {
  EXPECT_EQ(codec::reflectBits(16, 0x0001), 0x8000u);
  EXPECT_EQ(codec::reflectBits(8, 0x1FF), 0xFFu);
  EXPECT_EQ(codec::reflectBits(8, 0x03), 0xC0u);
  EXPECT_EQ(codec::reflectBits(0, 0x1234), 0u);
}

// ---------------------------------------------------------------- requests

struct RequestVector {
  const char* name;
  Bytes built;
  Bytes wire;
};

class TurckRequestVectors : public ::testing::TestWithParam<RequestVector> {};

TEST_P(TurckRequestVectors, Wire) {
  EXPECT_EQ(GetParam().built, GetParam().wire);
}

const Bytes kIsdu = {0x09, 0x00, 0x3C};
const Bytes kPdIn = {0x07, 0x00, 0x3C};
const Bytes kPdOut = {0x08, 0x00, 0x3C};
const Bytes kName = {0x01, 0x00, 0x2D};

Bytes pdOutFrame() {
  return turck::request(turck::kWrite, kPdOut, 1, turck::pdOutContent({0x11, 0x22}));
}

Bytes tail(const Bytes& b, size_t n) {
  return Bytes(b.end() - static_cast<long>(n), b.end());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TurckRequestVectors,
    ::testing::Values(
        RequestVector{"isdu_object_read", turck::request(0x47, kIsdu, 0, {}),
                      hex("AA 47 09 08 00 09 00 3C 00 00 00 01 00 31 73")},
        RequestVector{"pd_in_port_2", turck::request(0x47, kPdIn, 2, {}),
                      hex("AA 47 09 08 00 07 00 3C 00 02 00 01 00 4A 7A")},
        RequestVector{"pd_in_port_3", turck::request(0x47, kPdIn, 3, {}),
                      hex("AA 47 09 08 00 07 00 3C 00 03 00 01 00 F1 66")},
        RequestVector{"command_without_object", turck::request(0x25, {}, 9, {1, 2}), hex("AA 25 01 00 00 3C 2D")},
        RequestVector{"isdu_read_request_port_0",
                      turck::request(0x48, kIsdu, 0, turck::isduIdent(0, 0x10, 0, turck::kIsduReadCode)),
                      hex("AA 48 09 10 00 09 00 3C 00 00 00 08 00 08 01 FE 4A 03 00 10 00 33 29")},
        RequestVector{"isdu_read_request_port_2",
                      turck::request(0x48, kIsdu, 0, turck::isduIdent(2, 16, 0, turck::kIsduReadCode)),
                      hex("AA 48 09 10 00 09 00 3C 00 00 00 08 00 08 03 FE 4A 03 00 10 00 88 1E")},
        RequestVector{"isdu_write_request",
                      turck::request(0x48, kIsdu, 0,
                                     concat(turck::isduIdent(1, 24, 0, turck::kIsduWriteCode), {0x01, 0x02})),
                      hex("AA 48 09 12 00 09 00 3C 00 00 00 0A 00 08 02 FE 4A 02 00 18 00 01 02 31 99")},
        RequestVector{"set_name", turck::request(0x48, kName, 0, {'a', 'b', 0}),
                      hex("AA 48 09 0B 00 01 00 2D 00 00 00 03 00 61 62 00 A3 B8")},
        RequestVector{"pd_out_tail", tail(pdOutFrame(), 2), hex("89 B0")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TurckRequests, WriteWithoutDataLooksLikeRead) {
  Bytes w = turck::request(0x48, kIsdu, 0, {});
  Bytes r = turck::request(0x47, kIsdu, 0, {});
  ASSERT_EQ(w.size(), 15u);
  EXPECT_EQ(Bytes(w.begin() + 2, w.end() - 2), Bytes(r.begin() + 2, r.end() - 2));
}

TEST(TurckRequests, PdOutContentPadsToTwentyBytes) {
  Bytes frame = pdOutFrame();
  EXPECT_EQ(frame.size(), 36u);
  EXPECT_EQ(frame[3], 0x1D);
  EXPECT_EQ(frame[11], 0x15);
  EXPECT_EQ(turck::pdOutContent({}), concat({0x01}, Bytes(20, 0)));
  Bytes longData(25, 0x33);
  EXPECT_EQ(turck::pdOutContent(longData), concat({0x01}, longData));
}

TEST(TurckRequests, RefusesWhatDoesNotFit) {
  EXPECT_THROW(turck::request(0x48, kIsdu, 0, Bytes(0xFFFF - 7, 0)), turck::FieldRange);
  EXPECT_NO_THROW(turck::request(0x48, kIsdu, 0, Bytes(0xFFFF - 8, 0)));
  EXPECT_THROW(turck::isduIdent(255, 0, 0, 3), turck::FieldRange);
}

TEST(TurckRequests, IsduCodeGoesAsGiven) {
  EXPECT_EQ(turck::isduIdent(1, 0x1234, 5, Bytes{}), Bytes({0x08, 0x02, 0xFE, 0x4A, 0x12, 0x34, 0x05}));
  EXPECT_EQ(turck::isduIdent(1, 0x1234, 5, Bytes{0x03, 0x09}),
            Bytes({0x08, 0x02, 0xFE, 0x4A, 0x03, 0x09, 0x12, 0x34, 0x05}));
}

// ---------------------------------------------------------------- replies

Bytes reply(std::uint8_t cmd, std::uint8_t marker, const Bytes& payload) {
  Bytes out{0xAA, cmd, marker, static_cast<std::uint8_t>(payload.size() & 0xFF),
            static_cast<std::uint8_t>(payload.size() >> 8)};
  out.insert(out.end(), payload.begin(), payload.end());
  std::uint16_t crc = codec::crc16Mcrf4xx(out.data(), out.size());
  out.push_back(crc & 0xFF);
  out.push_back(crc >> 8);
  return out;
}

TEST(TurckReplies, KnownAnswers) {
  Bytes isdu = hex("AA 47 49 0A 00 08 03 FE 4A 00 00 10 00 12 34 1D F0");
  EXPECT_EQ(reply(0x47, 'I', hex("08 03 FE 4A 00 00 10 00 12 34")), isdu);
  turck::Span s = turck::checkReply(0x47, isdu.data(), isdu.size(), true);
  EXPECT_EQ(s.offset, 5u);
  EXPECT_EQ(s.size, 10u);
  Bytes empty = hex("AA 47 49 00 00 1A 4D");
  EXPECT_EQ(turck::checkReply(0x47, empty.data(), empty.size(), true).size, 0u);
  Bytes mac = reply(0x25, 'A', hex("03 02 01 46 07 00"));
  EXPECT_EQ(turck::checkReply(0x25, mac.data(), mac.size(), false).size, 6u);
}

struct BadReply {
  const char* name;
  Bytes data;
  std::uint8_t cmd;
  bool hasGom;
  turck::ReplyError::Kind kind;
};

class TurckBadReplies : public ::testing::TestWithParam<BadReply> {};

TEST_P(TurckBadReplies, Refused) {
  const BadReply& b = GetParam();
  try {
    turck::checkReply(b.cmd, b.data.data(), b.data.size(), b.hasGom);
    FAIL() << "accepted";
  } catch (const turck::ReplyError& e) {
    EXPECT_EQ(e.kind, b.kind);
  }
}

Bytes badCrc() {
  Bytes r = reply(0x47, 'I', {1, 2, 3});
  r.back() ^= 0x01;
  return r;
}

Bytes longer() {
  return concat(reply(0x47, 'I', {1, 2}), {0x00});
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, TurckBadReplies,
    ::testing::Values(BadReply{"underrun", hex("AA 47 49 00 00 1A"), 0x47, true, turck::ReplyError::Underrun},
                      BadReply{"empty", {}, 0x47, true, turck::ReplyError::Underrun},
                      BadReply{"start_byte", hex("AB 47 49 00 00 1A 4D"), 0x47, true, turck::ReplyError::Invalid},
                      BadReply{"other_command", reply(0x48, 'I', {}), 0x47, true, turck::ReplyError::Invalid},
                      BadReply{"command_marker_for_object", reply(0x47, 'A', {}), 0x47, true,
                               turck::ReplyError::Invalid},
                      BadReply{"object_marker_for_command", reply(0x25, 'I', {}), 0x25, false,
                               turck::ReplyError::Invalid},
                      BadReply{"longer_than_length", longer(), 0x47, true, turck::ReplyError::Length},
                      BadReply{"checksum", badCrc(), 0x47, true, turck::ReplyError::Checksum}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TurckReplies, ChecksumNamesExpectedValue) {
  Bytes r = badCrc();
  try {
    turck::checkReply(0x47, r.data(), r.size(), true);
    FAIL();
  } catch (const turck::ReplyError& e) {
    EXPECT_EQ(e.expected, codec::crc16Mcrf4xx(r.data(), r.size() - 2));
  }
}

TEST(TurckReplies, EveryCutIsRefused) {
  Bytes r = reply(0x47, 'I', hex("08 03 FE 4A 00 00 10 00 12 34"));
  for (size_t cut = 0; cut < r.size(); ++cut)
    EXPECT_THROW(turck::checkReply(0x47, r.data(), cut, true), turck::ReplyError) << cut;
}

// Byte by byte, as TCP may deliver it: the size is unknown until the length field is there, then fixed.
TEST(TurckReplies, SizeKnownFromTheLengthField) {
  Bytes r = reply(0x47, 'I', Bytes(300, 0x5A));
  for (size_t n = 0; n <= r.size(); ++n) {
    std::size_t need = turck::replySize(r.data(), n);
    EXPECT_EQ(need, n < 5 ? 0u : r.size()) << n;
  }
  Bytes junk = hex("DE AD BE EF");
  EXPECT_EQ(turck::replySize(junk.data(), junk.size()), junk.size());
  EXPECT_EQ(turck::replySize(junk.data(), 1), 1u);
}

TEST(TurckText, StringsAndDottedNumbers) {
  Bytes t = {'a', 'b', 0, 'c'};
  EXPECT_EQ(turck::textLength(t.data(), t.size()), 2u);
  EXPECT_EQ(turck::textLength(t.data(), 2), 2u);
  EXPECT_EQ(turck::textLength(Bytes{0, 'x'}.data(), 2), 0u);
  EXPECT_EQ(turck::dotted(hex("01 02 A8 C0").data(), 4), "192.168.2.1");
  EXPECT_EQ(turck::dotted(hex("C0 A8 02 01").data(), 4), "1.2.168.192");
  EXPECT_EQ(turck::dotted(nullptr, 0), "");
  EXPECT_EQ(turck::macText(hex("00 07 46 AB CD EF").data(), 6), "00:07:46:ab:cd:ef");
}

// ---------------------------------------------------------------- ISDU answers

struct IsduCase {
  const char* name;
  Bytes answer;
  turck::IsduVerdict::Kind kind;
  std::uint16_t code;
};

class TurckIsduCases : public ::testing::TestWithParam<IsduCase> {};

// Asked: port 2 (wire 03), index 0x0010, subindex 0.
TEST_P(TurckIsduCases, Judged) {
  const IsduCase& c = GetParam();
  turck::IsduVerdict v = turck::judgeIsdu(c.answer.data(), c.answer.size(), 2, 0x10, 0);
  EXPECT_EQ(v.kind, c.kind);
  if (v.kind == turck::IsduVerdict::Error) {
    EXPECT_EQ(v.code, c.code);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TurckIsduCases,
    ::testing::Values(
        IsduCase{"data", hex("08 03 FE 4A 00 00 10 00 12 34"), turck::IsduVerdict::Data, 0},
        IsduCase{"no_data", hex("08 03 FE 4A 00 00 10 00"), turck::IsduVerdict::Data, 0},
        IsduCase{"device_error", hex("08 03 FE 4A 01 00 10 00 00 00 80 11"), turck::IsduVerdict::Error, 0x8011},
        IsduCase{"master_error", hex("08 00 FE 4A 01 FF FF 00 80 23"), turck::IsduVerdict::Error, 0x8023},
        IsduCase{"other_subindex", hex("08 03 FE 4A 00 00 10 01 12"), turck::IsduVerdict::Error, 0x8012},
        IsduCase{"other_port", hex("08 02 FE 4A 00 00 10 00 12"), turck::IsduVerdict::Unusable, 0},
        IsduCase{"other_index", hex("08 03 FE 4A 00 00 11 00 12"), turck::IsduVerdict::Unusable, 0},
        IsduCase{"bad_header", hex("09 03 FE 4A 00 00 10 00 12"), turck::IsduVerdict::Unusable, 0},
        IsduCase{"empty", {}, turck::IsduVerdict::Unusable, 0},
        IsduCase{"short_error_answer", hex("08 03 FE 4A 01 00 10 00"), turck::IsduVerdict::Unusable, 0},
        IsduCase{"short_master_error", hex("08 00 FE 4A 01 FF FF"), turck::IsduVerdict::Unusable, 0},
        IsduCase{"cut_before_subindex", hex("08 03 FE 4A 00 00 10"), turck::IsduVerdict::Unusable, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TurckIsduAnswer, StandAloneDecoder) {
  Bytes p = hex("08 03 FE 4A 00 00 10 00 12 34");
  turck::IsduAnswer a = turck::readIsduAnswer(p.data(), p.size());
  EXPECT_EQ(a.port, 2u);
  EXPECT_EQ(a.index, 16);
  EXPECT_EQ(a.subIdx, 0);
  EXPECT_EQ(a.dataOffset, 8u);
  for (size_t n = 1; n < 8; ++n) {
    try {
      turck::readIsduAnswer(p.data(), n);
      FAIL() << n;
    } catch (const turck::ContentError& e) {
      EXPECT_TRUE(e.underrun);
    }
  }
  Bytes bad = hex("08 03 FE 4A 01 00 10 00");
  try {
    turck::readIsduAnswer(bad.data(), bad.size());
    FAIL();
  } catch (const turck::ContentError& e) {
    EXPECT_FALSE(e.underrun);
  }
}

// ---------------------------------------------------------------- process-data out block

TEST(TurckPdOutBlock, PairsExchangedAndPadded) {
  Bytes three = turck::pdOutBlock(hex("01 02 03"));
  EXPECT_EQ(three, concat(hex("02 01 00 03"), Bytes(28, 0)));
  Bytes full(32);
  for (size_t i = 0; i < 32; ++i) full[i] = static_cast<std::uint8_t>(i);
  Bytes swapped = turck::pdOutBlock(full);
  ASSERT_EQ(swapped.size(), 32u);
  EXPECT_EQ(swapped[0], 1);
  EXPECT_EQ(swapped[31], 30);
  Bytes odd(full.begin(), full.begin() + 31);
  Bytes oddBlock = turck::pdOutBlock(odd);
  ASSERT_EQ(oddBlock.size(), 32u);
  EXPECT_EQ(oddBlock[30], 0x00);
  EXPECT_EQ(oddBlock[31], 30);
  EXPECT_EQ(turck::pdOutBlock({}), Bytes(32, 0));
}

// ---------------------------------------------------------------- process-data out image

// A 32-byte block: the given bytes, then zero bytes.
Bytes block(const std::string& text) {
  Bytes b = hex(text);
  b.resize(turck::kPdBlock, 0);
  return b;
}

Bytes image(std::uint8_t header, const std::vector<Bytes>& blocks, std::uint8_t second = 0) {
  Bytes out{header, second};
  for (const Bytes& b : blocks) out = concat(out, b);
  return out;
}

turck::PdOutWrite pins(std::optional<bool> sio, std::optional<bool> digital) {
  turck::PdOutWrite w;
  w.sio = sio;
  w.digital = digital;
  return w;
}

turck::PdOutWrite data(const std::string& text, std::optional<bool> digital = std::nullopt) {
  turck::PdOutWrite w = pins(std::nullopt, digital);
  w.pd = hex(text);
  return w;
}

const turck::PdOutWrite kKeep{};

struct PdOutCase {
  const char* name;
  Bytes base;
  std::vector<turck::PdOutWrite> writes;
  Bytes expected;
};

class TurckPdOutImages : public ::testing::TestWithParam<PdOutCase> {};

TEST_P(TurckPdOutImages, Composed) {
  const PdOutCase& c = GetParam();
  Bytes composed = turck::composePdOut(c.base, c.writes);
  EXPECT_EQ(composed, c.expected);
  // What was written is the next base: laying nothing over it changes nothing.
  EXPECT_EQ(turck::composePdOut(composed, std::vector<turck::PdOutWrite>(c.writes.size())), composed);
}

// Pin bits per port p: bit 2p SIO (pin 4), bit 2p+1 digital (pin 2).
INSTANTIATE_TEST_SUITE_P(
    Images, TurckPdOutImages,
    ::testing::Values(
        PdOutCase{"nothing_written_keeps_the_image_but_byte_1",
                  image(0x0B, {block("11 22"), block("33")}, 0x55), {kKeep, kKeep},
                  image(0x0B, {block("11 22"), block("33")})},
        PdOutCase{"pins_set_cleared_and_kept", image(0x09, {block(""), block("")}),
                  {pins(false, true), pins(true, std::nullopt)}, image(0x0E, {block(""), block("")})},
        PdOutCase{"all_four_ports_cleared", image(0xFF, {block(""), block(""), block(""), block("")}),
                  std::vector<turck::PdOutWrite>(4, pins(false, false)),
                  image(0x00, {block(""), block(""), block(""), block("")})},
        PdOutCase{"data_swapped_into_its_own_block", image(0x03, {block("11 22"), block("33 44")}),
                  {kKeep, data("01 02 03")}, image(0x03, {block("11 22"), block("02 01 00 03")})},
        PdOutCase{"empty_data_clears_the_block", image(0x00, {block("11 22")}), {data("")},
                  image(0x00, {block("")})},
        PdOutCase{"data_and_pins_of_one_port", image(0x00, {block("AA")}), {data("01 02", true)},
                  image(0x02, {block("02 01")})},
        PdOutCase{"empty_base_reads_as_zero", {}, {kKeep, pins(true, std::nullopt)},
                  image(0x04, {block(""), block("")})},
        PdOutCase{"base_cut_inside_a_block", concat(image(0x01, {block("11")}), hex("21 22 23 24 25")),
                  {kKeep, kKeep, kKeep}, image(0x01, {block("11"), block("21 22 23 24 25"), block("")})},
        PdOutCase{"base_with_only_the_header", hex("0C"), {kKeep, data("07")},
                  image(0x0C, {block(""), block("00 07")})},
        PdOutCase{"pins_past_port_3_have_no_bits",
                  image(0x80, {block(""), block(""), block(""), block(""), block("44")}),
                  {kKeep, kKeep, kKeep, kKeep, pins(true, true)},
                  image(0x80, {block(""), block(""), block(""), block(""), block("44")})},
        PdOutCase{"no_ports", image(0xFF, {block("11")}), {}, hex("00 00")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- event history

Bytes historyRecord(std::uint8_t slot, std::uint8_t portByte) {
  return {slot, 0, 0, 0, portByte, 0xE4, 0x18, slot};
}

Bytes history(std::uint16_t offs, std::uint16_t num, std::size_t n, std::uint8_t portByte = 0x02) {
  Bytes h{static_cast<std::uint8_t>(offs), static_cast<std::uint8_t>(offs >> 8), static_cast<std::uint8_t>(num),
          static_cast<std::uint8_t>(num >> 8)};
  for (std::size_t i = 0; i < n; ++i) h = concat(h, historyRecord(static_cast<std::uint8_t>(i), portByte));
  return h;
}

std::vector<int> slots(const std::vector<turck::HistoryEntry>& entries) {
  std::vector<int> out;
  for (const auto& e : entries) out.push_back(e.record[0]);
  return out;
}

TEST(TurckEventHistory, RingOrderAndStamps) {
  Bytes h = history(1, 4, 4);
  auto all = turck::parseHistory(h.data(), h.size());
  EXPECT_EQ(slots(all), (std::vector<int>{1, 2, 3, 0}));
  for (const auto& e : all) EXPECT_TRUE(e.stamped);
  Bytes one = history(1, 1, 4);
  auto newest = turck::parseHistory(one.data(), one.size());
  EXPECT_EQ(newest[3].record[0], 0);
  EXPECT_TRUE(newest[3].stamped);
  EXPECT_FALSE(newest[0].stamped || newest[1].stamped || newest[2].stamped);
  Bytes wrapAll = history(4, 9, 4);
  EXPECT_EQ(slots(turck::parseHistory(wrapAll.data(), wrapAll.size())), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(all[0].record, hex("01 00 00 00 E4 18 01"));
}

TEST(TurckEventHistory, PortsAndMalformed) {
  Bytes h = concat(history(0, 0, 0), concat(historyRecord(0, 0x13), historyRecord(1, 0x10)));
  auto e = turck::parseHistory(h.data(), h.size());
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].port, 2);
  EXPECT_EQ(e[1].port, -1);
  Bytes empty = history(0, 0, 0);
  EXPECT_TRUE(turck::parseHistory(empty.data(), empty.size()).empty());
  Bytes trailing = concat(history(0, 1, 2), {1, 2, 3});
  EXPECT_EQ(turck::parseHistory(trailing.data(), trailing.size()).size(), 2u);
  Bytes bad = history(9, 0, 4);
  EXPECT_THROW(turck::parseHistory(bad.data(), bad.size()), turck::HistoryError);
  EXPECT_THROW(turck::parseHistory(bad.data(), 3), turck::HistoryError);
}

// ---------------------------------------------------------------- discovery

TEST(TurckDiscovery, Requests) {
  Bytes b = turck::discoveryBroadcast();
  ASSERT_EQ(b.size(), 178u);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 10), hex("5E 13 06 03 02 01 01 78 30 30"));
  EXPECT_EQ(Bytes(b.end() - 3, b.end()), hex("78 30 30"));
  Bytes a = turck::discoveryAddressed(hex("00 07 46 01 02 03"));
  ASSERT_EQ(a.size(), 255u);
  EXPECT_EQ(Bytes(a.begin(), a.begin() + 7), hex("5E 13 06 03 04 01 0C"));
  EXPECT_EQ(Bytes(a.begin() + 20, a.begin() + 26), hex("00 07 46 01 02 03"));
  EXPECT_EQ(a[141], 0x2D);
  EXPECT_EQ(Bytes(a.begin() + 142, a.begin() + 148), hex("00 01 00 00 00 6C"));
  for (size_t i = 7; i < a.size(); ++i)
    if ((i < 20 || i >= 26) && (i < 141 || i >= 148)) {
      EXPECT_EQ(a[i], 0) << i;
    }
}

Bytes discoveryReply() {
  Bytes r(256, 0);
  Bytes head = hex("5E 13 06 03 04");
  std::copy(head.begin(), head.end(), r.begin());
  Bytes ip = hex("0A 01 A8 C0"), mac = hex("00 07 46 AB CD EF");
  std::copy(ip.begin(), ip.end(), r.begin() + 8);
  std::copy(mac.begin(), mac.end(), r.begin() + 20);
  r[44] = 'A', r[45] = 'B', r[46] = 'C';
  r[141] = 0x2D;
  r[148] = 'S', r[149] = '1';
  return r;
}

TEST(TurckDiscovery, Reply) {
  Bytes r = discoveryReply();
  turck::DiscoveryReply d = turck::decodeDiscovery(r.data(), r.size());
  EXPECT_EQ(d.address, "192.168.1.10");
  EXPECT_EQ(d.mac, "00:07:46:ab:cd:ef");
  EXPECT_EQ(std::string(r.begin() + d.nameOffset, r.begin() + d.nameOffset + d.nameSize), "ABC");
  EXPECT_EQ(std::string(r.begin() + d.stationOffset, r.begin() + d.stationOffset + d.stationSize), "S1");
  EXPECT_EQ(d.requestId, 0x2D);
}

TEST(TurckDiscovery, MalformedReplies) {
  Bytes r = discoveryReply();
  try {
    turck::decodeDiscovery(r.data(), 255);
    FAIL();
  } catch (const turck::DiscoveryError& e) {
    EXPECT_TRUE(e.length);
  }
  r[4] = 0x05;
  try {
    turck::decodeDiscovery(r.data(), r.size());
    FAIL();
  } catch (const turck::DiscoveryError& e) {
    EXPECT_FALSE(e.length);
  }
}

// ---------------------------------------------------------------- port records

TEST(TurckPortRecord, Decode) {
  Bytes zero(16, 0);
  turck::PortRecord z = turck::decodeRecord(zero.data());
  EXPECT_EQ(z.mode, turck::PinMode::Operate);
  EXPECT_EQ(z.dsCode, 0u);
  EXPECT_TRUE(z.diagPdinInvalid);
  EXPECT_FALSE(z.rev10);
  Bytes full = hex("7B 00 B5 00 00 00 00 00 34 12 0C 0B 0A 00 00 00");
  turck::PortRecord f = turck::decodeRecord(full.data());
  EXPECT_EQ(f.mode, turck::PinMode::Operate);
  EXPECT_EQ(f.inspLevel, 3u);
  EXPECT_EQ(f.dsCode, 3u);
  EXPECT_TRUE(f.quickStartup);
  EXPECT_TRUE(f.rev10);
  EXPECT_TRUE(f.diagPdinInvalid);
  EXPECT_EQ(f.diagDeactivate, 0x04u);
  EXPECT_EQ(f.mapIn, 3u);
  EXPECT_EQ(f.mapOut, 2u);
  EXPECT_EQ(f.vid, 4660u);
  EXPECT_EQ(f.did, 658188u);
  for (std::uint8_t code = 0; code < 16; ++code) {
    Bytes rec(16, 0);
    rec[0] = code;
    turck::PinMode want = code == 4 ? turck::PinMode::SioInput
                          : code == 8 ? turck::PinMode::SioParamInput
                                      : turck::PinMode::Operate;
    EXPECT_EQ(turck::decodeRecord(rec.data()).mode, want) << int(code);
  }
  Bytes sio(16, 0);
  sio[0] = 0x34;
  EXPECT_EQ(turck::decodeRecord(sio.data()).mode, turck::PinMode::SioInput);
  EXPECT_EQ(turck::decodeRecord(sio.data()).dsCode, 3u);
}

TEST(TurckPortRecord, Byte0) {
  EXPECT_EQ(turck::recordByte0(0x42, turck::PinMode::Operate, 2, 3), 0x72);
  EXPECT_EQ(turck::recordByte0(0x42, turck::PinMode::SioInput, 2, 0), 0x44);
  EXPECT_EQ(turck::recordByte0(0x00, turck::PinMode::Operate, 3, 2), 0x23);
  EXPECT_EQ(turck::recordByte0(0xFF, turck::PinMode::SioParamInput, 3, 1), 0xD8);
}

TEST(TurckPortRecord, Count) {
  EXPECT_EQ(turck::portCount(70), 4u);
  EXPECT_EQ(turck::portCount(134), 8u);
  EXPECT_EQ(turck::portCount(70 + 15), 4u);
  EXPECT_EQ(turck::portCount(5), 0u);
}

}  // namespace
