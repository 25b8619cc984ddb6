// pending.cpp — common master operations not built yet; each raises NotImplementedYet with its name.
#include "framework/common_master/ops.hpp"

namespace fw::common_master {

py::object init(py::object, py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "CommonMasterDriver.__init__");
}
py::object _didToNameCode(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "CommonMasterDriver._didToNameCode");
}
py::object getDevices(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "CommonMasterDriver.getDevices");
}
py::object getIoddMasterBridge(py::object) {
  qv::raiseT("NotImplementedYet", "CommonMasterDriver.getIoddMasterBridge");
}
py::object _activateReadPortModes(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "CommonMasterDriver._activateReadPortModes");
}
py::object _activateSetPortConfigs(py::object, py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "CommonMasterDriver._activateSetPortConfigs");
}
py::object _activateDeactivatePorts(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "CommonMasterDriver._activateDeactivatePorts");
}
py::object _cfgToBackupMode(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "CommonMasterDriver._cfgToBackupMode");
}
py::object _parseDsMode(py::object, py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "CommonMasterDriver._parseDsMode");
}
py::object _updatePortCfg(py::object, py::object, py::object, py::object, py::object, py::object,
                          py::object) {
  qv::raiseT("NotImplementedYet", "CommonMasterDriver._updatePortCfg");
}
py::object _activatePortsEx(py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "CommonMasterDriver._activatePortsEx");
}
py::object _evModeFromRaw(py::object) {
  qv::raiseT("NotImplementedYet", "CommonMasterDriver._evModeFromRaw");
}
py::object _evTypeFromRaw(py::object) {
  qv::raiseT("NotImplementedYet", "CommonMasterDriver._evTypeFromRaw");
}

}  // namespace fw::common_master

namespace fw::common_master {
namespace base_master {

py::object init(py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.__init__");
}
py::object connect(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.connect");
}
py::object disconnect(py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.disconnect");
}
py::object getEventCallback(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.getEventCallback");
}
py::object setEventCallback(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.setEventCallback");
}
py::object getEventCollectionSize(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.getEventCollectionSize");
}
py::object setEventCollectionSize(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.setEventCollectionSize");
}
py::object getEventCollection(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.getEventCollection");
}
py::object clearEventCollection(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.clearEventCollection");
}
py::object registerWaitEvent(py::object, py::object, py::object, py::object, py::object, py::object,
                             py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.registerWaitEvent");
}
py::object getWaitEvent(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.getWaitEvent");
}
py::object popWaitEvent(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.popWaitEvent");
}
py::object getWaitEventRet(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.getWaitEventRet");
}
py::object execWaitEventCommand(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.execWaitEventCommand");
}
py::object get_eventCheckPeriod(py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.eventCheckPeriod");
}
void set_eventCheckPeriod(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.eventCheckPeriod");
}
py::object multiDataCapabilities() {
  qv::raiseT("NotImplementedYet", "BaseMaster.multiDataCapabilities");
}
py::object driverName() {
  qv::raiseT("NotImplementedYet", "BaseMaster.driverName");
}
py::object getIoddMasterBridge(py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.getIoddMasterBridge");
}
py::object repr(py::object) {
  qv::raiseT("NotImplementedYet", "BaseMaster.__repr__");
}
}  // namespace base_master

}  // namespace fw::common_master
