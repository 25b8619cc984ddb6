// rir_ip_telegram.cpp — the RIR-over-UDP telegrams and the sorting of received datagrams.
#include "vendors/rir/rir_ip_telegram.hpp"

#include <cstring>
#include <string>

namespace rir::ip {

const char kTool[] = "IO-Link-Device-Tool";

namespace {

void append(Bytes& out, const char* text) {
  out.insert(out.end(), text, text + std::strlen(text));
}

std::uint32_t bigEndian(const std::uint8_t* d, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | d[i];
  return v;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

Bytes discoveryBlock() {
  Bytes out{0x00, 0x10};
  append(out, kTool);
  append(out, "-Device-Discovery");
  out.push_back(0x00);
  return out;
}

// The length bytes are fixed, as the masters expect them for this tool name.
Bytes connectTelegram() {
  Bytes out{0x1A, 0x00, kMarker, kConnect, 0x00, 0xFF};
  append(out, kTool);
  out.push_back(0x00);
  return out;
}

Bytes discoveryRequest() {
  Bytes out{0x2B, 0x00, kMarker, kDiscover};
  Bytes block = discoveryBlock();
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

Bytes factoryReset(const Bytes& mac) {
  Bytes out{0x32, 0x00, kMarker, kFactoryReset};
  Bytes block = discoveryBlock();
  out.insert(out.end(), block.begin(), block.end());
  out.insert(out.end(), mac.begin(), mac.end());
  out.push_back(0x00);
  return out;
}

Bytes clockTelegram(std::uint64_t seconds, bool msbFirst) {
  Bytes value;
  for (std::uint64_t v = seconds; v != 0; v >>= 8) value.push_back(static_cast<std::uint8_t>(v & 0xFF));
  Bytes out{0x09, 0x00, kMarker, kSetClock, 0x00};
  out.reserve(out.size() + value.size());
  for (std::size_t i = 0; i < value.size(); ++i) out.push_back(value[msbFirst ? value.size() - 1 - i : i]);
  return out;
}

Kind classify(const std::uint8_t* d, std::size_t size) {
  if (size < 4) throw TelegramError("Telegram too short: " + std::to_string(size) + " Bytes");
  if (d[2] == kMarker && d[3] == kEvent) return Kind::Event;
  if (d[2] == kMarker && d[3] == kStream) return Kind::Stream;
  return Kind::Answer;
}

MasterRecord masterRecord(const std::uint8_t* d, std::size_t size) {
  if (size < 15) throw TelegramError("Master record too short: " + std::to_string(size) + " Bytes");
  MasterRecord r;
  r.firmware = 0;
  r.vendorId = static_cast<std::uint16_t>(bigEndian(d + 6, 2));
  r.deviceId = bigEndian(d + 8, 3);
  r.stack = 11;
  return r;
}

std::optional<DiscoveryAnswer> discoveryAnswer(const std::uint8_t* d, std::size_t size) {
  if (size < 22) return std::nullopt;
  DiscoveryAnswer a;
  std::memcpy(a.mac.data(), d + 6, 6);
  const std::size_t tail = size - 15;
  a.record.firmware = tail;
  a.record.vendorId = static_cast<std::uint16_t>(bigEndian(d + tail + 6, 2));
  a.record.deviceId = bigEndian(d + tail + 8, 3);
  a.record.stack = tail + 11;
  const void* zero = std::memchr(d + 21, 0, size - 21);
  if (!zero) return std::nullopt;
  a.nameEnd = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - d);
  return a;
}

Bytes macBytes(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ':') digits.push_back(c);
  auto refuse = [](std::size_t at) {
    return TelegramError("non-hexadecimal number found in fromhex() arg at position " + std::to_string(at));
  };
  Bytes mac;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    int hi = hexDigit(digits[i]);
    if (hi < 0) throw refuse(i);
    int lo = i + 1 < digits.size() ? hexDigit(digits[i + 1]) : -1;
    if (lo < 0) throw refuse(i + 1);
    mac.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return mac;
}

}  // namespace rir::ip
