// tried_ports.hpp — the ports that an activation run switched off again for want of a device.
//
// The run flags them in `_portsActivated`, so that "once" leaves them alone; "on" tries them again
// and needs to tell them from activated ports. The marks (`_portsTried`, a set of port numbers)
// belong to the `_portsActivated` table they were made with (`_portsTriedOf`): a master that
// rebuilds its per-port tables at connect starts with no marks.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::common_master {

// The marks of the master's current tables.
py::set triedPorts(py::object self);
// No marks, for the current tables.
void resetTriedPorts(py::object self);
// The tables were replaced by their first `numPorts` ports: the marks read before, without the ports
// gone, belong to the new tables.
void cutTriedPorts(py::object self, py::set before, long long numPorts);

}  // namespace fw::common_master
