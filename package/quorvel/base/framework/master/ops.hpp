// ops.hpp — master driver core operations of IoddMasterDriver, its nested command set and its enums.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::master {

// IoddMasterDriver, in the order of its class body.
py::object init(py::object self, py::object baseDrv, py::object address, py::object options,
                py::object connect);

py::object getDriverInfo(py::object self);
py::object getDriverVersion(py::object self);
py::object hasIolink(py::object self, py::object port);
py::object connected(py::object self);
py::object isStreamingActive(py::object self, py::object port);
py::object checkWrongDevice(py::object self, py::object port, py::object vid, py::object did);
py::object getLostDeviceInfo(py::object self, py::object port);
py::object getCachedPortMode(py::object self, py::object port);
py::object getCachedDioMode(py::object self, py::object port);
py::object getCachedInspectionLevel(py::object self, py::object port);
py::object hasConnectionError(py::object self);
py::object isWrongDevice(py::object self, py::object iodd);
py::object getPortMode(py::object self, py::object port, py::object noLock);
py::object getPortConfig(py::object self, py::object port);
py::object setPortConfig(py::object self, py::object port, py::object pinCQ, py::object pinDIO,
                         py::object inBytes, py::object outBytes, py::object dsCfg, py::object iolVer,
                         py::object inspLevel, py::object vid, py::object did, py::object lastPort,
                         py::object noLock, py::object check);
py::object getPortModes(py::object self, py::object ports);
py::object setPortModes(py::object self, py::object ports, py::object pinCQ, py::object pinDIO,
                        py::object dsCfg, py::object iolVer, py::object inspLevel, py::object vid,
                        py::object did, py::object inBytes, py::object outBytes);
py::object getDeviceInfo(py::object self, py::object ports, py::object identIndexes, py::object logger);
py::object getDevices(py::object self, py::object maxNum, py::object ports, py::object options);
py::object connect(py::object self, py::object options, py::object check, py::object activatePorts);
py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check);
py::object reconnect(py::object self, py::object options);
py::object readPage1(py::object self, py::object port, py::object iodd, py::object noneIfException,
                     py::object noLock);
py::object read(py::object self, py::object port, py::object index, py::object subIdx, py::object stat,
                py::object iodd, py::object noLock);
py::object prepareMultiData(py::object self, py::object func, py::object globalColl, py::args args);
py::object readMultiData(py::object self, py::object coll, py::object globalColl);
py::object writeMultiData(py::object self, py::object coll, py::object globalColl, py::object values,
                          py::object mode);
py::object write(py::object self, py::object port, py::object index, py::object subIdx, py::object data,
                 py::object stat, py::object iodd);
py::object readProcessData(py::object self, py::object ports, py::object stat, py::object noLock);
py::object writeProcessData(py::object self, py::object ports, py::object pdOut, py::object stat);
py::object transferProcessData(py::object self, py::object ports, py::object pdOut, py::object stat);
py::object getWriteProcessData(py::object self, py::object ports, py::object stat);
py::object readDigitalInput(py::object self, py::object ports, py::object stat);
py::object writeDigitalOutput(py::object self, py::object ports, py::object value, py::object stat);
py::object getWriteDigitalOutput(py::object self, py::object ports, py::object stat);
py::object readSioInput(py::object self, py::object ports, py::object stat);
py::object writeSioOutput(py::object self, py::object ports, py::object value, py::object stat);
py::object getWriteSioOutput(py::object self, py::object ports, py::object stat);

py::object stopAllThreads(py::object self);
py::object getCachedMasterInfo(py::object self);
py::object getMasterInfo(py::object self);
py::object isValid(py::object self);
py::object refreshOptions(py::object self, py::object options);
py::object dataStorageCommand(py::object self, py::object port, py::object cmd, py::object iodd);
py::object getDataStorage(py::object self, py::object port, py::object iodd);
py::object setDataStorage(py::object self, py::object port, py::object vid, py::object did, py::object chksum,
                          py::object indexList, py::object dsdata, py::object ds0, py::object iodd);

py::object getIoddMasterBridge(py::object self);

py::object _reconnectCheck(py::object self, py::object info);

py::object _checkRefreshConnection(py::object self);
py::object _getWrongDeviceInfo(py::object self, py::object port);
py::object _connectStat(py::object self, py::object dt);
py::object _setCachedInspLevel(py::object self, py::object port, py::object inspLevel, py::object vid,
                               py::object did);

py::object _disconnectDefault(py::object self, py::object ports, py::object options, py::object check,
                              py::object iodd, py::object defMode);
py::object _disconnectMaster(py::object self, py::object options, py::object force,
                             py::object removeDriverOrigin, py::object checkOnly);
py::object _getPorts(py::object self, py::object onlyConnected);
py::object _isMultiPorts(py::object self, py::object ports);
py::object _parsePorts(py::object self, py::object ports, py::object data);
py::object _getStat(py::object self, py::object port);
py::object driverName();
py::object getBaseDriverType();
py::object getDriverType();
py::object multiDataCapabilities();

py::object _hasIolink(py::object mode);
py::object extractData(py::object data, py::object index, py::object islist, py::object length);
py::object _isMultiPortVar(py::object coll);
py::object getIdentName(py::object index, py::object var);
py::object checkValidationCfg(py::object inspLevel, py::object vid, py::object did);
py::object _decodeDS(py::object dsbytes, py::object endian);
py::object _encodeDS(py::object indexList, py::object dsdata, py::object endian);
py::object getBoolValue(py::object val);
py::object _getMultiDataPort(py::object func, py::object args);

py::object clearVendorList();
py::object _readVendorList();
py::object isSinglePortRet(py::object ret, py::object ports);
py::object _readVendorListEx(py::object file, py::object path);
py::object deleteUserVendorList();
py::object _updateVendorList(py::object checkOnly);

// IoddMasterDriver.IpMasterCommands
namespace ip_master_commands {
py::object discoveryBlink(py::object self);
}

// Member tests of the nested port enums.
namespace mode {
py::object activated(py::object self);
py::object inactive(py::object self);
py::object isSioInput(py::object self);
py::object isSioOutput(py::object self);
py::object isUnknown(py::object self);
}  // namespace mode

namespace dio_mode {
py::object isInput(py::object self);
py::object isOutput(py::object self);
py::object isUnknown(py::object self);
}  // namespace dio_mode

namespace data_storage_cfg {
py::object hasUpload(py::object self);
py::object hasUpOrDownload(py::object self);
}  // namespace data_storage_cfg

namespace iol_version {
py::object fromStr(py::object cls, py::object name);
}

}  // namespace fw::master
