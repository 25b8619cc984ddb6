// device_scan.cpp — CommonMasterDriver.getDevices: activate the ports, then read page 1 and the
// identification of each device found. Tests: tests/framework/test_common_master_scan.py.
#include "framework/common_master/binders.hpp"

namespace fw::common_master::device_scan {

using namespace pybind11::literals;

// (name, product code) of this master, for each device record.
py::tuple masterNameCode(py::object self) {
  py::object info = self.attr(QV_ID("_masterInfo"));
  if (py::str(self.attr(QV_ID("driverName"))()).attr(QV_ID("startswith"))("RIR").cast<bool>())
    return self.attr(QV_ID("_didToNameCode"))(info["Vendor ID"], info["Device ID"]);
  py::object name = info["Product Name"];
  return py::make_tuple(name, name);
}

py::object getDevices(py::object self, py::object, py::object ports, py::object options) {
  if (options.is_none()) options = py::dict();
  py::object scanPorts = self.attr(QV_ID("_activatePorts"))(ports, options);
  py::object identIndexes = options.attr(QV_ID("get"))("identIndexes", qv::builtin("range")(16, 25));
  py::object logger = qv::logger();
  py::object address = self.attr(QV_ID("address"));
  logger.attr(QV_ID("debug"))("%s: read device infos", address);
  py::list devices;
  for (py::handle port : scanPorts) {
    py::object page1 = self.attr(QV_ID("readPage1"))(port, "noneIfException"_a = true)[py::int_(0)];
    if (!qv::truthy(page1)) {
      logger.attr(QV_ID("warning"))("%s port %s: failed to read device.", address, port);
      continue;
    }
    py::object ident = py::dict();
    if (qv::truthy(page1["Frame Capability"]["IsduSupport"])) {
      ident = self.attr(QV_ID("getDeviceInfo"))(port, identIndexes);
      if (!qv::truthy(ident))
        logger.attr(QV_ID("warning"))("%s port %s: failed to read device identification information", address,
                                      port);
    }
    py::tuple nameCode = masterNameCode(self);
    devices.append(py::make_tuple(self, address, port, nameCode[0], nameCode[1], ident, page1));
    // A failed identification read may give None: the page-1 IDs stand in for the names.
    py::object names = ident.is_none() ? py::dict() : ident;
    logger.attr(QV_ID("debug"))("%s port %s: device found: %s %s (%s)", address, port,
                                names.attr(QV_ID("get"))("vendorName", page1["Vendor ID"]),
                                names.attr(QV_ID("get"))("productName", page1["Device ID"]),
                                names.attr(QV_ID("get"))("firmwareRevision"));
  }
  return devices;
}

}  // namespace fw::common_master::device_scan

namespace fw::common_master {

// Tests: tests/framework/test_common_master_scan.py.
void bindCommonMasterDriverScan(qv::ClassDef& c) {
  py::object none = py::none();
  c.def("getDevices", device_scan::getDevices, py::arg("maxNum") = 0, py::arg("ports") = none,
        py::arg("options") = none,
        "Get devices.\n"
        "\n"
        "options:\n"
        "    activatePorts: \"auto\" (default), \"on\", \"once\" or \"off\"\n"
        "    onlyConnected: None (default) every device, False only available devices,\n"
        "        True only connected devices\n"
        "    identIndexes: ISDU indexes of the identification read (default 16 to 24)\n"
        "    DSconfig: data storage configuration of activated ports (default \"disabled\")");
}

}  // namespace fw::common_master
