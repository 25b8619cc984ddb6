// rir_telegram_test.cpp — RIR requests byte for byte and read back through the confirmation check, the
// confirmation check (accepted, refused, malformed, cut at every length, arriving byte by byte),
// rejection kinds, and the splitting of ISDU, port-configuration, process-data and data-storage answers.
#include "vendors/rir/rir_telegram.hpp"

#include <gtest/gtest.h>

#include "hex_bytes.hpp"

#include <string>
#include <vector>

namespace {

using rir::Bytes;

using qvtest::hex;

// ---------------------------------------------------------------- requests

struct RequestVector {
  const char* name;
  Bytes built;
  Bytes wire;
};

class RequestVectors : public ::testing::TestWithParam<RequestVector> {};

TEST_P(RequestVectors, Wire) {
  EXPECT_EQ(GetParam().built, GetParam().wire);
}

// Requests and confirmations share one layout: each request, read back by the check, gives its code,
// port and data, and a telegram cut short anywhere, as one arriving byte by byte is, is an error.
TEST_P(RequestVectors, ReadsBackThroughTheCheck) {
  const Bytes& t = GetParam().wire;
  ASSERT_GE(t.size(), 5u);
  EXPECT_EQ(std::size_t(t[0] | t[1] << 8), t.size());
  rir::Confirmation c = rir::checkConfirmation(t.data(), t.size(), {t[3]}, true);
  EXPECT_TRUE(c.accepted);
  EXPECT_EQ(c.code, t[3]);
  EXPECT_EQ(c.port, std::optional<std::uint8_t>(t[4]));
  EXPECT_EQ(c.payloadOffset, 5u);
}

TEST_P(RequestVectors, ByteAtATimeIsAnErrorUntilComplete) {
  const Bytes& t = GetParam().wire;
  for (size_t n = 0; n < t.size(); ++n)
    EXPECT_THROW(rir::checkConfirmation(t.data(), n, {t[3]}, true), rir::TelegramError) << n;
}

Bytes config() {
  rir::PortConfig c;
  c.detail = 0x02;
  c.mode = 0x0C;
  c.iolRev = 0x11;
  c.dsCfg = 0x80;
  c.inspLevel = 1;
  c.vid = 0x1234;
  c.did = 0x0A0B0C;
  c.inBytes = 0x20;
  c.outBytes = 0x08;
  return rir::setPortConfig(1, c);
}

const Bytes kTwo = {0x01, 0x02};
const Bytes kChunk = {0xAA, 0xBB};

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestVectors,
    ::testing::Values(
        RequestVector{"set_command_operate", rir::setCommand(2, 8), hex("07 00 02 01 02 00 08")},
        RequestVector{"isdu_read", rir::isduRead(1, 0x0010, 0), hex("08 00 02 02 01 10 00 00")},
        RequestVector{"isdu_write", rir::isduWrite(2, 0x0100, 3, kTwo.data(), 2),
                      hex("0B 00 02 03 02 00 01 03 02 01 02")},
        RequestVector{"pd_read_all", rir::request(rir::kPdIn, 0xFF), hex("05 00 02 0A FF")},
        RequestVector{"stream_start", rir::streamStart(3, 10), hex("09 00 02 1E 03 0A 00 00 00")},
        RequestVector{"ds_command_clear", rir::dsCommand(2, 3), hex("06 00 02 15 02 03")},
        RequestVector{"ds_chunk_last", rir::dsChunk(1, 0x82, kChunk.data(), 2),
                      hex("0A 00 02 17 01 82 02 00 AA BB")},
        RequestVector{"port_config", config(),
                      hex("24 00 02 0F 01 02 0C 11 80 00 00 00 01 12 34 0A 0B 0C"
                          "00000000000000000000000000000000 20 08")},
        RequestVector{"pd_write", rir::frame(rir::kPdOut, 2, hex("010203").data(), 3),
                      hex("08 00 02 0B 02 01 02 03")}),
    [](const ::testing::TestParamInfo<RequestVector>& info) { return std::string(info.param.name); });

TEST(RirRequest, IsduWriteTakesAtMost255Bytes) {
  Bytes data(255, 0x5A);
  Bytes t = rir::isduWrite(0, 1, 0, data.data(), data.size());
  EXPECT_EQ(t.size(), 264u);
  EXPECT_EQ(t[0], 0x08);
  EXPECT_EQ(t[1], 0x01);
  data.push_back(0);
  EXPECT_THROW(rir::isduWrite(0, 1, 0, data.data(), data.size()), rir::FieldRange);
}

