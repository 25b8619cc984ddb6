// port_rules.cpp — plain decisions of a simulated master's ports (see port_rules.hpp).
#include "simulator/master_core/port_rules.hpp"

#include <algorithm>
#include <cstdio>

#include "utility/setup/hex_text.hpp"

namespace sim {

std::optional<int> idMismatchEvent(const IdentityCheck& c) {
  if (!c.checked || c.hadIolink || !c.hasIolink) return std::nullopt;
  if (!c.vendorMatches) return c.rirEvents ? kRirVendorIdWrong : kStdVendorIdWrong;
  if (!c.deviceMatches) return c.rirEvents ? kRirDeviceIdWrong : kStdDeviceIdWrong;
  return std::nullopt;
}

std::string revisionText(long long value) {
  std::string digits;
  tessaly::appendHex02X(digits, value);
  std::string text;
  for (char d : digits) {
    if (!text.empty()) text += '.';
    text += d;
  }
  return text;
}

std::optional<long long> lowestFreePort(const std::vector<long long>& taken, long long numPorts) {
  for (long long port = 0; port < numPorts; ++port) {
    if (std::find(taken.begin(), taken.end(), port) == taken.end()) return port;
  }
  return std::nullopt;
}

std::string serialNumber(long long counter) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.8lld", counter);
  return buf;
}

bool portOnMaster(long long port, long long numPorts) {
  return port >= 0 && port < numPorts;
}

int streamStartRefusal(double sampleTimeMs, bool running) {
  // NaN is no sample time either.
  if (!(sampleTimeMs > 0)) return kStreamBadSampleTime;
  return running ? kStreamRunning : kStreamStartOk;
}

}  // namespace sim
