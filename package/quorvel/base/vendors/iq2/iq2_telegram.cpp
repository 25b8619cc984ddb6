// iq2_telegram.cpp — IQI telegrams: checksum, requests, framing, answer checks and answer fields.
#include "vendors/iq2/iq2_telegram.hpp"

#include <cstdio>

namespace iq2 {

namespace {

constexpr std::uint8_t kSeed = 0x52;
constexpr std::uint8_t kChannelMask = 0xC0;
constexpr std::uint8_t kChecksumMask = 0x3F;
constexpr std::uint8_t kConfirmed = 0x80;
constexpr std::uint8_t kCachedIsdu = 0x56;

int bit(unsigned x, int n) {
  return (x >> n) & 1;
}

std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

unsigned be16(const std::uint8_t* p) {
  return (unsigned(p[0]) << 8) | p[1];
}

}  // namespace

int checksum6(const std::uint8_t* t, std::size_t size) {
  if (size < 2) throw TelegramError("IQI telegram too short for a checksum: " + std::to_string(size) + " Bytes");
  unsigned x = kSeed ^ (t[1] & kChannelMask);
  for (std::size_t i = 2; i < size; ++i) x ^= t[i];
  const int c5 = bit(x, 7) ^ bit(x, 5) ^ bit(x, 3) ^ bit(x, 1);
  const int c4 = bit(x, 6) ^ bit(x, 4) ^ bit(x, 2) ^ bit(x, 0);
  const int c3 = bit(x, 7) ^ bit(x, 6);
  const int c2 = bit(x, 5) ^ bit(x, 4);
  const int c1 = bit(x, 3) ^ bit(x, 2);
  const int c0 = bit(x, 1) ^ bit(x, 0);
  return (c5 << 5) | (c4 << 4) | (c3 << 3) | (c2 << 2) | (c1 << 1) | c0;
}

Bytes request(std::uint8_t channel, std::uint8_t command, const std::uint8_t* data, std::size_t size) {
  if (size + 1 > kMaxSendData) {
    throw TelegramError("IQI communication send data size is too big, more than 254 Bytes: " +
                        std::to_string(size + 1) + " Bytes");
  }
  Bytes t;
  t.reserve(size + 3);
  t.push_back(static_cast<std::uint8_t>(size + 2));
  t.push_back(channel);
  t.push_back(command);
  t.insert(t.end(), data, data + size);
  t[1] = static_cast<std::uint8_t>(channel | checksum6(t.data(), t.size()));
  return t;
}

std::size_t telegramLength(const std::uint8_t* buf, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t whole = std::size_t(buf[0]) + 1;
  return size >= whole ? whole : 0;
}

std::string cachedIsduMessage(bool read, unsigned index, unsigned subIndex, unsigned code) {
  return std::string("ISDU ") + (read ? "read" : "write") + " index: " + std::to_string(index) +
         ", subindex: " + std::to_string(subIndex) + " cached operation failed. Error code: 0x" + hex4(code);
}

std::size_t checkAnswer(const std::uint8_t* a, std::size_t size, std::uint8_t channel, std::uint8_t command) {
  if (size < 2) throw TelegramError("IQI telegram response too short: " + std::to_string(size) + " Bytes");
  if ((a[1] & kChecksumMask) != checksum6(a, size)) throw TelegramError("IQI telegram response checksum error");
  if (std::size_t(a[0]) + 1 != size) {
    throw TelegramError("IQI telegram response length error: " + std::to_string(size - 1) + " of " +
                        std::to_string(a[0]) + " Bytes");
  }
  const std::uint8_t answerChannel = a[1] & kChannelMask;
  if (answerChannel == 0) {
    if (size < 4) throw TelegramError("IQI error response without error code");
    if (a[3] == kCachedIsdu) {
      if (size < 10) throw TelegramError("IQI cached ISDU error response too short");
      throw TelegramError(cachedIsduMessage(a[4] == 1, be16(a + 5), a[7], be16(a + 8)));
    }
    throw TelegramError("IQI communication error code 0x" + hex4(be16(a + 2)));
  }
  if (answerChannel != (channel & kChannelMask)) throw TelegramError("Wrong IQI response communication channel");
  if (size < 3 || a[2] != (command | kConfirmed)) throw TelegramError("IQI command confirmation is absent");
  return 3;
}

bool confirmsAnotherCommand(const std::uint8_t* a, std::size_t size, std::uint8_t command) {
  return size >= 3 && (a[1] & kChannelMask) != 0 && (a[2] & kConfirmed) != 0 && a[2] != (command | kConfirmed);
}

Status decodeStatus(std::uint8_t s) {
  Status st;
  st.state = s & 0x07;
  st.pdOutInvalid = s & 0x08;
  st.pdInInvalid = s & 0x10;
  st.event = s & 0x20;
  st.od = s & 0x40;
  st.pdOutSet = s & 0x80;
  return st;
}

std::uint8_t statusByte(const std::uint8_t* data, std::size_t size) {
  if (size == 0) throw TelegramError("IQI status answer without status byte");
  return data[0];
}

std::optional<std::uint8_t> modeCode(int mode) {
  switch (mode) {
    case 0: return 0;  // INACTIVE
    case 4: return 1;  // SIO_OUTPUT
    case 1: return 2;  // SIO_INPUT
    case 6: return 4;  // PREOPERATE
    case 8: return 5;  // OPERATE
    default: return std::nullopt;
  }
}

std::optional<int> modeOfState(int state) {
  switch (state) {
    case 0: return 0;
    case 1: return 4;
    case 2: return 1;
    case 3: return 8;
    case 4: return 6;
    case 5: return 8;
    default: return std::nullopt;
  }
}

bool stateIsIoLink(int state) {
  return state >= 3 && state <= 5;
}

DsSwitches dsSwitches(int dsCfg) {
  switch (dsCfg) {
    case 0x00: return {1, 0, 0};  // DISABLED
    case 0x83: return {0, 1, 1};  // UPLOAD_DOWNLOAD
    case 0x81: return {0, 0, 1};  // UPLOAD
    case 0x82: return {0, 1, 0};  // DOWNLOAD
    default: return {0, 0, 0};    // ENABLED and anything else
  }
}

int dsCfgOf(std::uint8_t off, std::uint8_t download, std::uint8_t upload) {
  if (off == 1) return 0x00;
  if (upload && download) return 0x83;
  if (upload) return 0x81;
  if (download) return 0x82;
  return 0x80;
}

IsduResult isduResult(const std::uint8_t* data, std::size_t size) {
  if (size == 0) throw TelegramError("IQI ISDU result without result byte");
  IsduResult r;
  if (data[0] == 0) return r;
  if (size < 2) throw TelegramError("IQI ISDU result without error code");
  r.ok = false;
  r.code = be16(data);
  return r;
}

Event decodeEvent(const std::uint8_t* data, std::size_t size) {
  if (size < 4) throw TelegramError("IQI event answer too short: " + std::to_string(size) + " Bytes");
  Event e;
  e.code = be16(data + 1);
  e.qualifier = data[3];
  return e;
}

std::string stackVersion(const std::uint8_t* data, std::size_t size) {
  if (size < 2) throw TelegramError("IQI stack version too short: " + std::to_string(size) + " Bytes");
  return std::to_string(data[0]) + "." + std::to_string(data[1]);
}

std::uint64_t bigEndian(const std::uint8_t* data, std::size_t size) {
  if (size > 8) throw TelegramError("IQI number longer than 8 Bytes");
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < size; ++i) v = (v << 8) | data[i];
  return v;
}

}  // namespace iq2