TEST(RirRequest, RefusesWhatDoesNotFit) {
  rir::PortConfig c;
  c.did = 0x1000000;
  EXPECT_THROW(rir::setPortConfig(0, c), rir::FieldRange);
  Bytes big(0xFFFF - 7, 0);
  EXPECT_THROW(rir::dsChunk(0, 0, big.data(), big.size()), rir::FieldRange);
  Bytes bigger(0xFFFF - 4, 0);
  EXPECT_THROW(rir::frame(0x0B, 0xFF, bigger.data(), bigger.size()), rir::FieldRange);
  EXPECT_NO_THROW(rir::frame(0x0B, 0xFF, bigger.data(), bigger.size() - 1));
}

// ---------------------------------------------------------------- confirmation check

struct CheckVector {
  const char* name;
  Bytes telegram;
  std::vector<int> codes;
  bool retPort;
  bool accepted;
  std::size_t payloadOffset;
  int port;           // -1: none
  const char* error;  // non-empty: the message thrown
};

class CheckVectors : public ::testing::TestWithParam<CheckVector> {};

TEST_P(CheckVectors, Check) {
  const CheckVector& v = GetParam();
  if (*v.error) {
    try {
      rir::checkConfirmation(v.telegram.data(), v.telegram.size(), v.codes, v.retPort);
      FAIL() << "accepted";
    } catch (const rir::TelegramError& e) {
      EXPECT_STREQ(e.what(), v.error);
    }
    return;
  }
  rir::Confirmation c = rir::checkConfirmation(v.telegram.data(), v.telegram.size(), v.codes, v.retPort);
  EXPECT_EQ(c.accepted, v.accepted);
  EXPECT_EQ(c.payloadOffset, v.payloadOffset);
  EXPECT_EQ(c.port ? int(*c.port) : -1, v.port);
  EXPECT_EQ(c.code, v.telegram[3]);
}

INSTANTIATE_TEST_SUITE_P(
    Confirmations, CheckVectors,
    ::testing::Values(
        CheckVector{"with_port", hex("0A 00 02 09 01 04 41 42 43 44"), {9}, true, true, 5, 1, ""},
        CheckVector{"without_port", hex("06 00 02 01 02 00"), {1}, false, true, 4, -1, ""},
        CheckVector{"longer_than_declared", hex("05 00 02 08 02 FF FF"), {8}, true, true, 5, 2, ""},
        CheckVector{"any_of_a_tuple", hex("05 00 02 0A FF"), {0x0C, 0x0A}, true, true, 5, 0xFF, ""},
        CheckVector{"refused", hex("08 00 02 05 01 80 11 00"), {9}, true, false, 3, -1, ""},
        // a refusal is judged by its code alone: the port byte it lacks is not read
        CheckVector{"refused_four_bytes", hex("04 00 02 05"), {9}, true, false, 3, -1, ""},
        CheckVector{"bare_head_no_port", hex("04 00 02 01"), {1}, false, true, 4, -1, ""},
        CheckVector{"wrong_length",
                    hex("08 00 02 09 01 00"),
                    {9},
                    true,
                    false,
                    0,
                    -1,
                    "Wrong data length: 6/8 Bytes"},
        CheckVector{"bad_marker",
                    hex("05 00 03 09 01"),
                    {9},
                    true,
                    false,
                    0,
                    -1,
                    "Invalid data format: 05.00.03.09.01"},
        CheckVector{
            "garbage", hex("DE AD BE EF"), {9}, true, false, 0, -1, "Invalid data format: DE.AD.BE.EF"},
        CheckVector{"no_port_byte",
                    hex("04 00 02 09"),
                    {9},
                    true,
                    false,
                    0,
                    -1,
                    "Telegram too short for the bytes read: 4/5 Bytes"},
        CheckVector{"no_code_byte",
                    hex("03 00 02"),
                    {9},
                    false,
                    false,
                    0,
                    -1,
                    "Telegram too short for the bytes read: 3/4 Bytes"},
        CheckVector{"two_bytes",
                    hex("02 00"),
                    {9},
                    false,
                    false,
                    0,
                    -1,
                    "Telegram too short for the bytes read: 2/4 Bytes"},
        CheckVector{
            "empty", {}, {9}, true, false, 0, -1, "Telegram too short for the bytes read: 0/5 Bytes"}),
    [](const ::testing::TestParamInfo<CheckVector>& info) { return std::string(info.param.name); });

TEST(RirCheck, EveryCutOfAConfirmationIsAnErrorNotARead) {
  Bytes t = hex("0A 00 02 09 01 04 41 42 43 44");
  for (size_t n = 0; n < t.size(); ++n) {
    EXPECT_THROW(rir::checkConfirmation(t.data(), n, {9}, true), rir::TelegramError) << n;
  }
}

