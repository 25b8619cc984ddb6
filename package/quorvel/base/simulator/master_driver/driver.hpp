// driver.hpp — SimMasterDriver: the operation bodies and the helpers its binding files share.
#pragma once

#include <utility>

#include "simulator/init.hpp"

namespace sim::driver {

using namespace pybind11::literals;

// ---------------------------------------------------------------------------------------------
// Helpers (master_driver.cpp)

py::object none();
// Python's `a == b`.
inline bool same(py::handle a, py::handle b) {
  return qv::compare(a, b, Py_EQ);
}
// IoddMasterDriver.<name> and Corvane.<name>, read at call time.
py::object masterAttr(const char* name);
py::object deviceEnum(const char* name, const char* member);
// IoddBaseDriver.commonDrivers, the process-wide driver registry.
py::object registry();
// The caller object (CommonDriverManager.iodd); a false value while none is set.
py::object caller();
// logger.<level>(fmt, args...) of the caller object, only while one is set.
template <typename... A>
void logIfCaller(const char* level, const char* fmt, A&&... args) {
  py::object iodd = caller();
  if (qv::truthy(iodd)) iodd.attr(QV_ID("_logger")).attr(level)(fmt, std::forward<A>(args)...);
}
// The master's `_checkComm()`.
void checkComm(py::handle self);
// The master's core.
py::object coreOf(py::handle self);

// ---------------------------------------------------------------------------------------------
// Construction, plug state and connection (connection.cpp)

py::object init(py::object self, py::object baseDrv, py::object address, py::object options,
                py::object connect, py::object numPorts, py::object masterEventMode);
py::object isValid(py::object self);
py::object checkValid(py::object self);
py::object hasIolink(py::object self, py::object port);
py::object plugin(py::object self);
py::object pluggedin(py::object self);
py::object unplug(py::object self, py::object force);
py::object connected(py::object self);
py::object connect(py::object self, py::object options, py::object check, py::object activatePorts);
py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check);
py::object reconnect(py::object self, py::object options);
py::object _checkComm(py::object self);
py::object repr(py::object self);

// ---------------------------------------------------------------------------------------------
// Ports and port configuration (ports.cpp)

py::object setNumPorts(py::object self, py::object numPorts);
py::object isWrongDevice(py::object self, py::object iodd);
py::object hasConnectionError(py::object self);
py::object getPortMode(py::object self, py::object port, py::object noLock);
py::object getPortConfig(py::object self, py::object port);
py::object setPortConfig(py::object self, py::object port, py::object pinCQ, py::object pinDIO,
                         py::object inBytes, py::object outBytes, py::object dsCfg, py::object iolVer,
                         py::object inspLevel, py::object vid, py::object did, py::object lastPort,
                         py::object noLock);
py::object getPortModes(py::object self, py::object ports);
py::object setPortModes(py::object self, py::object ports, py::object pinCQ, py::object pinDIO,
                        py::object dsCfg, py::object iolVer, py::object inspLevel, py::object vid,
                        py::object did, py::object inBytes, py::object outBytes);
py::object _getWrongDeviceInfo(py::object self, py::object port);
py::object getLostDeviceInfo(py::object self, py::object port);

// ---------------------------------------------------------------------------------------------
// Access operations (access.cpp)

py::object read(py::object self, py::object port, py::object index, py::object subIdx, py::object stat,
                py::object iodd, py::object noLock);
py::object write(py::object self, py::object port, py::object index, py::object subIdx, py::object data,
                 py::object stat, py::object iodd);
py::object readProcessData(py::object self, py::object ports, py::object stat, py::object noLock);
py::object writeProcessData(py::object self, py::object ports, py::object pdOut, py::object stat);
py::object transferProcessData(py::object self, py::object ports, py::object pdOut, py::object stat);
py::object getWriteProcessData(py::object self, py::object ports, py::object stat);
py::object setReadProcessData(py::object self, py::object ports, py::object pdIn, py::object invalid);
py::object setReadDigitalInput(py::object self, py::object ports, py::object value);
py::object setReadSioInput(py::object self, py::object ports, py::object value);
py::object setBlobRead(py::object self, py::object port, py::object bid, py::object data);
py::object getBlobWritten(py::object self, py::object port, py::object bid);
py::object getStreamingSpec(py::object self);
py::object getStatusPdInvalid(py::object self, py::object port);
py::object readDigitalInput(py::object self, py::object ports, py::object stat);
py::object writeDigitalOutput(py::object self, py::object ports, py::object value, py::object stat);
py::object getWriteDigitalOutput(py::object self, py::object ports, py::object stat);
py::object readSioInput(py::object self, py::object ports, py::object stat);
py::object writeSioOutput(py::object self, py::object ports, py::object value, py::object stat);
py::object getWriteSioOutput(py::object self, py::object ports, py::object stat);
py::object getDeviceInfo(py::object self, py::object ports, py::object identIndexes, py::object logger);
py::object getDevices(py::object self, py::object maxNum, py::object ports, py::object options);
py::object getMasterInfo(py::object self);
py::object streamProcessDataStartCmd(py::object self, py::object port, py::object sampleTimeMs,
                                     py::object timedSampling);
py::object parseStreamProcessDataCmd(py::object self, py::object data, py::object finish);
py::object streamProcessDataStopCmd(py::object self);
py::object getIoddMasterBridge(py::object self);
py::object _hasData(py::object self);

// ---------------------------------------------------------------------------------------------
// Events (events.cpp)

py::object getStatusEventAvailable(py::object self, py::object port);
py::object triggerEvent(py::object self, py::object port, py::object code, py::object evtype, py::object mode,
                        py::object source, py::object delay);
py::object _triggerEvent(py::object self, py::object port, py::object code, py::object evtype,
                         py::object mode, py::object source, py::object delay);
py::object disableEventChecking(py::object self);
py::object enableEventChecking(py::object self);
py::object getMasterEventDef(py::object self);
py::object isMasterEventCode(py::object self, py::object code);
py::object getMasterEventName(py::object self, py::object code, py::object mode);
py::object readEvent(py::object self, py::object port, py::object timeout);

// ---------------------------------------------------------------------------------------------
// Data storage (data_storage.cpp)

py::object dataStorageCommand(py::object self, py::object port, py::object cmd, py::object iodd);
py::object getDataStorage(py::object self, py::object port, py::object iodd);
py::object setDataStorage(py::object self, py::object port, py::object vid, py::object did, py::object chksum,
                          py::object indexList, py::object dsdata, py::object ds0, py::object iodd);

// ---------------------------------------------------------------------------------------------
// Multi-data (multi_data.cpp)

py::object prepareMultiData(py::object self, py::object func, py::object globalColl, py::args args);
py::object readMultiData(py::object self, py::object coll, py::object globalColl);
py::object writeMultiData(py::object self, py::object coll, py::object globalColl, py::object values,
                          py::object mode);

// ---------------------------------------------------------------------------------------------
// Simulated devices (devices.cpp)

py::object getSimDevicePorts(py::object self, py::object onlyConnected);
py::object getSimDevices(py::object self, py::object ports, py::object onlyConnected, py::object onlyActive,
                         py::object unlist, py::object raiseException);
py::object createSimDevice(py::object self, py::object port, py::object iodd);
py::object addSimDevice(py::object self, py::object simdrv, py::object port);
py::object removeSimDevice(py::object self, py::object simdrv, py::object force);
py::object getSimNewPort(py::object self);

}  // namespace sim::driver
