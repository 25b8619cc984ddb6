// page1_fill.cpp — page-1 octets of a simulated device (see page1_fill.hpp).
#include "simulator/device/page1_fill.hpp"

#include <cmath>
#include <stdexcept>

namespace sim_page1 {

long long cycleTimeCode(double ms) {
  if (!std::isfinite(ms)) throw NoCycleTime("cycle time is not a finite number");
  const double scales[] = {0.1, 0.4, 1.6};
  double diff = 0;
  long long base = 0;
  double val = 0;
  for (;; ++base) {
    // nearbyint rounds a half to the even neighbour, as Python's round does.
    val = std::nearbyint((ms - diff) / scales[base]);
    if (val <= 63 || base == 2) break;
    diff += 64 * scales[base];
  }
  if (!(std::fabs(val) < 9.0e18)) throw NoCycleTime("cycle time out of range");
  return (base << 6) + static_cast<long long>(val);
}

long long revisionId(long long tenths) {
  constexpr long long kLimit = 1000000000000000LL;
  if (tenths >= kLimit || tenths <= -kLimit) throw std::out_of_range("revision out of range");
  if (tenths < 0) return -revisionId(-tenths);
  long long out = 0;
  long long weight = 1;
  for (; tenths > 0; tenths /= 10, weight *= 16) out += (tenths % 10) * weight;
  return out;
}

}  // namespace sim_page1
