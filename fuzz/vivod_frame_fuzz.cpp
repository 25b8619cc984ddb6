// vivod_frame_fuzz.cpp — vi-Vod replies and the frames a master sends unasked. Refusals are ShortFrame;
// data taken never reaches past the frame.
#include "check.hpp"
#include "vendors/vivod/vivod_frame.hpp"

namespace {

template <class F>
void refusedOrFine(F&& f) {
  try {
    f();
  } catch (const vivod::ShortFrame&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t size) {
  const vivod::Bytes frame(d, d + size);
  refusedOrFine([&] { vivod::commandOf(frame); });
  refusedOrFine([&] { vivod::errorOf(frame); });
  refusedOrFine([&] { FUZZ_CHECK(8 + vivod::payloadOf(frame).size() <= std::max<std::size_t>(size, 8)); });
  refusedOrFine([&] {
    vivod::Bytes whole = vivod::wholePayloadOf(frame);
    FUZZ_CHECK(size >= 8 && whole.size() == frame[7] && 8 + whole.size() <= size);
  });
  refusedOrFine([&] { vivod::isduEchoOf(frame); });
  refusedOrFine([&] { FUZZ_CHECK(5 + vivod::unaskedData(frame).size() <= std::max<std::size_t>(size, 5)); });
  refusedOrFine([&] {
    vivod::EventFields e = vivod::parseEvent(frame);
    FUZZ_CHECK(e.typeBits <= 3 && e.modeBits <= 3);
    FUZZ_CHECK(5 + e.code.size() <= size);
  });
  vivod::dottedHex(frame);
  return 0;
}
