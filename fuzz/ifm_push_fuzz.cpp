// ifm_push_fuzz.cpp — push requests of an ifm master taken one after the other off a connection's
// octets, as the event listener does. A request taken re-parses from its own octets to the same body,
// a prefix of it still needs more, and nothing held or taken grows past the limits.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "check.hpp"
#include "vendors/ifm/ifm_push.hpp"

namespace {

ifm::PushRequest parse(const std::uint8_t* data, std::size_t size, const ifm::PushLimits& limits) {
  return ifm::parsePushRequest(data, size, limits);
}

// Checks one parse of data[0, size); returns the octets taken (0: more needed or refused).
std::size_t takeOne(const std::uint8_t* data, std::size_t size, const ifm::PushLimits& limits) {
  ifm::PushRequest r;
  try {
    r = parse(data, size, limits);
  } catch (const ifm::PushError&) {
    return 0;
  }
  FUZZ_CHECK(r.used <= size);
  if (r.used == 0) {
    // waiting for more never holds more than the caps allow
    FUZZ_CHECK(r.body.empty());
    FUZZ_CHECK(size <= std::max(limits.maxHeader, limits.maxRequest));
    return 0;
  }
  FUZZ_CHECK(r.used <= limits.maxRequest);
  FUZZ_CHECK(r.body.size() < r.used);
  const ifm::PushRequest again = parse(data, r.used, limits);
  FUZZ_CHECK(again.used == r.used && again.body == r.body);
  FUZZ_CHECK(parse(data, r.used - 1, limits).used == 0);
  return r.used;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  ifm::PushLimits limits;
  if (in.ConsumeBool()) {  // small caps, so inputs of a few hundred octets reach them
    limits.maxHeader = in.ConsumeIntegralInRange<std::size_t>(0, 512);
    limits.maxChunk = in.ConsumeIntegralInRange<std::size_t>(0, 128);
    limits.maxRequest = in.ConsumeIntegralInRange<std::size_t>(limits.maxHeader, 1024);
  }
  const std::vector<std::uint8_t> b = in.ConsumeRemainingBytes<std::uint8_t>();
  std::size_t at = 0;
  while (at < b.size()) {
    const std::size_t used = takeOne(b.data() + at, b.size() - at, limits);
    if (used == 0) break;
    at += used;
  }
  return 0;
}
