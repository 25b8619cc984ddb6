// device_info.hpp — getDeviceInfo of the masters that read a device's identification texts as ISDU
// parameters through their own read(): one body, what a family does differently as hooks.
#pragma once
#include <functional>

#include "bindkit/bindkit.hpp"

namespace vend::device_info {

// Whether the device on a port communicates; only those ports are read.
using PortCheck = std::function<bool(py::handle port)>;

struct Hooks {
  // Made once a call, before any port is read (a family may read all port states at once); the check
  // may raise for a port the master lacks.
  std::function<PortCheck(py::object self)> communicating;
  // Without a caller object (it names the texts): DriverException with this text. nullptr: the call
  // goes on and fails where it first needs the caller.
  const char* callerMissing = nullptr;
  // A failed vendor (16) or product name (18) ends the port's reads: the device is not identified.
  bool stopWithoutName = true;
  // A text the device does not have (IOLinkException 0x8011) is not worth a log line.
  bool quietWhenNotAvailable = false;
};

// The check most families use: getPortMode(port).activated().
PortCheck portModeActivated(py::object self);

// getDeviceInfo(ports=None, identIndexes=range(16, 25), logger=None) with the family's hooks.
qv::ClassDef& bind(qv::ClassDef& c, Hooks hooks, const char* doc);

}  // namespace vend::device_info
