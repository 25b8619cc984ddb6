// rir_ip_telegram.hpp — the telegrams that only the RIR-over-UDP masters use: connect, discovery and its
// answer, the master-information record, clock and factory reset, and the sorting of what arrives on
// the shared socket. No socket, no Python.
//
// Connect:        1A 00 02 99 00 FF "IO-Link-Device-Tool" 00                       (26 bytes)
// Discovery:      2B 00 02 96 | 00 10 "IO-Link-Device-Tool" "-Device-Discovery" 00   (43 bytes)
// Factory reset:  32 00 02 9D | the same block | MAC | 00         (50 bytes with a 6-byte MAC)
// Clock:          09 00 02 B5 00 | seconds in the fewest bytes, byte order by web version
//
// Master record (data part of the 0x67 answer, at least 15 bytes):
//   0-2 firmware version, 3-5 -, 6-7 vendor ID (BE), 8-10 device ID (BE), 11-13 stack version, 14 -
// Discovery answer (N bytes): 6-11 MAC, name from 21 up to a 00 byte, and the master record's layout
//   in the last 15 bytes (N-15 firmware, N-9 vendor ID, N-7 device ID).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "vendors/rir/rir_telegram.hpp"

namespace rir::ip {

extern const char kTool[];  // "IO-Link-Device-Tool"

constexpr std::uint8_t kEvent = 0x04;
constexpr std::uint8_t kStream = 0x20;
constexpr std::uint8_t kMasterInfo = 0x67;
constexpr std::uint8_t kDiscover = 0x96;
constexpr std::uint8_t kBlink = 0x98;
constexpr std::uint8_t kConnect = 0x99;
constexpr std::uint8_t kDisconnect = 0x9A;
constexpr std::uint8_t kFactoryReset = 0x9D;
constexpr std::uint8_t kSetClock = 0xB5;
constexpr std::uint8_t kGetClock = 0xB6;

// 00 10, the tool name, "-Device-Discovery", 00 (39 bytes).
Bytes discoveryBlock();
Bytes connectTelegram();
Bytes discoveryRequest();
// The length bytes are a fixed prefix, right for a MAC address of six bytes.
Bytes factoryReset(const Bytes& mac);
// `msbFirst` false: least significant byte first. Seconds 0 give no value bytes.
Bytes clockTelegram(std::uint64_t seconds, bool msbFirst);

// What a datagram on the shared socket is, by bytes 2 and 3.
enum class Kind { Event, Stream, Answer };
// Throws TelegramError for fewer than 4 bytes.
Kind classify(const std::uint8_t* d, std::size_t size);

struct MasterRecord {
  std::size_t firmware = 0;  // offset of the 3 version characters
  std::size_t stack = 0;
  std::uint16_t vendorId = 0;
  std::uint32_t deviceId = 0;
};
// Throws TelegramError under 15 bytes.
MasterRecord masterRecord(const std::uint8_t* d, std::size_t size);

struct DiscoveryAnswer {
  std::array<std::uint8_t, 6> mac{};
  std::size_t nameBegin = 21;
  std::size_t nameEnd = 21;  // the 00 byte
  MasterRecord record;       // offsets into the whole datagram
};
// nullopt when a field lies outside the datagram or the name has no 00 byte.
std::optional<DiscoveryAnswer> discoveryAnswer(const std::uint8_t* d, std::size_t size);

// "02:11:22:33:44:55" -> bytes: the hex digits without the ':', two a byte. Another character (a blank
// too, which bytes.fromhex would skip between pairs) or an odd number of digits throws TelegramError
// with bytes.fromhex's text for the first bad position of the text without ':' (the end for an odd
// count).
Bytes macBytes(const std::string& text);

}  // namespace rir::ip
