// rir_telegram_fuzz.cpp — RIR confirmations from a master: the frame check and every splitter of
// confirmation data. Refusals are TelegramError; every offset handed back lies inside the bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include "check.hpp"
#include "vendors/rir/rir_telegram.hpp"

namespace {

template <class F>
void refusedOrFine(F&& f) {
  try {
    f();
  } catch (const rir::TelegramError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool retPort = in.ConsumeBool();
  const int code = in.ConsumeIntegral<std::uint8_t>();
  const int channel = in.ConsumeBool() ? rir::kAllPorts : in.ConsumeIntegral<std::uint8_t>();
  const std::vector<std::uint8_t> t = in.ConsumeRemainingBytes<std::uint8_t>();
  const std::uint8_t* p = t.data();
  const std::size_t n = t.size();

  refusedOrFine([&] {
    rir::Confirmation c = rir::checkConfirmation(p, n, {code, rir::kIsduReadConf}, retPort);
    FUZZ_CHECK(c.payloadOffset <= n);
    FUZZ_CHECK(c.accepted || c.payloadOffset == 3);
    FUZZ_CHECK(n >= static_cast<std::size_t>(t[0] | t[1] << 8));
  });
  for (std::size_t cut = 0; cut <= std::min<std::size_t>(n, 4); ++cut)
    rir::classifyRejection(p + cut, n - cut, cut ? std::optional<std::uint8_t>(t[0]) : std::nullopt);
  refusedOrFine([&] { FUZZ_CHECK(rir::isduValueLength(p, n) + 1 == n); });
  refusedOrFine([&] { rir::decodePortConfig(p, n); });
  refusedOrFine([&] { rir::decodeDioConfig(p, n); });
  refusedOrFine([&] {
    std::size_t end = 0;
    for (const rir::PdRecord& r : rir::splitPdIn(p, n, channel, code)) {
      FUZZ_CHECK(r.offset >= end && r.offset + r.length <= n);
      end = r.offset + r.length;
    }
  });
  refusedOrFine([&] {
    auto [at, count] = rir::usbStreamSample(p, n);
    FUZZ_CHECK(at + count <= n);
  });
  refusedOrFine([&] {
    rir::DsChunk c = rir::parseDsChunk(p, n);
    FUZZ_CHECK(!c.content || 3 + c.length <= n);
  });
  return 0;
}
