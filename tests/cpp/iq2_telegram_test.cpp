// iq2_telegram_test.cpp — IQI requests byte for byte (the master's documented example telegrams),
// the checksum of answers, framing a stream byte by byte, the answer checks in their order, and the
// fields of status, ISDU, event and parameter answers.
#include "vendors/iq2/iq2_telegram.hpp"

#include <gtest/gtest.h>

#include "hex_bytes.hpp"

#include <string>
#include <vector>

namespace {

using iq2::Bytes;

using qvtest::hex;

Bytes req(std::uint8_t ch, std::uint8_t cmd, const std::string& data) {
  Bytes d = hex(data);
  return iq2::request(ch, cmd, d.data(), d.size());
}

// An answer as a master builds it: the request's frame with the confirmation bit on the command.
Bytes confirm(std::uint8_t ch, std::uint8_t cmd, const std::string& data) {
  return req(ch, cmd | 0x80, data);
}

std::string thrown(const Bytes& a, std::uint8_t ch, std::uint8_t cmd) {
  try {
    iq2::checkAnswer(a.data(), a.size(), ch, cmd);
  } catch (const iq2::TelegramError& e) {
    return e.what();
  }
  return "";
}

// ---------------------------------------------------------------- requests on the wire

struct Vector {
  const char* name;
  std::uint8_t channel;
  std::uint8_t command;
  const char* data;
  const char* wire;
};

class Requests : public ::testing::TestWithParam<Vector> {};

TEST_P(Requests, BuiltByteForByte) {
  const Vector& v = GetParam();
  EXPECT_EQ(req(v.channel, v.command, v.data), hex(v.wire));
}

TEST_P(Requests, ChecksumHoldsWhenFedBackAsAnswer) {
  Bytes t = hex(GetParam().wire);
  EXPECT_EQ(iq2::checksum6(t.data(), t.size()), t[1] & 0x3F);
}

TEST_P(Requests, FramedOnlyOnceWhole) {
  Bytes t = hex(GetParam().wire);
  for (size_t n = 0; n < t.size(); ++n) EXPECT_EQ(iq2::telegramLength(t.data(), n), 0u) << n;
  Bytes two = t;
  two.insert(two.end(), t.begin(), t.end());
  EXPECT_EQ(iq2::telegramLength(two.data(), two.size()), t.size());
}

// The master's documented telegrams: parameter reads and writes, status, service mode and the commands.
INSTANTIATE_TEST_SUITE_P(
    Iqi, Requests,
    ::testing::Values(Vector{"read_param_serial", 0x40, 0x12, "05", "03 43 12 05"},
                      Vector{"status_pd_in", 0x40, 0x22, "", "02 70 22"},
                      Vector{"reboot", 0x40, 0x11, "26 00", "04 67 11 26 00"},
                      Vector{"service_mode", 0xC0, 0x7F, "01", "03 E4 7F 01"},
                      Vector{"power_on", 0x40, 0x13, "01", "03 40 13 01"},
                      Vector{"power_off", 0x40, 0x13, "00", "03 51 13 00"},
                      Vector{"isdu_cache_off", 0x40, 0x11, "5A 00 00", "05 7F 11 5A 00 00"},
                      Vector{"isdu_cache_on", 0x40, 0x11, "5A 01 00", "05 6E 11 5A 01 00"},
                      Vector{"isdu_cache_fast", 0x40, 0x11, "5A 02 00", "05 5E 11 5A 02 00"},
                      Vector{"invalid_mseq_on", 0x40, 0x11, "16 02 01", "05 67 11 16 02 01"},
                      Vector{"invalid_mseq_off", 0x40, 0x11, "16 00 00", "05 57 11 16 00 00"},
                      Vector{"factory_reset", 0x40, 0x11, "27 00", "04 76 11 27 00"}),
    [](const ::testing::TestParamInfo<Vector>& info) { return std::string(info.param.name); });

TEST(IqiRequest, SendDataLimitIs254Bytes) {
  Bytes data(253, 0xA5);
  Bytes t = iq2::request(0x40, 0x23, data.data(), data.size());
  EXPECT_EQ(t[0], 255);
  EXPECT_EQ(t.size(), 256u);
  data.push_back(0);
  try {
    iq2::request(0x40, 0x23, data.data(), data.size());
    FAIL() << "255 bytes of send data were built";
  } catch (const iq2::TelegramError& e) {
    EXPECT_STREQ(e.what(), "IQI communication send data size is too big, more than 254 Bytes: 255 Bytes");
  }
}

TEST(IqiRequest, EmptyDataGivesCountTwo) {
  EXPECT_EQ(req(0x40, 0x28, "")[0], 2);
}

TEST(IqiChecksum, LengthByteIsNotCovered) {
  Bytes a = hex("03 43 12 05"), b = hex("09 43 12 05");
  EXPECT_EQ(iq2::checksum6(a.data(), a.size()), iq2::checksum6(b.data(), b.size()));
}

// ---------------------------------------------------------------- answers

TEST(IqiAnswer, ConfirmationGivesDataOffset) {
  Bytes a = confirm(0x40, 0x12, "41 31");
  EXPECT_EQ(iq2::checkAnswer(a.data(), a.size(), 0x40, 0x12), 3u);
  Bytes empty = confirm(0x40, 0x11, "");
  EXPECT_EQ(iq2::checkAnswer(empty.data(), empty.size(), 0x40, 0x11), 3u);
}

TEST(IqiAnswer, AnotherCommandsConfirmationIsToldApart) {
  struct Case {
    Bytes answer;
    bool another;
  } cases[] = {
      {confirm(0x40, 0x22, "05"), true},     // the status poll's answer to an ISDU start
      {confirm(0x40, 0x26, ""), false},      // its own
      {hex("04 00 16 01"), false},           // an error answer (channel 0), not a confirmation
      {req(0x40, 0x22, ""), false},          // no confirmed bit: nothing the master confirms
      {hex("02 40"), false},                 // no command byte
  };
  for (const Case& c : cases)
    EXPECT_EQ(iq2::confirmsAnotherCommand(c.answer.data(), c.answer.size(), 0x26), c.another)
        << ::testing::PrintToString(c.answer);
}

struct Bad {
  const char* name;
  Bytes answer;
  std::uint8_t channel;
  std::uint8_t command;
  const char* message;
};

class BadAnswers : public ::testing::TestWithParam<Bad> {};

TEST_P(BadAnswers, RefusedWithItsMessage) {
  EXPECT_EQ(thrown(GetParam().answer, GetParam().channel, GetParam().command), GetParam().message);
}

Bytes withChecksum(Bytes t) {
  t[1] = static_cast<std::uint8_t>((t[1] & 0xC0) | iq2::checksum6(t.data(), t.size()));
  return t;
}

Bytes corrupt(Bytes t) {
  t[1] ^= 0x01;
  return t;
}

INSTANTIATE_TEST_SUITE_P(
    Iqi, BadAnswers,
    ::testing::Values(
        Bad{"checksum", corrupt(confirm(0x40, 0x12, "01")), 0x40, 0x12, "IQI telegram response checksum error"},
        Bad{"checksum_before_error", corrupt(withChecksum(hex("03 00 12 01"))), 0x40, 0x12,
            "IQI telegram response checksum error"},
        Bad{"error_code", withChecksum(hex("03 00 12 01")), 0x40, 0x12, "IQI communication error code 0x1201"},
        Bad{"error_code_leading_zeros", withChecksum(hex("03 00 00 05")), 0x40, 0x12,
            "IQI communication error code 0x0005"},
        Bad{"error_to_service_mode", withChecksum(hex("03 00 18 02")), 0xC0, 0x7F,
            "IQI communication error code 0x1802"},
        Bad{"cached_isdu_read", withChecksum(hex("09 00 17 56 01 00 10 00 80 11")), 0x40, 0x22,
            "ISDU read index: 16, subindex: 0 cached operation failed. Error code: 0x8011"},
        Bad{"cached_isdu_write", withChecksum(hex("09 00 17 56 02 01 00 03 80 30")), 0x40, 0x22,
            "ISDU write index: 256, subindex: 3 cached operation failed. Error code: 0x8030"},
        Bad{"cached_isdu_short", withChecksum(hex("08 00 17 56 01 00 10 00 80")), 0x40, 0x22,
            "IQI cached ISDU error response too short"},
        Bad{"error_without_code", withChecksum(hex("02 00 12")), 0x40, 0x12, "IQI error response without error code"},
        Bad{"wrong_channel", confirm(0x40, 0x7F, "01"), 0xC0, 0x7F, "Wrong IQI response communication channel"},
        Bad{"not_confirmed", req(0x40, 0x12, "01"), 0x40, 0x12, "IQI command confirmation is absent"},
        Bad{"other_command", confirm(0x40, 0x11, ""), 0x40, 0x12, "IQI command confirmation is absent"},
        Bad{"cut_short", withChecksum(hex("05 40 92 01")), 0x40, 0x12, "IQI telegram response length error: 3 of 5 Bytes"},
        Bad{"one_byte", hex("02"), 0x40, 0x12, "IQI telegram response too short: 1 Bytes"}),
    [](const ::testing::TestParamInfo<Bad>& info) { return std::string(info.param.name); });

TEST(IqiAnswer, EveryCutOfAnAnswerIsRefused) {
  Bytes a = confirm(0x40, 0x22, "23 11 22 33");
  for (size_t n = 0; n < a.size(); ++n) EXPECT_NE(thrown(Bytes(a.begin(), a.begin() + n), 0x40, 0x22), "") << n;
}

// ---------------------------------------------------------------- fields

TEST(IqiFields, StatusByte) {
  iq2::Status s = iq2::decodeStatus(0x23);
  EXPECT_EQ(s.state, 3);
  EXPECT_TRUE(s.event);
  EXPECT_FALSE(s.pdOutInvalid || s.pdInInvalid || s.od || s.pdOutSet);
  iq2::Status all = iq2::decodeStatus(0xFF);
  EXPECT_EQ(all.state, 7);
  EXPECT_TRUE(all.pdOutInvalid && all.pdInInvalid && all.event && all.od && all.pdOutSet);
  EXPECT_THROW(iq2::statusByte(nullptr, 0), iq2::TelegramError);
}

TEST(IqiFields, PortModesBothWays) {
  // write: INACTIVE 0, SIO_OUTPUT 1, SIO_INPUT 2, PREOPERATE 4, OPERATE 5; others refused
  EXPECT_EQ(iq2::modeCode(0), 0);
  EXPECT_EQ(iq2::modeCode(4), 1);
  EXPECT_EQ(iq2::modeCode(1), 2);
  EXPECT_EQ(iq2::modeCode(6), 4);
  EXPECT_EQ(iq2::modeCode(8), 5);
  for (int refused : {2, 3, 5, 7, 9, 10, 11, 256}) EXPECT_FALSE(iq2::modeCode(refused)) << refused;
  const int read[] = {0, 4, 1, 8, 6, 8};
  for (int state = 0; state < 6; ++state) EXPECT_EQ(iq2::modeOfState(state), read[state]) << state;
  EXPECT_FALSE(iq2::modeOfState(6));
  EXPECT_FALSE(iq2::modeOfState(7));
}

TEST(IqiFields, DataStorageSwitches) {
  struct Row {
    int cfg;
    std::uint8_t off, down, up;
  };
  for (Row r : {Row{0x00, 1, 0, 0}, Row{0x83, 0, 1, 1}, Row{0x81, 0, 0, 1}, Row{0x82, 0, 1, 0}, Row{0x80, 0, 0, 0}}) {
    iq2::DsSwitches s = iq2::dsSwitches(r.cfg);
    EXPECT_EQ(s.off, r.off);
    EXPECT_EQ(s.download, r.down);
    EXPECT_EQ(s.upload, r.up);
    EXPECT_EQ(iq2::dsCfgOf(s.off, s.download, s.upload), r.cfg);
  }
  EXPECT_EQ(iq2::dsCfgOf(1, 1, 1), 0x00);  // off wins
  EXPECT_EQ(iq2::dsCfgOf(2, 0, 0), 0x80);
}

TEST(IqiFields, IsduResult) {
  Bytes ok = hex("00 41 42"), failed = hex("80 11"), noLow = hex("80");
  iq2::IsduResult r = iq2::isduResult(ok.data(), ok.size());
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.valueOffset, 1u);
  r = iq2::isduResult(failed.data(), failed.size());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.code, 0x8011u);
  EXPECT_THROW(iq2::isduResult(noLow.data(), noLow.size()), iq2::TelegramError);
  EXPECT_THROW(iq2::isduResult(nullptr, 0), iq2::TelegramError);
}

