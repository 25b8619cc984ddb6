// pending.cpp — base-driver operations not built yet; each raises NotImplementedYet with its name.
#include "framework/base_driver/ops.hpp"

namespace fw::base_driver {

py::object init(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.__init__");
}
py::object getDriverInfo(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.getDriverInfo");
}
py::object getDriverVersion(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.getDriverVersion");
}
py::object connect(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.connect");
}
py::object refreshOptions(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.refreshOptions");
}
py::object isValid(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.isValid");
}
py::object close(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.close");
}
py::object getOptions(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.getOptions");
}
py::object _getStat(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver._getStat");
}
py::object _genMasterBridge(py::object, py::object, py::object, py::object, py::object, py::object,
                            py::object, py::object, py::object, py::object, py::object, py::object,
                            py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver._genMasterBridge");
}
py::object _registerMasterIp(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver._registerMasterIp");
}
py::object registerLoop() {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.registerLoop");
}
py::object unregisterLoop() {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.unregisterLoop");
}
py::object _run_event_loop() {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver._run_event_loop");
}
py::object _hasMasterIp(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver._hasMasterIp");
}
py::object clearMasterIps() {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.clearMasterIps");
}
// A destructor must not raise (the interpreter reports it as ignored), so this one does nothing yet.
py::object del_(py::object) {
  return py::none();
}
py::object repr(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.__repr__");
}
py::object isAsync() {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.isAsync");
}
py::object getGui() {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.getGui");
}
py::object optionsCopy(py::object, py::kwargs) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.optionsCopy");
}
py::object getDriverOptions(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.getDriverOptions");
}
py::object getBaseMaster() {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.getBaseMaster");
}
py::object updateDriverOptions(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.updateDriverOptions");
}
py::object getModuleVersions() {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.getModuleVersions");
}
py::object isIpAddress(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.isIpAddress");
}
py::object numStreamingActive() {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.numStreamingActive");
}
py::object numStreamPlottingActive() {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.numStreamPlottingActive");
}
py::object sleep(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.sleep");
}
py::object _isTkType(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver._isTkType");
}
py::object _isPySide6Type(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver._isPySide6Type");
}
py::object _isQt6Type(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver._isQt6Type");
}
py::object _isQtType(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver._isQtType");
}
py::object isPlotFrame(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.isPlotFrame");
}
py::object isPlotCanvas(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.isPlotCanvas");
}
py::object setPlotBackend(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.setPlotBackend");
}
py::object getPlotBackend() {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.getPlotBackend");
}
py::object getThreadingLock() {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver.getThreadingLock");
}
py::object _targetToAddress(py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver._targetToAddress");
}
py::object _vidToStr(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver._vidToStr");
}
py::object _getSetValue(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddBaseDriver._getSetValue");
}

namespace bridge {
py::object init(py::object, py::object, py::object, py::object, py::object, py::object, py::object,
                py::object, py::object, py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterBridge.__init__");
}
py::object get_address(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterBridge.address");
}
py::object get_mac(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterBridge.mac");
}
py::object get_vendorId(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterBridge.vendorId");
}
py::object get_deviceId(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterBridge.deviceId");
}
py::object get_name(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterBridge.name");
}
py::object get_vendor(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterBridge.vendor");
}
py::object get_productName(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterBridge.productName");
}
py::object get_productCode(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterBridge.productCode");
}
py::object get_fwVersion(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterBridge.fwVersion");
}
py::object get_serial(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterBridge.serial");
}
py::object get_special(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterBridge.special");
}
py::object repr(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterBridge.__repr__");
}
}  // namespace bridge

}  // namespace fw::base_driver
