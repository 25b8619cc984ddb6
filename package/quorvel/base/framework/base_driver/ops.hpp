// ops.hpp — operations of IoddBaseDriver and IoddMasterBridge (the base driver of a driver family).
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::base_driver {

// IoddBaseDriver, in the order of its class body.
py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering);
py::object getDriverInfo(py::object self);
py::object getDriverVersion(py::object self);
py::object getMaster(py::object self, py::object target, py::object options, py::object connect);
py::object connect(py::object self, py::object target, py::object options);
py::object discover(py::object self, py::object address, py::object options, py::object match);
py::object discoveryBlink(py::object self, py::object target);
py::object refreshOptions(py::object self, py::object options);
py::object isValid(py::object self);
py::object close(py::object self);
py::object getOptions(py::object self, py::object optionslist, py::object drvs);
py::object _getStat(py::object self, py::object address, py::object port);
py::object _genMasterBridge(py::object self, py::object address, py::object mac, py::object vendorId,
                            py::object deviceId, py::object name, py::object vendor, py::object productName,
                            py::object productCode, py::object fwVersion, py::object serialNumber,
                            py::object special, py::object masterDrv);
py::object _registerMasterIp(py::object self, py::object address);
py::object registerLoop();
py::object unregisterLoop();
py::object _run_event_loop();
py::object _hasMasterIp(py::object address, py::object ignoreDriver);
py::object clearMasterIps();
py::object del_(py::object self);
py::object repr(py::object self);
py::object isAsync();
py::object driverName();
py::object getMasterDriverType();
py::object getGui();
py::object exist(py::object searchPaths);
py::object optionsCopy(py::object options, py::kwargs kwargs);
py::object getDriverOptions(py::object optionslist, py::object drvs);
py::object getBaseMaster();
py::object updateDriverOptions(py::object options, py::object drv, py::object newoptions);
py::object getModuleVersions();
py::object isIpAddress(py::object addr);
py::object numStreamingActive();
py::object numStreamPlottingActive();
py::object sleep(py::object secs);
py::object _isTkType(py::object btype);
py::object _isPySide6Type(py::object btype);
py::object _isQt6Type(py::object btype);
py::object _isQtType(py::object btype);
py::object isPlotFrame(py::object obj);
py::object isPlotCanvas(py::object obj);
py::object setPlotBackend(py::object backend, py::object init);
py::object getPlotBackend();
py::object getThreadingLock();
py::object _targetToAddress(py::object target);
py::object _vidToStr(py::object vid, py::object default_);
py::object _getSetValue(py::object values, py::object value, py::object getStr);

// IoddMasterBridge: the record of one discovered master.
namespace bridge {
py::object init(py::object self, py::object baseDrv, py::object address, py::object mac, py::object vendorId,
                py::object deviceId, py::object name, py::object vendor, py::object productName,
                py::object productCode, py::object fwVersion, py::object serialNumber, py::object special,
                py::object masterDrv);
py::object get_address(py::object self);
py::object get_mac(py::object self);
py::object get_vendorId(py::object self);
py::object get_deviceId(py::object self);
py::object get_name(py::object self);
py::object get_vendor(py::object self);
py::object get_productName(py::object self);
py::object get_productCode(py::object self);
py::object get_fwVersion(py::object self);
py::object get_serial(py::object self);
py::object get_special(py::object self);
py::object repr(py::object self);
}  // namespace bridge

}  // namespace fw::base_driver
