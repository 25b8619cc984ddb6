// vivod_frame_test.cpp — vi-Vod requests byte for byte, reply fields (error, payload, ISDU echo) cut at
// every length (a payload read as far as it goes, a whole one refused when cut), unasked process-data and
// event frames, and the hexadecimal texts of messages.
#include "vendors/vivod/vivod_frame.hpp"

#include <gtest/gtest.h>

#include "hex_bytes.hpp"

#include <string>

namespace {

using vivod::Bytes;

using qvtest::hex;

// ---------------------------------------------------------------- requests

struct RequestVector {
  const char* name;
  Bytes built;
  Bytes wire;
};

class ViVodRequestVectors : public ::testing::TestWithParam<RequestVector> {};

TEST_P(ViVodRequestVectors, Wire) {
  EXPECT_EQ(GetParam().built, GetParam().wire);
}

INSTANTIATE_TEST_SUITE_P(
    ViVodRequests, ViVodRequestVectors,
    ::testing::Values(
        RequestVector{"page_address", vivod::request(0x01, hex("05")), hex("01 03 05")},
        RequestVector{"no_payload", vivod::request(0x20, {}), hex("20 02")},
        RequestVector{"pd_valid", vivod::request(0x08, hex("98")), hex("08 03 98")},
        RequestVector{"isdu_read", vivod::request(0x04, vivod::isduPayload(0x0010, 0, false, {})),
                      hex("04 08 10 00 00 01 00 00")},
        RequestVector{"isdu_read_high_index", vivod::request(0x04, vivod::isduPayload(0x1234, 7, false, {})),
                      hex("04 08 34 12 07 01 00 00")},
        RequestVector{"isdu_write", vivod::request(0x04, vivod::isduPayload(0x0018, 0, true, hex("6162"))),
                      hex("04 0A 18 00 00 00 00 02 61 62")},
        RequestVector{"isdu_write_empty", vivod::request(0x04, vivod::isduPayload(5, 1, true, {})),
                      hex("04 08 05 00 01 00 00 00")},
        RequestVector{"pd_out", vivod::request(0x06, vivod::pdOutPayload(hex("0A0B"))),
                      hex("06 06 00 02 0A 0B")},
        RequestVector{"pd_out_empty", vivod::request(0x06, vivod::pdOutPayload({})), hex("06 04 00 00")}),
    [](const ::testing::TestParamInfo<RequestVector>& info) { return std::string(info.param.name); });

TEST(ViVodRequest, PayloadLimitIs253Bytes) {
  Bytes full(253, 0x11);
  Bytes f = vivod::request(0x04, full);
  EXPECT_EQ(f.size(), 255u);
  EXPECT_EQ(f[1], 0xFF);
  EXPECT_THROW(vivod::request(0x04, Bytes(254, 0)), vivod::FieldRange);
  EXPECT_THROW(vivod::pdOutPayload(Bytes(256, 0)), vivod::FieldRange);
  // 247 ISDU data bytes fill the frame; one more does not fit
  EXPECT_NO_THROW(vivod::request(0x04, vivod::isduPayload(1, 0, true, Bytes(247, 0))));
  EXPECT_THROW(vivod::request(0x04, vivod::isduPayload(1, 0, true, Bytes(248, 0))), vivod::FieldRange);
}

// ---------------------------------------------------------------- replies

struct ReplyVector {
  const char* name;
  Bytes frame;
  int command;
  int error;       // -1: the frame has no error byte
  Bytes payload;   // the bytes of the payload there are, checked when the frame has byte 7
  bool hasLength;  // byte 7 present
  bool whole;      // every payload byte byte 7 counts present
};

class ViVodReplyVectors : public ::testing::TestWithParam<ReplyVector> {};

TEST_P(ViVodReplyVectors, Fields) {
  const ReplyVector& v = GetParam();
  EXPECT_EQ(vivod::commandOf(v.frame), v.command);
  if (v.error < 0) {
    EXPECT_THROW(vivod::errorOf(v.frame), vivod::ShortFrame);
  } else {
    EXPECT_EQ(vivod::errorOf(v.frame), v.error);
  }
  if (v.hasLength) {
    EXPECT_EQ(vivod::payloadOf(v.frame), v.payload);
  } else {
    EXPECT_THROW(vivod::payloadOf(v.frame), vivod::ShortFrame);
  }
  if (v.whole) {
    EXPECT_EQ(vivod::wholePayloadOf(v.frame), v.payload);
  } else {
    EXPECT_THROW(vivod::wholePayloadOf(v.frame), vivod::ShortFrame);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ViVodReplies, ViVodReplyVectors,
    ::testing::Values(
        ReplyVector{"payload", hex("20 0A 00 00 00 00 00 02 12 34"), 0x20, 0, hex("1234"), true, true},
        ReplyVector{"error", hex("20 0A 03 00 00 00 00 02 12 34"), 0x20, 3, hex("1234"), true, true},
        ReplyVector{"empty", hex("20 0A 00 00 00 00 00 00 12 34"), 0x20, 0, {}, true, true},
        ReplyVector{"claims_more", hex("20 0A 00 00 00 00 00 05 12 34"), 0x20, 0, hex("1234"), true, false},
        ReplyVector{"cut_at_length", hex("21 0A 00 00 00 00 00 03"), 0x21, 0, {}, true, false},
        ReplyVector{"trailing_ignored", hex("21 0A 00 00 00 00 00 01 41 42"), 0x21, 0, hex("41"), true, true},
        ReplyVector{"no_length", hex("20 0A 00 00 00 00 00"), 0x20, 0, {}, false, false},
        ReplyVector{"no_error_byte", hex("30 02"), 0x30, -1, {}, false, false},
        ReplyVector{"filler", hex("30"), 0x30, -1, {}, false, false}),
    [](const ::testing::TestParamInfo<ReplyVector>& info) { return std::string(info.param.name); });

TEST(ViVodReply, EmptyFrameHasNoCommand) {
  EXPECT_THROW(vivod::commandOf({}), vivod::ShortFrame);
}

TEST(ViVodReply, EveryCutOfAReplyIsReadAsFarAsItGoesOrRefused) {
  Bytes full = hex("04 0A 00 10 00 00 00 02 12 34");
  for (size_t n = 0; n <= full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < 6) {
      EXPECT_THROW(vivod::isduEchoOf(cut), vivod::ShortFrame) << n;
    } else {
      vivod::IsduEcho e = vivod::isduEchoOf(cut);
      EXPECT_EQ(e.index, 0x10);
      EXPECT_EQ(e.subIdx, 0);
    }
    if (n < 8) {
      EXPECT_THROW(vivod::payloadOf(cut), vivod::ShortFrame) << n;
    } else {
      EXPECT_EQ(vivod::payloadOf(cut), Bytes(full.begin() + 8, full.begin() + static_cast<std::ptrdiff_t>(n))) << n;
    }
    if (n < full.size()) {
      EXPECT_THROW(vivod::wholePayloadOf(cut), vivod::ShortFrame) << n;
    } else {
      EXPECT_EQ(vivod::wholePayloadOf(cut), hex("1234"));
    }
  }
}

TEST(ViVodReply, IsduEchoIsLittleEndian) {
  vivod::IsduEcho e = vivod::isduEchoOf(hex("04 0A 00 34 12 07 00 00"));
  EXPECT_EQ(e.index, 0x1234);
  EXPECT_EQ(e.subIdx, 7);
}

// ---------------------------------------------------------------- unasked frames

TEST(ViVodUnasked, EventDataIsCutAtTheFrameEnd) {
  EXPECT_EQ(vivod::unaskedData(hex("05 00 00 00 02 12 34")), hex("1234"));
  EXPECT_EQ(vivod::unaskedData(hex("05 00 00 00 04 12 34")), hex("1234"));
  EXPECT_EQ(vivod::unaskedData(hex("05 00 00 00 00 12 34")), Bytes{});
  EXPECT_THROW(vivod::unaskedData(hex("05 00 00 00")), vivod::ShortFrame);
}

TEST(ViVodUnasked, ProcessDataIsWholeOrRefused) {
  EXPECT_EQ(vivod::sampleOf(hex("03 00 00 00 02 12 34")), hex("1234"));
  EXPECT_EQ(vivod::sampleOf(hex("03 00 00 00 01 12 34")), hex("12"));
  EXPECT_EQ(vivod::sampleOf(hex("03 00 00 00 00")), Bytes{});
  EXPECT_THROW(vivod::sampleOf(hex("03 00 00 00 04 12 34")), vivod::ShortFrame);
  EXPECT_THROW(vivod::sampleOf(hex("03 00 00 00")), vivod::ShortFrame);
}

struct EventVector {
  const char* name;
  Bytes frame;
  Bytes code;  // little-endian
  int instance, type, mode, source;
};

class ViVodEventVectors : public ::testing::TestWithParam<EventVector> {};

TEST_P(ViVodEventVectors, Decoded) {
  const EventVector& v = GetParam();
  vivod::EventFields e = vivod::parseEvent(v.frame);
  EXPECT_EQ(e.kind, v.frame[0]);
  EXPECT_EQ(e.code, v.code);
  EXPECT_EQ(e.instance, v.instance);
  EXPECT_EQ(e.typeBits, v.type);
  EXPECT_EQ(e.modeBits, v.mode);
  EXPECT_EQ(e.source, v.source);
}

INSTANTIATE_TEST_SUITE_P(
    ViVodEvents, ViVodEventVectors,
    ::testing::Values(
        EventVector{"short_lost", hex("05 00 00 00 02 05 00"), hex("05 00"), 0, 1, 1, 1},
        EventVector{"short_ready", hex("05 00 00 00 02 99 00"), hex("99 00"), 0, 1, 1, 1},
        EventVector{"short_empty", hex("05 00 00 00 00"), Bytes{}, 0, 1, 1, 1},
        EventVector{"short_cut", hex("05 00 00 00 03 9A"), hex("9A"), 0, 1, 1, 1},
        EventVector{"short_nine_bytes", hex("05 00 00 00 09 01 02 03 04 05 06 07 08 09"),
                    hex("01 02 03 04 05 06 07 08 09"), 0, 1, 1, 1},
        EventVector{"device_error", hex("07 00 00 00 06 00 03 03 00 40 00"), hex("00 40"), 0, 3, 3, 0},
        EventVector{"master_notice", hex("07 00 00 00 06 02 01 01 10 18 01"), hex("10 18"), 2, 1, 1, 1},
        EventVector{"low_bits_only", hex("07 00 00 00 07 00 05 00 01 00 02 FF"), hex("01 00"), 0, 1, 0, 2}),
    [](const ::testing::TestParamInfo<EventVector>& info) { return std::string(info.param.name); });

TEST(ViVodUnasked, ShortEventFramesAreRefusedAtEveryCut) {
  Bytes full = hex("07 00 00 00 06 02 01 01 10 18 01");
  for (size_t n = 0; n < full.size(); ++n) {
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_THROW(vivod::parseEvent(cut), vivod::ShortFrame) << n;
  }
  EXPECT_THROW(vivod::parseEvent(hex("05 00 00")), vivod::ShortFrame);
}

TEST(ViVodText, HexForms) {
  EXPECT_EQ(vivod::hexCode(4), "0x4");
  EXPECT_EQ(vivod::hexCode(0xff), "0xff");
  EXPECT_EQ(vivod::hexCode(0x20), "0x20");
  EXPECT_EQ(vivod::dottedHex(hex("04 0A 00")), "04.0a.00");
  EXPECT_EQ(vivod::dottedHex({}), "");
}

}  // namespace