TEST(RirCheck, Rejections) {
  Bytes master = hex("02 03 05");
  rir::Rejection r = rir::classifyRejection(master.data(), master.size(), 3);
  EXPECT_EQ(r.kind, rir::Rejection::MasterError);
  EXPECT_EQ(r.number, 5);
  EXPECT_EQ(rir::classifyRejection(master.data(), master.size(), 4).kind, rir::Rejection::ShortAnswer);
  EXPECT_EQ(rir::classifyRejection(master.data(), master.size(), std::nullopt).kind,
            rir::Rejection::ShortAnswer);
  Bytes iol = hex("05 01 80 11 00");
  r = rir::classifyRejection(iol.data(), iol.size(), 1);
  EXPECT_EQ(r.kind, rir::Rejection::IolinkError);
  EXPECT_EQ(r.iolCode, 0x80);
  EXPECT_EQ(r.iolAdditional, 0x11);
  EXPECT_EQ(rir::classifyRejection(iol.data(), 1, 1).kind, rir::Rejection::ShortAnswer);
}

// ---------------------------------------------------------------- answers

TEST(RirAnswer, IsduValueLength) {
  Bytes ok = hex("04 41 42 43 44");
  EXPECT_EQ(rir::isduValueLength(ok.data(), ok.size()), 4u);
  Bytes none = hex("00");
  EXPECT_EQ(rir::isduValueLength(none.data(), none.size()), 0u);
  Bytes shorter = hex("04 41 42 43");
  EXPECT_THROW(rir::isduValueLength(shorter.data(), shorter.size()), rir::TelegramError);
  EXPECT_THROW(rir::isduValueLength(nullptr, 0), rir::TelegramError);
}

TEST(RirAnswer, PortConfigFromItsBlock) {
  Bytes t = config();
  Bytes data = {0x00};  // byte 0 of the confirmation data does not belong to the block
  data.insert(data.end(), t.begin() + 5, t.end());
  ASSERT_EQ(data.size(), 32u);
  data[2] |= 0xF0;  // only the low nibble of the mode counts
  rir::PortConfig c = rir::decodePortConfig(data.data(), data.size());
  EXPECT_EQ(c.detail, 2);
  EXPECT_EQ(c.mode, 0x0C);
  EXPECT_EQ(c.iolRev, 0x11);
  EXPECT_EQ(c.dsCfg, 0x80);
  EXPECT_EQ(c.inspLevel, 1);
  EXPECT_EQ(c.vid, 0x1234);
  EXPECT_EQ(c.did, 0x0A0B0Cu);
  EXPECT_EQ(c.inBytes, 0x20);
  EXPECT_EQ(c.outBytes, 0x08);
  data.push_back(0x77);  // longer: the lengths are the last two bytes
  c = rir::decodePortConfig(data.data(), data.size());
  EXPECT_EQ(c.inBytes, 0x08);
  EXPECT_EQ(c.outBytes, 0x77);
  EXPECT_THROW(rir::decodePortConfig(data.data(), 31), rir::TelegramError);
  EXPECT_THROW(rir::decodeDioConfig(data.data(), 2), rir::TelegramError);
  EXPECT_EQ(rir::decodeDioConfig(data.data(), 3).mode, 0x0C);
}

struct PdVector {
  const char* name;
  Bytes data;
  int channel;
  int code;
  std::vector<rir::PdRecord> records;
};

bool sameRecords(const std::vector<rir::PdRecord>& a, const std::vector<rir::PdRecord>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].offset != b[i].offset || a[i].length != b[i].length || a[i].status != b[i].status) return false;
  }
  return true;
}

class PdVectors : public ::testing::TestWithParam<PdVector> {};

TEST_P(PdVectors, Split) {
  const PdVector& v = GetParam();
  EXPECT_TRUE(sameRecords(rir::splitPdIn(v.data.data(), v.data.size(), v.channel, v.code), v.records));
}

INSTANTIATE_TEST_SUITE_P(
    ProcessData, PdVectors,
    ::testing::Values(PdVector{"one_port", hex("11 22 09"), 2, 0x0A, {{0, 2, 0x09}}},
                      PdVector{"status_only", hex("09"), 10, 0x0A, {{0, 0, 0x09}}},
                      PdVector{"read_back_has_no_status", hex("11 22"), 2, 0x0D, {{0, 2, std::nullopt}}},
                      PdVector{"all_ports",
                               hex("02 AA 09 01 08 02 01 09 02 00 09"),
                               0xFF,
                               0x0A,
                               {{1, 1, 0x09}, {4, 0, 0x08}, {6, 1, 0x09}, {9, 1, 0x09}}},
                      PdVector{"empty_record_status_is_its_length",
                               hex("00 02 AA 09"),
                               0xFF,
                               0x0A,
                               {{1, 0, 0x00}, {2, 1, 0x09}}},
                      PdVector{"all_ports_read_back",
                               hex("02 AA BB 00"),
                               0xFF,
                               0x0D,
                               {{1, 2, std::nullopt}, {4, 0, std::nullopt}}},
                      PdVector{"nothing", {}, 0xFF, 0x0A, {}}),
    [](const ::testing::TestParamInfo<PdVector>& info) { return std::string(info.param.name); });

