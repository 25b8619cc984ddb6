// rir_usb_frame_fuzz.cpp — the RIR USB byte stream cut into telegrams, fed in pieces of the sizes the
// input chooses. No byte is lost or made up: telegrams + flushed + pending = what was fed; every
// telegram is as long as its length field says, with the marker in place, or a short one of at least
// one byte whose length field is below the shortest telegram.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "check.hpp"
#include "vendors/rir/rir_usb_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  rir::usb::Deframer d;
  std::size_t fed = 0, out = 0, flushed = 0, flushes = 0;
  while (in.remaining_bytes() > 0) {
    const std::size_t piece = in.ConsumeIntegralInRange<std::size_t>(0, 64);
    std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(piece);
    d.feed(bytes.data(), bytes.size());
    fed += bytes.size();
    while (true) {
      auto t = d.next();
      if (d.flushes() != flushes) {
        FUZZ_CHECK(d.flushes() == flushes + 1);
        flushes = d.flushes();
        flushed += d.flushed().size();
      }
      if (!t) break;
      FUZZ_CHECK(!t->empty());
      if (t->size() >= rir::usb::kMinTelegram) {
        FUZZ_CHECK(t->size() == static_cast<std::size_t>((*t)[0] | (*t)[1] << 8));
        FUZZ_CHECK((*t)[2] == rir::kMarker);
      } else {
        FUZZ_CHECK(std::max<std::size_t>((*t)[0], 1) == t->size());
      }
      rir::usb::kindOf(t->data(), t->size());
      out += t->size();
    }
    // What is left is a telegram begun: the link must be told to read on, never to read nothing.
    if (d.pending().size() >= 2) FUZZ_CHECK(d.missing() > 0);
  }
  FUZZ_CHECK(out + flushed + d.pending().size() == fed);
  return 0;
}
