// core.hpp — SimMasterCommon and SimMasterCore: the operation bodies and the helpers they share.
#pragma once

#include "simulator/init.hpp"

namespace sim::core {

// ---------------------------------------------------------------------------------------------
// Helpers (helpers in master_core.cpp)

py::object none();
using qv::contains;
using qv::truthy;
// The caller object (CommonDriverManager.iodd), None while the application has set none.
py::object caller();
// logger.info(fmt, arg) of the caller, only while a caller object is set.
void logInfo(const char* fmt, py::handle arg);
// IoddMasterDriver.<name> and one of its port modes, read at call time.
py::object masterAttr(const char* name);
py::object mode(const char* name);
// Python's int(value): bools and int subclasses become plain ints; the host's conversion errors.
py::int_ intOf(py::handle value);
// A port argument as an int: what int() gives, refusing a value that int() would truncate (2.9)
// and anything int() cannot convert, with DriverException.
py::int_ portNumber(py::handle value);
// portNumber, also refused unless 0 <= port < numPorts: per-port lists are never indexed from the
// end or past it.
py::int_ port(py::handle self, py::handle value);
// The master's _parsePorts(sel, data), every port then checked as `port` does, before any is used.
py::list portList(py::handle self, py::handle sel, py::handle data = py::none());
// Ports that hold a device or that the driver manager holds open for the master.
std::vector<long long> takenPorts(py::handle self);
// One value alone for a single port number, else the list (isSinglePortRet).
py::object shaped(py::list ret, py::handle sel);
// Python's a * b and a / b.
py::object mul(py::handle a, py::handle b);
py::object div(py::handle a, py::handle b);

// ---------------------------------------------------------------------------------------------
// SimMasterCommon (state.cpp)

py::object getBaseDriverType();
py::object getDriverType();
py::object driverName();
py::object multiDataCapabilities();

// ---------------------------------------------------------------------------------------------
// State, identity and plugging (state.cpp)

py::object init(py::object self, py::object baseDrv, py::object address, py::object options,
                py::object connect, py::object numPorts, py::object masterEventMode);
py::object isValid(py::object self);
py::object plugin(py::object self);
py::object pluggedin(py::object self);
py::object unplug(py::object self, py::object force);
py::object hasIolink(py::object self, py::object port);
py::object getMasterInfo(py::object self);
py::object hasConnectionError(py::object self);
py::object getSimDevicePorts(py::object self, py::object onlyConnected);
py::object getSimDevices(py::object self, py::object ports, py::object onlyConnected, py::object onlyActive,
                         py::object unlist, py::object raiseException);
py::object getSimNewPort(py::object self);
py::object checkValid(py::object self);
py::object checkMasterEventMode(py::object mode);
py::object _useRirEvents(py::object self);
py::object _getSimDev(py::object self, py::object port);
py::object _getSimDrv(py::object self, py::object port);
py::object _checkActiveConnection(py::object self, py::object force);
py::object _unplugSimDevice(py::object self, py::object sim);
py::object getIoddMasterBridge(py::object self);
py::object _getInfo(py::object self, py::object name);
py::object repr(py::object self);

// ---------------------------------------------------------------------------------------------
// Devices, ISDU, BLOB, port configuration, events and data storage (ports.cpp)

py::object getDevices(py::object self, py::object maxNum, py::object ports, py::object options);
py::object getDeviceInfo(py::object self, py::object ports, py::object identIndexes, py::object logger);
py::object getPortMode(py::object self, py::object port, py::object noLock);
py::object getPortConfig(py::object self, py::object port);
py::object setPortConfig(py::object self, py::object port, py::object pinCQ, py::object pinDIO,
                         py::object inBytes, py::object outBytes, py::object dsCfg, py::object iolVer,
                         py::object inspLevel, py::object vid, py::object did, py::object lastPort,
                         py::object noLock);
py::object read(py::object self, py::object port, py::object index, py::object subIdx, py::object stat,
                py::object iodd, py::object noLock);
py::object write(py::object self, py::object port, py::object index, py::object subIdx, py::object data,
                 py::object stat, py::object iodd);
py::object setBlobRead(py::object self, py::object port, py::object bid, py::object data);
py::object getBlobWritten(py::object self, py::object port, py::object bid);
py::object readEvent(py::object self, py::object port, py::object timeout);
py::object getStatusEventAvailable(py::object self, py::object port);
py::object getStatusPdInvalid(py::object self, py::object port);
py::object getDataStorage(py::object self, py::object port, py::object iodd);
py::object setDataStorage(py::object self, py::object port, py::object vid, py::object did, py::object chksum,
                          py::object indexList, py::object dsdata, py::object ds0, py::object iodd);
py::object _isDsEnabled(py::object self, py::object port);
py::object _isDsInvalid(py::object self, py::object dsCfg, py::object port);
py::object _getDsConfig(py::object self, py::object port);

// ---------------------------------------------------------------------------------------------
// Process data, digital and SIO I/O, streaming (io.cpp)

py::object readProcessData(py::object self, py::object ports, py::object stat, py::object noLock);
py::object writeProcessData(py::object self, py::object ports, py::object pdOut, py::object stat);
py::object transferProcessData(py::object self, py::object ports, py::object pdOut, py::object stat);
py::object getWriteProcessData(py::object self, py::object ports, py::object stat);
py::object readSioInput(py::object self, py::object ports, py::object stat);
py::object readDigitalInput(py::object self, py::object ports, py::object stat);
py::object writeDigitalOutput(py::object self, py::object ports, py::object value, py::object stat);
py::object getWriteDigitalOutput(py::object self, py::object ports, py::object stat);
py::object writeSioOutput(py::object self, py::object ports, py::object value, py::object stat);
py::object getWriteSioOutput(py::object self, py::object ports, py::object stat);
py::object setReadProcessData(py::object self, py::object ports, py::object pdIn, py::object invalid);
py::object setReadDigitalInput(py::object self, py::object ports, py::object value);
py::object setReadSioInput(py::object self, py::object ports, py::object value);
py::object _setReadDigitalInput(py::object self, py::object ports, py::object value, py::object sio);
py::object getStreamingSpec(py::object self);
py::object streamProcessDataStartCmd(py::object self, py::object port, py::object sampleTimeMs,
                                     py::object timedSampling);
py::object parseStreamProcessDataCmd(py::object self, py::object data, py::object finish);
py::object streamProcessDataStopCmd(py::object self);
py::object _intVal(py::object val);
py::object _intBytesVal(py::object val);
py::object _writeDigitalOutput(py::object self, py::object ports, py::object value, py::object stat,
                               py::object sio);
py::object _getWriteDigitalOutput(py::object self, py::object ports, py::object stat, py::object sio);
py::object _pdGenStreamTimerCallback(py::object self);

}  // namespace sim::core
