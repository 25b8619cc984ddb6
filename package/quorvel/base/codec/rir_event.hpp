// rir_event.hpp — layout of RIR event telegrams and of the raw event data they carry.
//
// Event telegram:
//   offset  0    1     2     3      4      5 ...
//         [length LE ][0x02][code][port][event data]
//
// Event data (also the layout of an ifm IO-Link event item), 7 bytes; later bytes are ignored:
//   offset  0          1            2            3        4        5         6
//         [instance][mode b7..6][type b5..4][unused][source][code low][code high]
// A source byte above 0 marks the master's own event.
#pragma once

#include <cstddef>
#include <cstdint>

namespace codec {

constexpr std::size_t kRirEventPortOffset = 4;
constexpr std::size_t kRirEventDataOffset = 5;
constexpr std::size_t kRirRawEventSize = 7;

struct RirRawEvent {
  std::uint8_t instance = 0;
  std::uint8_t modeBits = 0;  // mode byte masked with 0xC0
  std::uint8_t typeBits = 0;  // type byte masked with 0x30
  bool sourceIsMaster = false;
  std::uint16_t code = 0;
};

// Decoded event and the bytes it took; used == 0 means the data is too short to hold an event.
struct RirRawEventDecode {
  RirRawEvent event;
  std::size_t used = 0;
};

RirRawEventDecode decodeRirRawEvent(const std::uint8_t* data, std::size_t size);

}  // namespace codec
