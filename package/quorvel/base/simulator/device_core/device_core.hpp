// device_core.hpp — SimData, SimCommon and SimCore of the simulated device: operation bodies and
// the helpers the binding files of this directory share.
#pragma once

#include <string>

#include "simulator/init.hpp"

namespace sim::dc {

// ---------------------------------------------------------------------------------------------
// Helpers (device_core.cpp)

// Python's a == b, a < b and a > b.
inline bool eq(py::handle a, py::handle b) {
  return qv::compare(a, b, Py_EQ);
}
inline bool less(py::handle a, py::handle b) {
  return qv::compare(a, b, Py_LT);
}
inline bool greater(py::handle a, py::handle b) {
  return qv::compare(a, b, Py_GT);
}
bool isList(py::handle o);
// Raises Tessaly.IOLinkException(nameOrCode, self.iodd): an error name, or an IO-Link error code.
[[noreturn]] void ioLinkError(py::handle self, py::object nameOrCode);
// The raw bytes of a bytes-like object; DriverException `what` for anything else (text, numbers).
std::string rawBytes(py::handle value, const char* what);
// Adds a duration in seconds to the device statistics' receiveDuration, under the base driver's lock.
void addReceiveDuration(py::handle self, double seconds);
// self.ParamState.<name>, read at call time.
py::object paramState(py::handle self, const char* name);

// ---------------------------------------------------------------------------------------------
// SimData (device_core.cpp)

py::object dataInit(py::object self, py::object simdrv, py::object blockdata);
py::object dataRead(py::object self, py::object var, py::object subIdx);
py::object dataReadRaw(py::object self, py::object index, py::object subIdx);
py::object dataHelp(py::object self, py::object name, py::object subIdx, py::object doPrint);

// ---------------------------------------------------------------------------------------------
// SimCommon (device_core.cpp)

py::object getBaseDriverType();
py::object getMasterDriverType();
py::object convertPdInRaw(py::object pdIn);

// ---------------------------------------------------------------------------------------------
// SimCore: construction, validity and state (device_core.cpp)

py::object init(py::object self, py::object master, py::object port, py::object iodd, py::object baseDrv,
                py::object content);
py::object isValid(py::object self);
py::object pluggedin(py::object self);
py::object connected(py::object self);
py::object hasIolink(py::object self, py::object diag);
py::object checkValid(py::object self);

// ---------------------------------------------------------------------------------------------
// ISDU read and write, write callbacks (isdu.cpp)

py::object read(py::object self, py::object index, py::object subIdx, py::object simAccessRightsCheck,
                py::object data);
py::object write(py::object self, py::object index, py::object subIdx, py::object data,
                 py::object simAccessRightsCheck, py::object simWriteValueCheck);
py::object setBlockParamWriteCheckDataCallback(py::object self, py::object callback);
py::object setWriteCallback(py::object self, py::object index, py::object subIdx, py::object callback);

// ---------------------------------------------------------------------------------------------
// Process data, digital and SIO inputs, status and events (process_data.cpp)

py::object readProcessData(py::object self);
py::object writeProcessData(py::object self, py::object pdOut);
py::object transferProcessData(py::object self, py::object pdOut);
py::object setWriteProcessDataValid(py::object self, py::object pdValid);
py::object readSioInput(py::object self);
py::object readDigitalInput(py::object self);
py::object setReadProcessData(py::object self, py::object pdIn, py::object invalid);
py::object setReadDigitalInput(py::object self, py::object value);
py::object setReadSioInput(py::object self, py::object value);
py::object getWriteProcessData(py::object self);
py::object getStatusEventAvailable(py::object self);
py::object getStatusPdInvalid(py::object self);
py::object triggerEvent(py::object self, py::object event, py::object evtype, py::object mode,
                        py::object source, py::object delay);

// ---------------------------------------------------------------------------------------------
// BLOB channel (blob.cpp)

py::object setBlobRead(py::object self, py::object bid, py::object data);
py::object getBlobWritten(py::object self, py::object bid);
py::object setChunkDuration(py::object self, py::object duration);
py::object _isBlobCh(py::object self, py::object index, py::object subIdx);
py::object _hasBlobCh(py::object self);
py::object _getBlobRead(py::object self, py::object bid);
py::object _getBlobWritten(py::object self, py::object bid);
py::object _readBlobCh(py::object self);
py::object _writeBlobCh(py::object self, py::object data);

// ---------------------------------------------------------------------------------------------
// Identification (identification.cpp)

py::object getDeviceInfo(py::object self, py::object identIndexes, py::object data);
py::object isSimDevice(py::object self);
py::object matchIdentifier(py::object self, py::object text, py::object identIndexes);

}  // namespace sim::dc
