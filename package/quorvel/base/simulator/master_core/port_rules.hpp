// port_rules.hpp — the decisions of a simulated master's ports that need no Python: identity check
// events, revision text, free-port choice, serial numbers, the stream-start refusals and the
// sampling steps of a master-timed stream.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sim {

// Event codes a simulated master raises when a port gains IO-Link with a device whose identity
// does not match the port's validation settings.
constexpr int kRirVendorIdWrong = 0x43;
constexpr int kRirDeviceIdWrong = 0x44;
constexpr int kStdVendorIdWrong = 0x1802;
constexpr int kStdDeviceIdWrong = 0x1803;

struct IdentityCheck {
  bool rirEvents;      // the master's event mode is "RIR"
  bool checked;        // the validation level is not NO_CHECK
  bool hadIolink;      // the port had IO-Link before the change
  bool hasIolink;      // the port has IO-Link after the change
  bool vendorMatches;  // the expected vendor ID is the device's
  bool deviceMatches;  // the expected device ID is the device's
};

// The mismatch event of a port configuration change, if any. Only the moment a port gains IO-Link
// is judged; a wrong vendor ID wins over a wrong device ID.
std::optional<int> idMismatchEvent(const IdentityCheck& c);

// "1.1" for revision 0x11: the value as at least two upper-case hexadecimal digits, "." between
// the digits. `value` is not negative.
std::string revisionText(long long value);

// The lowest port below numPorts that is not in `taken`, none when every port is taken.
std::optional<long long> lowestFreePort(const std::vector<long long>& taken, long long numPorts);

// A master serial number: the counter as at least eight decimal digits ("%.8d").
std::string serialNumber(long long counter);

// Whether a port number lies on the master: 0 <= port < numPorts.
bool portOnMaster(long long port, long long numPorts);

// Stream start codes decided before the timing checks: 1 for a sample time of 0 or less, 2 while a
// stream runs, 0 when the start may go on.
constexpr int kStreamStartOk = 0;
constexpr int kStreamBadSampleTime = 1;
constexpr int kStreamRunning = 2;
int streamStartRefusal(double sampleTimeMs, bool running);

}  // namespace sim
