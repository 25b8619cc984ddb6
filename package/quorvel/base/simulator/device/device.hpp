// device.hpp — the second half of the simulated device: SimCore's reset, inputs, summary, system and
// data-storage commands, and the device driver Sim. Bodies in reset.cpp, commands.cpp and sim.cpp.
#pragma once

#include <utility>

#include "simulator/init.hpp"

namespace sim::dev {

// Identity of a device without description (the same maker as every simulated master).
constexpr long long kIoddLessVendorId = 0xFFFF;
constexpr const char* kIoddLessVendorName = "Quorvel";
constexpr const char* kIoddLessVendorText = "Simulated IO-Link devices";

// ---------------------------------------------------------------------------------------------
// Helpers shared by the files of this directory (device.cpp)

using qv::contains;
using qv::truthy;

py::object none();
// SimCore.ParamState.<name>, IoddMasterDriver.<cls>.<name> and Corvane.<cls>.<name>, read at call time.
py::object paramState(const char* name);
py::object masterEnum(const char* cls, const char* name);
py::object deviceEnum(const char* cls, const char* name);
// Raises IOLinkException(message, self.iodd): an error text or an IO-Link error code.
[[noreturn]] void refuseIsdu(py::handle self, py::object message);
// `a, b = item`, with the interpreter's messages for the wrong number of values.
std::pair<py::object, py::object> unpackPair(py::handle item);
// Python's a + b, a * b, a / b, a // b, a >> b, a & b.
py::object add(py::handle a, py::handle b);
py::object multiply(py::handle a, py::handle b);
py::object trueDiv(py::handle a, py::handle b);
py::object floorDiv(py::handle a, py::handle b);
py::object shiftRight(py::handle a, py::handle b);
py::object bitAnd(py::handle a, py::handle b);

// ---------------------------------------------------------------------------------------------
// SimCore: reset and identity, process data, inputs and summary (reset.cpp)

py::object _reset(py::object self);
py::object _setPdLen(py::object self, py::object pdDef);
py::object _resetPdValues(py::object self);
py::object _setReadInput(py::object self, py::object value, py::object conv);
py::object _readDigitalInput(py::object self, py::object stat, py::object sio);
py::object _getInfo(py::object self, py::object name);
py::object coreRepr(py::object self);

// ---------------------------------------------------------------------------------------------
// SimCore: system commands, block parameters, guards and data storage (commands.cpp)

py::object _execSysCmd(py::object self, py::object cmd);
py::object _blockParamWriteCheckInactive(py::object self);
py::object _blockParamWriteCheckData(py::object self);
py::object _checkBlobStarted(py::object self);
py::object _checkActiveConnection(py::object self, py::object force);
py::object _checkPluggedIn(py::object self);
py::object _execDsCmd(py::object self, py::object cmd);
py::object _updateDSchecksum(py::object self);
py::object _uploadRequest(py::object self);

// ---------------------------------------------------------------------------------------------
// Sim: creation and plugging, connection, forwarded operations (sim.cpp)

// Adds Sim's operations in their order.
void addSimOperations();

}  // namespace sim::dev
