// master_init.hpp — the end of a vendor master driver's constructor: the first connect, closed again
// unless the caller asked for a connected master, then the master driver's registration.
#pragma once
#include <functional>

#include "bindkit/bindkit.hpp"

namespace vend::master_init {

// How a family tells that its first connect left the master connected.
enum class ConnectedBy { Flag /* _connected */, Method /* connected() */ };

// Where a family's first connect differs from the common one.
struct FirstConnect {
  ConnectedBy by = ConnectedBy::Method;
  // The probe is closed with disconnect(options, check=True); false: with disconnect(check=True), the
  // master's own default options (RIR-USB).
  bool closeWithOptions = true;
  // Run when the connect or the closing of the probe failed, before its exception goes on: what the
  // constructor set up for the master is taken back (RIR-IP's connection time). Not run when only
  // the registration fails.
  std::function<void()> onFailure;
};

// connect(options, not connect), with the address marked as in its first connect on the base driver
// (fw::comm::first_connect); without `connect` a connection that stands is closed again with
// disconnect(options, check=True), also when the connect failed (its exception then goes on). Then
// IoddBaseDriver.commonDrivers.addMasterDriver(self.address, self).
void connectAsAsked(py::handle self, py::handle options, py::handle connect, ConnectedBy by);
void connectAsAsked(py::handle self, py::handle options, py::handle connect, const FirstConnect& how);

// The first connect of a TCP master (Turck, IQ2-IP), told by its flag. A failed connect keeps its socket
// for the caller to disconnect; from a constructor no caller gets the driver, so it is released here.
void connectHoldingSocket(py::handle self, py::handle options, py::handle connect);

}  // namespace vend::master_init
