// ops.hpp — common master driver operations: CommonMasterDriver and BaseMaster.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::common_master {

// CommonMasterDriver, in the order of its class body.
py::object init(py::object self, py::object baseDrv, py::object address, py::object options,
                py::object connect, py::object numPorts);
py::object _didToNameCode(py::object vid, py::object did);
py::object getDevices(py::object self, py::object maxNum, py::object ports, py::object options);
py::object getIoddMasterBridge(py::object self);
py::object _activateReadPortModes(py::object self, py::object noLock);
py::object _activateSetPortConfigs(py::object self, py::object ports, py::object portMode, py::object dscfg,
                                   py::object logger, py::object noLock);
py::object _activateDeactivatePorts(py::object self, py::object ports, py::object noLock);
py::object _activatePorts(py::object self, py::object ports, py::object options, py::object noLock);
py::object _isPortActive(py::object self, py::object port, py::object noLock);
py::object _cfgToBackupMode(py::object self, py::object inspLevel, py::object dsCfg, py::object iolVer);
py::object _parseDsMode(py::object self, py::object dsmode, py::object port, py::object statusOk,
                        py::object iolVerIn, py::object noLock);
py::object _updatePortCfg(py::object self, py::object port, py::object pinCQ, py::object pinDIO,
                          py::object lastPort, py::object noLock, py::object check);
py::object _activatePortsEx(py::object self, py::object ports, py::object options,
                            py::object activatePortsDef, py::object noLock);
py::object _checkAndReactivateIolinkMode(py::object self, py::object port, py::object portMode,
                                         py::object dsCfg, py::object outBytes, py::object checkConn,
                                         py::object noLock);
py::object _evModeFromRaw(py::object ret);
py::object _evTypeFromRaw(py::object ret);

// BaseMaster: the master without function.
namespace base_master {
py::object init(py::object self);
py::object connect(py::object self, py::object options, py::object check, py::object activatePorts);
py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check);
py::object getEventCallback(py::object self, py::object port);
py::object setEventCallback(py::object self, py::object port, py::object callback, py::object iodd);
py::object getEventCollectionSize(py::object self, py::object port);
py::object setEventCollectionSize(py::object self, py::object port, py::object size);
py::object getEventCollection(py::object self, py::object port);
py::object clearEventCollection(py::object self, py::object port);
py::object registerWaitEvent(py::object self, py::object port, py::object eventcode, py::object drvmode,
                             py::object drvsource, py::object iodd, py::object command, py::object args,
                             py::object kwargs);
py::object getWaitEvent(py::object self, py::object ports);
py::object popWaitEvent(py::object self, py::object ports);
py::object getWaitEventRet(py::object self, py::object ports);
py::object execWaitEventCommand(py::object self, py::object ports);
py::object get_eventCheckPeriod(py::object self);
void set_eventCheckPeriod(py::object self, py::object value);
py::object multiDataCapabilities();
py::object driverName();
py::object getIoddMasterBridge(py::object self);
py::object repr(py::object self);
}  // namespace base_master

}  // namespace fw::common_master
