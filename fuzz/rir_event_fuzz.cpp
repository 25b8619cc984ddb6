// rir_event_fuzz.cpp — the raw event data RIR event telegrams carry (also ifm's event items).
#include "check.hpp"
#include "codec/rir_event.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t size) {
  codec::RirRawEventDecode e = codec::decodeRirRawEvent(d, size);
  FUZZ_CHECK(e.used <= size && (e.used == 0) == (size < codec::kRirRawEventSize));
  FUZZ_CHECK((e.event.modeBits & ~0xC0) == 0 && (e.event.typeBits & ~0x30) == 0);
  return 0;
}
