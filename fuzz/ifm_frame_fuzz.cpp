// ifm_frame_fuzz.cpp — the ifm USB frame around a JSON reply: header checks and the body taken off the
// front of a buffer. A frame taken encodes back to the same bytes (length digits in either case).
#include <cctype>
#include <cstdint>
#include <vector>

#include "check.hpp"
#include "vendors/ifm/ifm_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> b(data, data + size);
  try {
    const std::uint64_t n = ifm::bodyLength(b.data(), b.size());
    // ten digits at most: a length of 40 bits, whatever the field says
    FUZZ_CHECK(b.size() > 2 && n < (std::uint64_t{1} << 40));
  } catch (const ifm::LengthError& e) {
    FUZZ_CHECK(e.field.size() <= ifm::kHeaderSize - 2);
  } catch (const ifm::FrameError&) {
  }
  try {
    ifm::Decoded f = ifm::decodeFrame(b.data(), b.size());
    if (f.used == 0) return 0;
    FUZZ_CHECK(f.used == ifm::kHeaderSize + f.body.size() && f.used <= b.size());
    const ifm::Bytes again = ifm::encodeFrame(f.body);
    FUZZ_CHECK(again.size() == f.used);
    for (std::size_t i = 0; i < f.used; ++i) FUZZ_CHECK(std::toupper(again[i]) == std::toupper(b[i]));
  } catch (const ifm::FrameError&) {
  }
  return 0;
}
