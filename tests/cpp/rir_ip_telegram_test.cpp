// rir_ip_telegram_test.cpp — the RIR-over-UDP telegrams byte for byte, the sorting of received
// datagrams, the master record and the discovery answer (decoded, cut at every length, without name
// terminator), and MAC texts.
#include "vendors/rir/rir_ip_telegram.hpp"

#include <gtest/gtest.h>

#include "hex_bytes.hpp"

#include <string>

namespace {

using rir::Bytes;

using qvtest::hex;

Bytes ascii(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kBlock = cat({hex("00 10"), ascii("IO-Link-Device-Tool-Device-Discovery"), hex("00")});

struct Vector {
  const char* name;
  Bytes built;
  Bytes wire;
};

TEST(RirIpTelegram, RequestsByteForByte) {
  const Vector vectors[] = {
      {"block", rir::ip::discoveryBlock(), kBlock},
      {"connect", rir::ip::connectTelegram(), cat({hex("1A 00 02 99 00 FF"), ascii("IO-Link-Device-Tool"), hex("00")})},
      {"discovery", rir::ip::discoveryRequest(), cat({hex("2B 00 02 96"), kBlock})},
      {"factory reset", rir::ip::factoryReset(hex("02 11 22 33 44 55")),
       cat({hex("32 00 02 9D"), kBlock, hex("02 11 22 33 44 55 00")})},
      {"clock msb first", rir::ip::clockTelegram(0x65F2E6C0, true), hex("09 00 02 B5 00 65 F2 E6 C0")},
      {"clock lsb first", rir::ip::clockTelegram(0x65F2E6C0, false), hex("09 00 02 B5 00 C0 E6 F2 65")},
      {"clock short value", rir::ip::clockTelegram(0x0102, true), hex("09 00 02 B5 00 01 02")},
  };
  for (const Vector& v : vectors) EXPECT_EQ(v.built, v.wire) << v.name;
  EXPECT_EQ(rir::ip::connectTelegram().size(), 26u);
  EXPECT_EQ(rir::ip::discoveryRequest().size(), 43u);
  EXPECT_EQ(rir::ip::factoryReset(Bytes(6, 0)).size(), 50u);
}

TEST(RirIpTelegram, ClassifiesByBytesTwoAndThree) {
  using K = rir::ip::Kind;
  const struct {
    Bytes d;
    K kind;
  } vectors[] = {
      {hex("0C 00 02 04 01 00"), K::Event},     {hex("08 00 02 20 03 01 02 03"), K::Stream},
      {hex("05 00 02 67 00"), K::Answer},       {hex("05 00 03 04 00"), K::Answer},
      {hex("05 00 03 20 00"), K::Answer},       {hex("04 00 02 04"), K::Event},
  };
  for (const auto& v : vectors) EXPECT_EQ(rir::ip::classify(v.d.data(), v.d.size()), v.kind);
  Bytes shortOne = hex("03 00 02");
  for (size_t n = 0; n < 4; ++n) EXPECT_THROW(rir::ip::classify(shortOne.data(), n), rir::TelegramError);
}

TEST(RirIpTelegram, MasterRecord) {
  Bytes d = hex("31 36 32 00 00 00 03 78 51 50 42 31 32 33 00");
  rir::ip::MasterRecord r = rir::ip::masterRecord(d.data(), d.size());
  EXPECT_EQ(r.vendorId, 888);
  EXPECT_EQ(r.deviceId, 5328962u);
  EXPECT_EQ(r.firmware, 0u);
  EXPECT_EQ(r.stack, 11u);
  Bytes longer = cat({d, hex("AA BB CC DD EE")});
  EXPECT_EQ(rir::ip::masterRecord(longer.data(), longer.size()).deviceId, 5328962u);
  for (size_t n = 0; n < 15; ++n) EXPECT_THROW(rir::ip::masterRecord(d.data(), n), rir::TelegramError) << n;
}

TEST(RirIpTelegram, DiscoveryAnswer) {
  // 50 bytes: head, MAC at 6, name "BNI" at 21, filler, master record in the last 15.
  Bytes d = cat({hex("32 00 02 96 00 00"), hex("00 19 31 0A 0B 0C"), Bytes(9, 0xEE), ascii("BNI"), hex("00"),
                 Bytes(10, 0xEE), hex("31 36 32 00 00 00 03 78 51 50 42 31 30 30 00")});
  ASSERT_EQ(d.size(), 50u);
  auto a = rir::ip::discoveryAnswer(d.data(), d.size());
  ASSERT_TRUE(a);
  EXPECT_EQ(a->mac, (std::array<std::uint8_t, 6>{0x00, 0x19, 0x31, 0x0A, 0x0B, 0x0C}));
  EXPECT_EQ(a->nameBegin, 21u);
  EXPECT_EQ(a->nameEnd, 24u);
  EXPECT_EQ(a->record.firmware, 35u);
  EXPECT_EQ(a->record.vendorId, 888);
  EXPECT_EQ(a->record.deviceId, 5328962u);
  for (size_t n = 0; n < 22; ++n) EXPECT_FALSE(rir::ip::discoveryAnswer(d.data(), n)) << n;
  Bytes noZero = d;
  for (size_t i = 21; i < noZero.size(); ++i)
    if (noZero[i] == 0) noZero[i] = 0x41;
  EXPECT_FALSE(rir::ip::discoveryAnswer(noZero.data(), noZero.size()));
}

TEST(RirIpTelegram, MacText) {
  EXPECT_EQ(rir::ip::macBytes("02:11:22:33:44:55"), hex("02 11 22 33 44 55"));
  EXPECT_EQ(rir::ip::macBytes("0a0B0c0d0e0f")[5], 0x0F);
  // the digits are read as they are, two a byte, whatever their number
  EXPECT_EQ(rir::ip::macBytes("02:11:22:33:44:55:66"), hex("02 11 22 33 44 55 66"));
  EXPECT_EQ(rir::ip::macBytes("0:2"), hex("02"));
  EXPECT_EQ(rir::ip::macBytes(""), Bytes{});
  // refused as bytes.fromhex refuses the text without ':', at its first bad position; a blank too
  const std::pair<std::string, int> bad[] = {
      {"02:11:22:33:44:5", 11}, {"02:11:22:33:44:5G", 11}, {"G2:11", 0},
      {"02-11", 2},             {"02:11 :22", 4},          {"0 2", 1},
      {std::string("02\0" "1", 4), 2}};
  for (const auto& [text, at] : bad) {
    try {
      rir::ip::macBytes(text);
      ADD_FAILURE() << text << " taken";
    } catch (const rir::TelegramError& e) {
      EXPECT_EQ(e.what(), "non-hexadecimal number found in fromhex() arg at position " + std::to_string(at)) << text;
    }
  }
}

}  // namespace
