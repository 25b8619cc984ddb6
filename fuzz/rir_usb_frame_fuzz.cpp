// rir_usb_frame_fuzz.cpp — the RIR USB byte stream cut into telegrams, fed in pieces of the sizes the
// input chooses. No byte is lost or made up: telegrams + flushed + pending = what was fed, and every
// telegram is as long as its length field says, with the marker in place.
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
    const bool dropInfo = in.ConsumeBool();
    std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(piece);
    d.feed(bytes.data(), bytes.size());
    fed += bytes.size();
    if (dropInfo) {
      const std::size_t before = d.pending().size();
      if (d.dropInfoAnswer()) {
        // The answer's 20 bytes go, or those of them already there; nothing behind them.
        FUZZ_CHECK(before - d.pending().size() == std::min<std::size_t>(20, before));
        out += before - d.pending().size();
      }
    }
    while (true) {
      auto t = d.next();
      if (d.flushes() != flushes) {
        FUZZ_CHECK(d.flushes() == flushes + 1);
        flushes = d.flushes();
        flushed += d.flushed().size();
      }
      if (!t) break;
      FUZZ_CHECK(t->size() >= rir::usb::kMinTelegram);
      FUZZ_CHECK(t->size() == static_cast<std::size_t>((*t)[0] | (*t)[1] << 8));
      FUZZ_CHECK((*t)[2] == rir::kMarker);
      rir::usb::kindOf(t->data(), t->size());
      out += t->size();
    }
    // What is left is a telegram begun: the link must be told to read on, never to read nothing.
    if (d.pending().size() >= 2) FUZZ_CHECK(d.missing() > 0 && d.expected() >= rir::usb::kMinTelegram);
  }
  FUZZ_CHECK(out + flushed + d.pending().size() == fed);
  return 0;
}
