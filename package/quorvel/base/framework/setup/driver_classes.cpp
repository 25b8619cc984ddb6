// driver_classes.cpp — IoddBaseDriver and IoddMasterBridge declared, and the order in which the driver
// classes are made.
#include "framework/setup/driver_classes.hpp"

#include <vector>

#include "framework/base_driver/base_driver.hpp"

namespace fw {

namespace classes {

// Tests: tests/framework/test_class_tree.py (class data, member order), tests/framework/test_base_driver*.py.
void makeIoddBaseDriver() {
  py::object none = py::none();
  qv::ClassDef c("IoddBaseDriver", {}, "Abstract IODD base driver.");
  c.attr("commonDrivers", qv::T("CommonDriverManager")())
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
      .order({"commonDrivers",
              "globalStat",
              "_basemaster",
              "_masterIps",
              "_loop",
              "_thread",
              "_loop_uses",
              "dbgLocks",
              "_plotBackend",
              "_numPlotApps",
              "_numStreamingActive",
              "_numStreamPlottingActive",
              "FigureCanvas",
              "QtCore",
              "__init__",
              "getDriverInfo",
              "getDriverVersion",
              "getMaster",
              "connect",
              "discover",
              "discoveryBlink",
              "refreshOptions",
              "isValid",
              "close",
              "getOptions",
              "_getStat",
              "_genMasterBridge",
              "_registerMasterIp",
              "registerLoop",
              "unregisterLoop",
              "_run_event_loop",
              "_hasMasterIp",
              "clearMasterIps",
              "__del__",
              "__repr__",
              "isAsync",
              "driverName",
              "getMasterDriverType",
              "getGui",
              "exist",
              "optionsCopy",
              "getDriverOptions",
              "getBaseMaster",
              "updateDriverOptions",
              "getModuleVersions",
              "isIpAddress",
              "numStreamingActive",
              "numStreamPlottingActive",
              "sleep",
              "_isTkType",
              "_isPySide6Type",
              "_isQt6Type",
              "_isQtType",
              "isPlotFrame",
              "isPlotCanvas",
              "setPlotBackend",
              "getPlotBackend",
              "getThreadingLock",
              "_targetToAddress",
              "_vidToStr",
              "_getSetValue"});
  namespace bd = fw::base_driver;
  bd::bindIoddBaseDriverAbstract(c);
  bd::bindIoddBaseDriverLifeCycle(c);
  bd::bindIoddBaseDriverDiscovery(c);
  bd::bindIoddBaseDriverOptions(c);
  bd::bindIoddBaseDriverLoop(c);
  bd::bindIoddBaseDriverGuiSleep(c);
  bd::bindIoddBaseDriverPlotBackend(c);
  c.create();
}

// Tests: tests/framework/test_base_driver_discovery.py.
void makeIoddMasterBridge() {
  qv::ClassDef c("IoddMasterBridge", {}, "IODD master bridge class.");
  c.order({"__init__", "address", "mac", "vendorId", "deviceId", "name", "vendor", "productName",
           "productCode", "fwVersion", "serial", "special", "__repr__"});
  fw::base_driver::bindIoddMasterBridge(c);
  c.create();
}

qv::ClassDef intEnumDef(const char* name, py::handle base, const char* doc,
                        std::initializer_list<EnumMember> members) {
  qv::ClassDef e(name, {base}, doc);
  std::vector<const char*> names;
  for (const EnumMember& m : members) {
    e.attr(m.name, m.value);
    names.push_back(m.name);
  }
  e.order(names);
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