TEST(RirProcessData, MalformedAnswersAreErrors) {
  EXPECT_THROW(rir::splitPdIn(nullptr, 0, 2, 0x0A), rir::TelegramError);
  Bytes runs = hex("02 AA 09 03 01");
  EXPECT_THROW(rir::splitPdIn(runs.data(), runs.size(), 0xFF, 0x0A), rir::TelegramError);
  EXPECT_THROW(rir::splitPdIn(runs.data(), runs.size(), 0xFF, 0x0D), rir::TelegramError);
}

TEST(RirProcessData, AllPortsWriteRecords) {
  std::vector<std::optional<Bytes>> records = {hex("1122"), std::nullopt, hex("33"), std::nullopt};
  EXPECT_EQ(rir::pdRecords(records), hex("02 11 22 00 01 33 00"));
  records[1] = Bytes(256, 0);
  EXPECT_THROW(rir::pdRecords(records), rir::FieldRange);
}

TEST(RirProcessData, UsbStreamSample) {
  Bytes s = hex("00 03 11 22 05 99");
  auto [offset, n] = rir::usbStreamSample(s.data(), s.size());
  EXPECT_EQ(offset, 2u);
  EXPECT_EQ(n, 3u);
  EXPECT_THROW(rir::usbStreamSample(s.data(), 4), rir::TelegramError);
  EXPECT_THROW(rir::usbStreamSample(s.data(), 1), rir::TelegramError);
}

// ---------------------------------------------------------------- data storage

TEST(RirDataStorage, UploadChunks) {
  Bytes last = hex("82 02 00 AA BB CC");
  rir::DsChunk c = rir::parseDsChunk(last.data(), last.size());
  EXPECT_TRUE(c.content);
  EXPECT_TRUE(c.last);
  EXPECT_EQ(c.number, 2);
  EXPECT_EQ(c.length, 2u);
  Bytes first = hex("00 01 00 AA");
  c = rir::parseDsChunk(first.data(), first.size());
  EXPECT_FALSE(c.last);
  EXPECT_EQ(c.number, 0);
  EXPECT_FALSE(rir::parseDsChunk(first.data(), 1).content);
  EXPECT_FALSE(rir::parseDsChunk(nullptr, 0).content);
  Bytes cut = hex("00 0C 00 01 02 03 04 05 06 07 08 09 0A");
  try {
    rir::parseDsChunk(cut.data(), cut.size());
    FAIL();
  } catch (const rir::TelegramError& e) {
    EXPECT_STREQ(e.what(), "Wrong data storage length: 10/12 Bytes");
  }
  try {
    rir::parseDsChunk(cut.data(), 2);  // counter and one length byte: nothing of the data is there
    FAIL();
  } catch (const rir::TelegramError& e) {
    EXPECT_STREQ(e.what(), "Wrong data storage length: -1/12 Bytes");
  }
}

struct PlanVector {
  std::size_t size, chunkLen, full, last;
};

class PlanVectors : public ::testing::TestWithParam<PlanVector> {};

TEST_P(PlanVectors, Cut) {
  rir::DsChunkPlan p = rir::planDsChunks(GetParam().size, GetParam().chunkLen);
  EXPECT_EQ(p.full, GetParam().full);
  EXPECT_EQ(p.lastLength, GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(DownloadChunks, PlanVectors,
                         ::testing::Values(PlanVector{300, 128, 2, 44}, PlanVector{256, 128, 1, 128},
                                           PlanVector{128, 128, 0, 128}, PlanVector{1, 128, 0, 1},
                                           PlanVector{128 * 128, 128, 127, 128}));

TEST(RirDataStorage, ChunkPlansThatCannotBeSent) {
  EXPECT_THROW(rir::planDsChunks(100, 0), rir::TelegramError);
  EXPECT_THROW(rir::planDsChunks(0, 128), rir::TelegramError);
  EXPECT_THROW(rir::planDsChunks(128 * 128 + 1, 128), rir::TelegramError);
}

}  // namespace
