// master_init.hpp — the end of a vendor master driver's constructor: the first connect, closed again
// unless the caller asked for a connected master, then the master driver's registration.
#pragma once
#include "bindkit/bindkit.hpp"

namespace vend::master_init {

// How a family tells that its first connect left the master connected.
enum class ConnectedBy { Flag /* _connected */, Method /* connected() */ };

// connect(options, not connect); without `connect` a connection that stands is closed again with
// disconnect(options, check=True), also when the connect failed (its exception then goes on). Then
// IoddBaseDriver.commonDrivers.addMasterDriver(self.address, self).
void connectAsAsked(py::handle self, py::handle options, py::handle connect, ConnectedBy by);

}  // namespace vend::master_init
