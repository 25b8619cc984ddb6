// vivod_frame.hpp — vi-Vod frames, host side: building requests, checking replies and reading the
// frames a master sends unasked. No transport, no Python.
//
// Request:   [cmd][len = payload + 2][payload ...]                       (payload 0..253 bytes)
// Reply:     [cmd][-][err][index LE ][subIdx][-][n][payload n ...]       (index/subIdx: ISDU only)
//             0    1  2    3    4     5       6  7  8
// Unasked:   [kind][- - -][n][data n ...]     kind 0x03 PD in, 0x05 short event, 0x07 event
//             0     1..3   4  5
// ISDU request payload: index LE, subIdx, dir (1 read / 0 write), 0x00, m, data m.
// An ISDU reply or process-data frame cut before the end its length byte gives is refused (ShortFrame):
// its shorter payload would pass for a value. Other replies and event data are read as far as they go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vivod {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kPage1 = 0x01;
constexpr std::uint8_t kPdIn = 0x03;
constexpr std::uint8_t kIsdu = 0x04;
constexpr std::uint8_t kShortEvent = 0x05;
constexpr std::uint8_t kPdOut = 0x06;
constexpr std::uint8_t kEvent = 0x07;
constexpr std::uint8_t kMasterCommand = 0x08;
constexpr std::uint8_t kPdRequest = 0x30;
constexpr std::size_t kMaxPayload = 253;

// A value that does not fit its field; nothing is built.
struct FieldRange : std::overflow_error {
  using std::overflow_error::overflow_error;
};

// A frame too short for a byte that must be read; what() names what was missing.
struct ShortFrame : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "0x" and lower-case hex digits without leading zeros: 0x4, 0xff.
std::string hexCode(unsigned value);
// "04.0a.00": lower-case hex pairs joined by '.'.
std::string dottedHex(const Bytes& frame);

// ---------------------------------------------------------------- requests

// cmd, payload length + 2, payload. Throws FieldRange for a payload of more than 253 bytes.
Bytes request(std::uint8_t cmd, const Bytes& payload);
// The ISDU payload (without frame): a read when `data` is empty and `write` is false.
Bytes isduPayload(std::uint16_t index, std::uint8_t subIdx, bool write, const Bytes& data);
// 06 frame payload: 0x00, n, data. Throws FieldRange for more than 255 data bytes.
Bytes pdOutPayload(const Bytes& data);

// ---------------------------------------------------------------- replies

// Byte 0 of a reply (ShortFrame when empty).
std::uint8_t commandOf(const Bytes& reply);
// Byte 2: the error code (ShortFrame when missing).
std::uint8_t errorOf(const Bytes& reply);
// Bytes 8 .. 8 + byte 7, cut at the frame's end (ShortFrame when byte 7 is missing): a Bluetooth LE
// notification ends at the link's size limit, and a page or text read takes what came.
Bytes payloadOf(const Bytes& reply);
// Bytes 8 .. 8 + byte 7, all of them (ShortFrame when byte 7 or any of those bytes is missing): an ISDU
// value cut short would pass for the device's data.
Bytes wholePayloadOf(const Bytes& reply);

struct IsduEcho {
  std::uint16_t index;
  std::uint8_t subIdx;
};
// Bytes 3-5 of an ISDU reply (ShortFrame when missing).
IsduEcho isduEchoOf(const Bytes& reply);

// ---------------------------------------------------------------- unasked frames

// Bytes 5 .. 5 + byte 4, cut at the frame's end (ShortFrame when byte 4 is missing).
Bytes unaskedData(const Bytes& frame);
// The process data of a 0x03 frame: bytes 5 .. 5 + byte 4 (ShortFrame when any of them is missing).
Bytes sampleOf(const Bytes& frame);

struct EventFields {
  std::uint8_t kind;
  Bytes code;             // little-endian: kind 0x05 all its data (any length), else data bytes 3-4
  std::uint8_t instance;  // kind 0x05: 0
  std::uint8_t typeBits;  // 2 bits; kind 0x05: 1 (notification)
  std::uint8_t modeBits;  // 2 bits; kind 0x05: 1 (single shot)
  std::uint8_t source;    // kind 0x05: 1 (master); else data byte 5 as it is
};
// Decodes an event frame. ShortFrame when byte 0 or 4, or (kind other than 0x05) any of data bytes
// 0..5, is missing.
EventFields parseEvent(const Bytes& frame);

}  // namespace vivod
