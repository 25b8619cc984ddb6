// iq2_telegram_fuzz.cpp — IQI answers from an IQ2 master: the stream cut into telegrams, the answer
// checks and the fields of answer data. Refusals are TelegramError.
#include <fuzzer/FuzzedDataProvider.h>

#include "check.hpp"
#include "vendors/iq2/iq2_telegram.hpp"

namespace {

template <class F>
void refusedOrFine(F&& f) {
  try {
    f();
  } catch (const iq2::TelegramError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::uint8_t channel = in.ConsumeBool() ? iq2::kChannelIoLink : iq2::kChannelService;
  const std::uint8_t command = in.ConsumeIntegral<std::uint8_t>();
  const std::vector<std::uint8_t> b = in.ConsumeRemainingBytes<std::uint8_t>();

  // Cut the stream as the link does; every telegram is then checked as an answer.
  std::size_t at = 0;
  while (at < b.size()) {
    const std::size_t len = iq2::telegramLength(b.data() + at, b.size() - at);
    if (len == 0) break;
    FUZZ_CHECK(len >= 1 && at + len <= b.size());
    const std::uint8_t* t = b.data() + at;
    refusedOrFine([&] {
      const std::size_t offset = iq2::checkAnswer(t, len, channel, command);
      FUZZ_CHECK(offset <= len);
      const std::uint8_t* d = t + offset;
      const std::size_t n = len - offset;
      refusedOrFine([&] { iq2::decodeStatus(iq2::statusByte(d, n)); });
      refusedOrFine([&] { FUZZ_CHECK(iq2::isduResult(d, n).valueOffset <= n || n < 2); });
      refusedOrFine([&] { iq2::decodeEvent(d, n); });
      refusedOrFine([&] { iq2::stackVersion(d, n); });
      refusedOrFine([&] { iq2::bigEndian(d, n); });
    });
    refusedOrFine([&] { FUZZ_CHECK(iq2::checksum6(t, len) < 64); });
    // another command's confirmation never passes this command's answer check
    if (iq2::confirmsAnotherCommand(t, len, command)) refusedOrFine([&] {
        iq2::checkAnswer(t, len, channel, command);
        FUZZ_CHECK(false);
      });
    at += len;
  }
  return 0;
}
