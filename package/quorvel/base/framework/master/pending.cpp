// pending.cpp — master driver core operations not built yet; each raises NotImplementedYet with its name.
#include "framework/master/ops.hpp"

namespace fw::master {

py::object init(py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.__init__");
}
py::object getDriverInfo(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getDriverInfo");
}
py::object getDriverVersion(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getDriverVersion");
}
py::object hasIolink(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.hasIolink");
}
py::object connected(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.connected");
}
py::object isStreamingActive(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.isStreamingActive");
}
py::object checkWrongDevice(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.checkWrongDevice");
}
py::object getCachedPortMode(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getCachedPortMode");
}
py::object getCachedDioMode(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getCachedDioMode");
}
py::object getCachedInspectionLevel(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getCachedInspectionLevel");
}
py::object getPortModes(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getPortModes");
}
py::object setPortModes(py::object, py::object, py::object, py::object, py::object, py::object, py::object,
                        py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.setPortModes");
}
py::object reconnect(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.reconnect");
}
py::object readPage1(py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.readPage1");
}
py::object stopAllThreads(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.stopAllThreads");
}
py::object getCachedMasterInfo(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getCachedMasterInfo");
}
py::object isValid(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.isValid");
}
py::object refreshOptions(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.refreshOptions");
}
py::object _reconnectCheck(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._reconnectCheck");
}
py::object _checkRefreshConnection(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._checkRefreshConnection");
}
py::object _connectStat(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._connectStat");
}
py::object _setCachedInspLevel(py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._setCachedInspLevel");
}
py::object _disconnectDefault(py::object, py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._disconnectDefault");
}
py::object _disconnectMaster(py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._disconnectMaster");
}
py::object _getPorts(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._getPorts");
}
py::object _isMultiPorts(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._isMultiPorts");
}
py::object _parsePorts(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._parsePorts");
}
py::object _getStat(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._getStat");
}
py::object _hasIolink(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._hasIolink");
}
py::object extractData(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.extractData");
}
py::object _isMultiPortVar(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._isMultiPortVar");
}
py::object getIdentName(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getIdentName");
}
py::object checkValidationCfg(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.checkValidationCfg");
}
py::object _decodeDS(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._decodeDS");
}
py::object _encodeDS(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._encodeDS");
}
py::object getBoolValue(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getBoolValue");
}
py::object _getMultiDataPort(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._getMultiDataPort");
}
py::object clearVendorList() {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.clearVendorList");
}
py::object _readVendorList() {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._readVendorList");
}
py::object isSinglePortRet(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.isSinglePortRet");
}
py::object _readVendorListEx(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._readVendorListEx");
}
py::object deleteUserVendorList() {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.deleteUserVendorList");
}
py::object _updateVendorList(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._updateVendorList");
}

}  // namespace fw::master

namespace fw::master {
namespace ip_master_commands {

py::object discoveryBlink(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.IpMasterCommands.discoveryBlink");
}
}  // namespace ip_master_commands

}  // namespace fw::master
