// ifm_frame_fuzz.cpp — the ifm USB frame around a JSON reply: header checks and the body taken off the
// front of a buffer. A frame taken encodes back to the same bytes (length digits in either case).
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>

#include "check.hpp"
#include "vendors/ifm/ifm_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t maxBody = in.ConsumeBool() ? ifm::kMaxBody : in.ConsumeIntegralInRange<std::size_t>(0, 4096);
  const std::vector<std::uint8_t> b = in.ConsumeRemainingBytes<std::uint8_t>();
  try {
    const std::size_t n = ifm::bodyLength(b.data(), b.size(), maxBody);
    FUZZ_CHECK(b.size() >= ifm::kHeaderSize && n <= maxBody);
  } catch (const ifm::FrameError&) {
  }
  try {
    ifm::Decoded f = ifm::decodeFrame(b.data(), b.size(), maxBody);
    if (f.used == 0) return 0;
    FUZZ_CHECK(f.used == ifm::kHeaderSize + f.body.size() && f.used <= b.size() && f.body.size() <= maxBody);
    const ifm::Bytes again = ifm::encodeFrame(f.body);
    FUZZ_CHECK(again.size() == f.used);
    for (std::size_t i = 0; i < f.used; ++i) FUZZ_CHECK(std::toupper(again[i]) == std::toupper(b[i]));
  } catch (const ifm::FrameError&) {
  }
  return 0;
}
