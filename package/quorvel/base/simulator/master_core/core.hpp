// core.hpp — SimMasterCommon and SimMasterCore: the helpers their bodies share and the binders.
#pragma once

#include "simulator/shared.hpp"

namespace sim::core {

// ---------------------------------------------------------------------------------------------
// Helpers (master_core.cpp)

// One of the master's port modes, read at call time.
py::object mode(const char* name);
// Python's int(value): bools and int subclasses become plain ints; the host's conversion errors.
py::int_ intOf(py::handle value);
// A port argument as an int: what int() gives ("3" and 3.7 name port 3). What int() cannot convert
// is refused with a DriverException that is also int()'s own error.
py::int_ portNumber(py::handle value);
// portNumber, also refused unless 0 <= port < numPorts, with a DriverException that is also an
// IndexError: per-port lists are never indexed from the end or past it.
py::int_ port(py::handle self, py::handle value);
// Calls f(i, p) for the i-th port p of the master's _parsePorts(sel, data), each checked as `port`
// does just before its turn: a port the master does not have ends the walk there, and what was done
// for the ports before it stays done.
void forEachPort(py::handle self, py::handle sel, py::handle data, const std::function<void(size_t, py::int_)>& f);
// Ports that hold a device or that the driver manager holds open for the master.
std::vector<long long> takenPorts(py::handle self);
// One value alone for a single port number, else the list (isSinglePortRet).
py::object shaped(py::list ret, py::handle sel);

// Ends the stream timer the core holds, if any, without the validity check of the stop (io.cpp): a
// removal that has made the master invalid ends a timer that a start on another thread stored late.
namespace io {
void endStoredStream(py::handle self);
}

// ---------------------------------------------------------------------------------------------
// Binders: the members of each class, bound beside their bodies (setup.cpp declares the classes).

void bindSimMasterCommon(qv::ClassDef& c);      // state.cpp
void bindSimMasterCoreState(qv::ClassDef& c);   // state.cpp: state, identity, plugging, devices
void bindSimMasterCorePorts(qv::ClassDef& c);   // ports.cpp: port configuration, ISDU, BLOB, events, DS
void bindSimMasterCoreIo(qv::ClassDef& c);      // io.cpp: process data, digital and SIO I/O, streaming

}  // namespace sim::core
