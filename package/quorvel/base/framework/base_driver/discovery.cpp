// discovery.cpp — the discovery registry of IoddBaseDriver (master addresses per family), the record
// IoddMasterBridge of one discovered master, the address helpers and vendor names of vendor IDs.
// Tests: tests/framework/test_base_driver_discovery.py.
#include "framework/base_driver/base_driver.hpp"

namespace fw::base_driver::discovery {

py::object masterIps() {
  return baseDriver().attr(QV_ID("_masterIps"));
}

py::object _genMasterBridge(py::object self, py::object address, py::object mac, py::object vendorId,
                            py::object deviceId, py::object name, py::object vendor, py::object productName,
                            py::object productCode, py::object fwVersion, py::object serialNumber,
                            py::object special, py::object masterDrv) {
  return qv::global("IoddMasterBridge")(self, address, mac, vendorId, deviceId, name, vendor, productName,
                                        productCode, fwVersion, serialNumber, special, masterDrv);
}

// Each address once per family, in the order of first registration.
py::object _registerMasterIp(py::object self, py::object address) {
  py::object family = self.attr(QV_ID("driverName"))();
  py::object ips = masterIps();
  py::object known = ips.attr(QV_ID("get"))(family);
  if (known.is_none()) {
    py::list first;
    first.append(address);
    ips[family] = first;
  } else if (!known.contains(address)) {
    known.attr(QV_ID("append"))(address);
  }
  return py::none();
}

py::object _hasMasterIp(py::object address, py::object ignoreDriver) {
  for (py::handle entry : masterIps().attr(QV_ID("items"))()) {
    py::tuple kv = py::reinterpret_borrow<py::tuple>(entry);
    if (py::object(kv[1]).contains(address) && py::object(kv[0]).not_equal(ignoreDriver))
      return py::bool_(true);
  }
  return py::bool_(false);
}

// Emptied in place: the registry stays the same dictionary.
py::object clearMasterIps() {
  masterIps().attr(QV_ID("clear"))();
  return py::none();
}

py::object _targetToAddress(py::object target) {
  if (py::isinstance(target, qv::global("IoddMasterBridge"))) return target.attr(QV_ID("address"));
  return target;
}

// What ipaddress.ip_address accepts: IPv4 and IPv6 texts, integers in range, packed addresses.
py::object isIpAddress(py::object addr) {
  try {
    qv::global("ipaddress").attr(QV_ID("ip_address"))(addr);
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, PyExc_ValueError) && !qv::matches(e, PyExc_TypeError)) throw;
    return py::bool_(false);
  }
  return py::bool_(true);
}

// The name of a vendor ID from the vendor-ID table, which loads on first use; else default, else
// "vid <id>". An empty name or default counts as none.
py::object _vidToStr(py::object vid, py::object default_) {
  py::object master = qv::global("IoddMasterDriver");
  master.attr(QV_ID("_readVendorList"))();
  py::object vendors = master.attr(QV_ID("_vendors"));
  py::object name = qv::truthy(vendors) ? vendors.attr(QV_ID("get"))(vid) : py::none();
  if (qv::truthy(name)) return name;
  if (qv::truthy(default_)) return default_;
  return qv::pformat("vid %s", vid);
}

