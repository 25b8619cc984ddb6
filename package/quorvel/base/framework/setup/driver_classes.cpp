// driver_classes.cpp — the driver, master, device and common-master classes with their tables.
#include "framework/setup/driver_classes.hpp"

#include "framework/base_driver/ops.hpp"

namespace fw {

namespace classes {

void makeIoddBaseDriver() {
  namespace op = fw::base_driver;
  py::object none = py::none();
  qv::ClassDef("IoddBaseDriver", {}, "Abstract IODD base driver.")
      .attr("commonDrivers", qv::T("CommonDriverManager")())
      .attr("globalStat", none)
      .attr("_basemaster", none)
      .attr("_masterIps", py::object(py::dict()))
      .attr("_loop", none)
      .attr("_thread", none)
      .attr("_loop_uses", 0)
      .attr("dbgLocks", false)
      .attr("_plotBackend", py::object(qv::global("PlotBackendEnum").attr(QV_ID("AUTO"))))
      .attr("_numPlotApps", 0)
      .attr("_numStreamingActive", 0)
      .attr("_numStreamPlottingActive", 0)
      .attr("FigureCanvas", none)
      .attr("QtCore", none)
      .def("__init__", op::init, py::arg("driverPaths") = none, py::arg("options") = none,
           py::arg("portNumbering") = 0)
      .def("getDriverInfo", op::getDriverInfo, "Get driver information.")
      .def("getDriverVersion", op::getDriverVersion, "Get driver version.")
      .def("getMaster", op::getMaster, py::arg("target"), py::arg("options") = none,
           py::arg("connect") = false, "Get master at the specified target.")
      .def("connect", op::connect, py::arg("target"), py::arg("options") = none,
           "Connect to the specified master.")
      .def("discover", op::discover, py::arg("address") = none, py::arg("options") = none,
           py::arg("match") = none, "Discover masters.")
      .def("discoveryBlink", op::discoveryBlink, py::arg("target"),
           "Activate discovery blinking for the specified master")
      .def("refreshOptions", op::refreshOptions, py::arg("options"), "Refresh driver options")
      .def("isValid", op::isValid, "Return True, iff valid")
      .def("close", op::close, "Close base driver.")
      .def("getOptions", op::getOptions, py::arg("optionslist"), py::arg("drvs") = none, "Get driver options")
      .def("_getStat", op::_getStat, py::arg("address"), py::arg("port") = none, "Get statistics")
      .def("_genMasterBridge", op::_genMasterBridge, py::arg("address"), py::arg("mac"), py::arg("vendorId"),
           py::arg("deviceId"), py::arg("name"), py::arg("vendor"), py::arg("productName"),
           py::arg("productCode"), py::arg("fwVersion"), py::arg("serialNumber"), py::arg("special") = none,
           py::arg("masterDrv") = none)
      .def("_registerMasterIp", op::_registerMasterIp, py::arg("address"),
           "Register master IP address by master driver")
      .def_static("registerLoop", op::registerLoop)
      .def_static("unregisterLoop", op::unregisterLoop)
      .def_static("_run_event_loop", op::_run_event_loop)
      .def_static("_hasMasterIp", op::_hasMasterIp, py::arg("address"), py::arg("ignoreDriver") = none,
                  "Check if IP was found as valid master")
      .def_static("clearMasterIps", op::clearMasterIps, "Clear valid master lists for discovery")
      .def("__del__", op::del_)
      .def("__repr__", op::repr, "Returns the object data in JSON format")
      .def_static("isAsync", op::isAsync, "Return True, iff async driver")
      .def_static("driverName", op::driverName, "Returns driver name")
      .def_static("getMasterDriverType", op::getMasterDriverType, "Returns master driver type.")
      .def_static("getGui", op::getGui, "Get active GUI")
      .def_static("exist", op::exist, py::arg("searchPaths") = none, "Returns driver location path.")
      .def_static("optionsCopy", op::optionsCopy, py::arg("options"))
      .def_static("getDriverOptions", op::getDriverOptions, py::arg("optionslist"), py::arg("drvs"),
                  "Get driver options (from multiple options).")
      .def_static("getBaseMaster", op::getBaseMaster)
      .def_static("updateDriverOptions", op::updateDriverOptions, py::arg("options"), py::arg("drv"),
                  py::arg("newoptions"), "Update driver options.")
      .def_static("getModuleVersions", op::getModuleVersions)
      .def_static("isIpAddress", op::isIpAddress, py::arg("addr"))
      .def_static("numStreamingActive", op::numStreamingActive)
      .def_static("numStreamPlottingActive", op::numStreamPlottingActive)
      .def_static("sleep", op::sleep, py::arg("secs"))
      .def_static("_isTkType", op::_isTkType, py::arg("btype"))
      .def_static("_isPySide6Type", op::_isPySide6Type, py::arg("btype"))
      .def_static("_isQt6Type", op::_isQt6Type, py::arg("btype"))
      .def_static("_isQtType", op::_isQtType, py::arg("btype"))
      .def_static("isPlotFrame", op::isPlotFrame, py::arg("obj"))
      .def_static("isPlotCanvas", op::isPlotCanvas, py::arg("obj"))
      .def_static("setPlotBackend", op::setPlotBackend, py::arg("backend"), py::arg("init") = false)
      .def_static("getPlotBackend", op::getPlotBackend)
      .def_static("getThreadingLock", op::getThreadingLock)
      .def_static("_targetToAddress", op::_targetToAddress, py::arg("target"))
      .def_static("_vidToStr", op::_vidToStr, py::arg("vid"), py::arg("default") = "")
      .def_static("_getSetValue", op::_getSetValue, py::arg("values"), py::arg("value") = "?",
                  py::arg("getStr") = false, "Get set value (case insensitive)")
      .create();
}

void makeIoddMasterBridge() {
  namespace op = fw::base_driver::bridge;
  py::object none = py::none();
  qv::ClassDef("IoddMasterBridge", {}, "IODD master bridge class.")
      .def("__init__", op::init, py::arg("baseDrv"), py::arg("address"), py::arg("mac"), py::arg("vendorId"),
           py::arg("deviceId"), py::arg("name"), py::arg("vendor"), py::arg("productName"),
           py::arg("productCode"), py::arg("fwVersion"), py::arg("serialNumber"), py::arg("special") = none,
           py::arg("masterDrv") = none)
      .def_property_readonly("address", op::get_address, "Master address.")
      .def_property_readonly("mac", op::get_mac, "Master MAC address.")
      .def_property_readonly("vendorId", op::get_vendorId, "Master vendor ID.")
      .def_property_readonly("deviceId", op::get_deviceId, "Master device ID.")
      .def_property_readonly("name", op::get_name, "Master station name.")
      .def_property_readonly("vendor", op::get_vendor, "Master vendor name.")
      .def_property_readonly("productName", op::get_productName, "Master product name.")
      .def_property_readonly("productCode", op::get_productCode, "Master product code.")
      .def_property_readonly("fwVersion", op::get_fwVersion, "Master firmware version.")
      .def_property_readonly("serial", op::get_serial, "Master serial number.")
      .def_property_readonly("special", op::get_special, "Master special informations.")
      .def("__repr__", op::repr, "Returns the object data in JSON format")
      .create();
}

}  // namespace classes

namespace classes {

qv::ClassDef intEnumDef(const char* name, py::handle base, const char* doc,
                        std::initializer_list<EnumMember> members) {
  qv::ClassDef e(name, {base}, doc);
  for (const EnumMember& m : members) e.attr(m.name, m.value);
  return e;
}

}  // namespace classes

void initDriverClasses(py::module_&) {
  classes::makeIoddBaseDriver();
  classes::makeIoddMasterBridge();
  classes::makeIoddMasterDriver();
  classes::makeCorvane();
  classes::makeBaseMaster();
  classes::makeCommonMasterDriver();
  classes::makeCommonDrv();
}

// The ifm masters name the RIR event codes too: "IFM" gets the "RIR" entries after its own.
void initEventTableMerge(py::module_&) {
  py::object tables = qv::global("CommonMasterDriver").attr(QV_ID("_masterEvents"));
  tables["IFM"].attr(QV_ID("update"))(tables["RIR"]);
}

}  // namespace fw
