// rir_event.cpp — decoding of RIR event telegrams and raw event data (layout in rir_event.hpp).
#include "codec/rir_event.hpp"

namespace codec {

RirRawEventDecode decodeRirRawEvent(const std::uint8_t* data, std::size_t size) {
  RirRawEventDecode out;
  // A shorter record would leave the code undefined; a made-up code could flag a device as lost.
  if (size < kRirRawEventSize) return out;
  out.event.instance = data[0];
  out.event.modeBits = static_cast<std::uint8_t>(data[1] & 0xC0);
  out.event.typeBits = static_cast<std::uint8_t>(data[2] & 0x30);
  out.event.sourceIsMaster = data[4] > 0;
  out.event.code = static_cast<std::uint16_t>(data[5] | (data[6] << 8));
  out.used = kRirRawEventSize;
  return out;
}

}  // namespace codec