namespace bridge {

py::object init(py::object self, py::object baseDrv, py::object address, py::object mac, py::object vendorId,
                py::object deviceId, py::object name, py::object vendor, py::object productName,
                py::object productCode, py::object fwVersion, py::object serialNumber, py::object special,
                py::object masterDrv) {
  self.attr(QV_ID("_base")) = baseDrv;
  self.attr(QV_ID("_address")) = address;
  self.attr(QV_ID("_mac")) = mac;
  self.attr(QV_ID("_vendorId")) = vendorId;
  self.attr(QV_ID("_deviceId")) = deviceId;
  self.attr(QV_ID("_name")) = name;
  self.attr(QV_ID("_vendor")) = vendor;
  self.attr(QV_ID("_productName")) = productName;
  self.attr(QV_ID("_productCode")) = productCode;
  self.attr(QV_ID("_fwVersion")) = fwVersion;
  self.attr(QV_ID("_serialNumber")) = serialNumber;
  self.attr(QV_ID("_special")) = special;
  self.attr(QV_ID("_master")) = masterDrv;
  return py::none();
}

py::object get_address(py::object self) {
  return self.attr(QV_ID("_address"));
}
py::object get_mac(py::object self) {
  return self.attr(QV_ID("_mac"));
}
py::object get_vendorId(py::object self) {
  return self.attr(QV_ID("_vendorId"));
}
py::object get_deviceId(py::object self) {
  return self.attr(QV_ID("_deviceId"));
}
py::object get_name(py::object self) {
  return self.attr(QV_ID("_name"));
}
py::object get_vendor(py::object self) {
  return self.attr(QV_ID("_vendor"));
}
py::object get_productName(py::object self) {
  return self.attr(QV_ID("_productName"));
}
py::object get_productCode(py::object self) {
  return self.attr(QV_ID("_productCode"));
}
py::object get_fwVersion(py::object self) {
  return self.attr(QV_ID("_fwVersion"));
}
py::object get_serial(py::object self) {
  return self.attr(QV_ID("_serialNumber"));
}
py::object get_special(py::object self) {
  return self.attr(QV_ID("_special"));
}

// The base and master drivers are not part of the printable form.
py::object repr(py::object self) {
  static constexpr const char* kFields[][2] = {
      {"address", "_address"},
      {"MAC address", "_mac"},
      {"vendor ID", "_vendorId"},
      {"device ID", "_deviceId"},
      {"name", "_name"},
      {"vendor", "_vendor"},
      {"product name", "_productName"},
      {"product code", "_productCode"},
      {"firmware version", "_fwVersion"},
      {"serial number", "_serialNumber"},
      {"special", "_special"},
  };
  py::dict fields;
  for (const auto& f : kFields) fields[f[0]] = self.attr(qv::interned(f[1]));
  py::dict data;
  data["IoddMasterBridge"] = fields;
  return qv::jsonDumps(data);
}

}  // namespace bridge

}  // namespace fw::base_driver::discovery

namespace fw::base_driver {

// Tests: tests/framework/test_base_driver_discovery.py.
void bindIoddBaseDriverDiscovery(qv::ClassDef& c) {
  namespace op = discovery;
  using py::arg;
  py::object none = py::none();
  c.def("_genMasterBridge", op::_genMasterBridge, arg("address"), arg("mac"), arg("vendorId"),
        arg("deviceId"), arg("name"), arg("vendor"), arg("productName"), arg("productCode"), arg("fwVersion"),
        arg("serialNumber"), arg("special") = none, arg("masterDrv") = none)
      .def("_registerMasterIp", op::_registerMasterIp, arg("address"),
           "Register master IP address by master driver")
      .def_static("_hasMasterIp", op::_hasMasterIp, arg("address"), arg("ignoreDriver") = none,
                  "Check if IP was found as valid master")
      .def_static("clearMasterIps", op::clearMasterIps, "Clear valid master lists for discovery")
      .def_static("isIpAddress", op::isIpAddress, arg("addr"),
                  "Returns True when addr is an IP address the standard ipaddress "
                  "parser accepts (IPv4 or IPv6 text,\n"
                  "int, packed bytes), else False; host names give False.")
      .def_static("_targetToAddress", op::_targetToAddress, arg("target"))
      .def_static("_vidToStr", op::_vidToStr, arg("vid"), arg("default") = "");
}

// Tests: tests/framework/test_base_driver_discovery.py.
void bindIoddMasterBridge(qv::ClassDef& c) {
  namespace op = discovery::bridge;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("mac"), arg("vendorId"), arg("deviceId"),
        arg("name"), arg("vendor"), arg("productName"), arg("productCode"), arg("fwVersion"),
        arg("serialNumber"), arg("special") = none, arg("masterDrv") = none)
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
      .def("__repr__", op::repr, "Returns the object data in JSON format");
}

}  // namespace fw::base_driver