TEST(IqiFields, Event) {
  Bytes lost = hex("00 18 00 F8"), device = hex("00 8C 10 94 FF");
  iq2::Event e = iq2::decodeEvent(lost.data(), lost.size());
  EXPECT_EQ(e.code, 0x1800u);
  EXPECT_TRUE(e.fromMaster());
  EXPECT_EQ(e.instance(), 0);
  e = iq2::decodeEvent(device.data(), device.size());
  EXPECT_EQ(e.code, 0x8C10u);
  EXPECT_EQ(e.qualifier, 0x94);
  EXPECT_FALSE(e.fromMaster());
  EXPECT_EQ(e.instance(), 4);
  EXPECT_THROW(iq2::decodeEvent(lost.data(), 3), iq2::TelegramError);
}

TEST(IqiFields, StackVersionAndNumbers) {
  Bytes v = hex("0A 03 07");
  EXPECT_EQ(iq2::stackVersion(v.data(), v.size()), "10.3");
  EXPECT_THROW(iq2::stackVersion(v.data(), 1), iq2::TelegramError);
  Bytes did = hex("0A 0B 0C");
  EXPECT_EQ(iq2::bigEndian(did.data(), did.size()), 658188u);
  EXPECT_EQ(iq2::bigEndian(did.data(), 0), 0u);
}

}  // namespace
