// iolink_page1_fuzz.cpp — direct parameter page 1 as a device reports it through any master: cycle
// times, process-data lengths, revision and IDs. Refusal is CodingError; lengths stay within IO-Link's.
#include "check.hpp"
#include "framework/device/iolink_codings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* d, std::size_t size) {
  try {
    iolink::Page1 p = iolink::decodePage1(std::vector<std::uint8_t>(d, d + size));
    FUZZ_CHECK(size >= iolink::kPage1MinLength);
    for (const iolink::PdLength* pd : {&p.pdIn, &p.pdOut})
      FUZZ_CHECK(pd->byteLength >= 0 && pd->byteLength <= 32 && pd->bitLength >= 0 && pd->bitLength <= 256);
    FUZZ_CHECK(p.vendorId >= 0 && p.vendorId <= 0xFFFF && p.deviceId >= 0 && p.deviceId <= 0xFFFFFF);
  } catch (const iolink::CodingError&) {
    FUZZ_CHECK(size < iolink::kPage1MinLength);
  }
  return 0;
}
