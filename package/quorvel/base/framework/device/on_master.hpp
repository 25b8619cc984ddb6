// on_master.hpp — how the device bodies hand an operation to their master: the connection check and
// the master's operation of that name.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::device {

// NotConnectedException unless self.connected() is true.
inline void requireConnected(py::handle self) {
  if (!qv::truthy(self.attr(QV_ID("connected"))())) qv::raiseT("NotConnectedException");
}

// self.master.<op>, looked up at the time of the call.
inline py::object onMaster(py::handle self, const char* op) {
  return self.attr(QV_ID("master")).attr(qv::interned(op));
}

}  // namespace fw::device
