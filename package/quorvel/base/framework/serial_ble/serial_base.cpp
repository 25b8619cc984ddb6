// serial_base.cpp — SerialBaseDriver: the base driver of the families whose masters are USB serial
// ports; finds them by USB vendor ID, product ID and serial number and names them from those IDs.
#include "framework/serial_ble/binders.hpp"
#include "framework/serial_ble/usb_names.hpp"

namespace fw::serial_ble::serial_base {

namespace {

py::object comports() {
  return qv::global("serial").attr(QV_ID("tools")).attr(QV_ID("list_ports")).attr(QV_ID("comports"))();
}

py::object item(py::handle mapping, const char* key) {
  return mapping[py::str(key)];
}

bool has(py::handle mapping, const char* key) {
  return qv::contains(mapping, py::str(key));
}

// The USB filter of one port: vendor admitted (0 admits all, a negative entry excludes), product
// admitted (0 admits all), serial number matched (0 admits all) and the address, case-blind.
struct Filter {
  py::object usbvid;
  py::object usbpid;
  py::object matchSerial;
  py::object address;

  bool admits(py::handle port) const {
    py::object vid = port.attr(QV_ID("vid"));
    py::object pid = port.attr(QV_ID("pid"));
    if (vid.is_none() || pid.is_none()) return false;
    py::int_ zero(0);
    if (!qv::contains(usbvid, zero) && !qv::contains(usbvid, vid)) return false;
    if (qv::contains(usbvid, -vid)) return false;
    if (qv::compare(usbpid, zero, Py_NE) && qv::compare(usbpid, pid, Py_NE)) return false;
    if (qv::compare(matchSerial, zero, Py_NE) &&
        qv::compare(matchSerial, port.attr(QV_ID("serial_number")), Py_NE))
      return false;
    if (qv::truthy(address)) {
      py::object device = port.attr(QV_ID("device")).attr(QV_ID("lower"))();
      if (qv::compare(device, address.attr(QV_ID("lower"))(), Py_NE)) return false;
    }
    return true;
  }
};

// A port without manufacturer text gets an empty one.
py::dict usbDetails(py::handle port) {
  py::object manufacturer = port.attr(QV_ID("manufacturer"));
  py::dict special;
  special["USB VID"] = port.attr(QV_ID("vid"));
  special["USB PID"] = port.attr(QV_ID("pid"));
  special["USB Manufacturer"] = manufacturer.is_none() ? py::str("") : manufacturer.attr(QV_ID("strip"))();
  return special;
}

py::object bridge(py::object self, py::handle port, py::object info, py::dict special, py::object master) {
  py::object none = py::none();
  py::object vid = port.attr(QV_ID("vid")), pid = port.attr(QV_ID("pid"));
  py::object vendorId = vid, deviceId = pid, vendor, productName, productCode, fwVersion = none;
  if (qv::truthy(info)) {
    if (has(info, "Vendor ID")) {
      vendorId = item(info, "Vendor ID");
      deviceId = item(info, "Device ID");
    }
    vendor = item(info, "Vendor Name");
    productName = item(info, "Product Name");
    productCode = item(info, "Product Code");
    fwVersion = item(info, "Firmware Version");
  } else {
    vendor = special["USB Manufacturer"];
    productName = port.attr(QV_ID("description"));
    productCode = port.attr(QV_ID("product"));
  }
  return self.attr(QV_ID("_genMasterBridge"))(port.attr(QV_ID("device")), none, vendorId, deviceId,
                                              port.attr(QV_ID("name")), vendor, productName, productCode,
                                              fwVersion, port.attr(QV_ID("serial_number")), special, master);
}

// The information of one admitted port and the master driver that read it: (info, master), or None
// when the port is left out. Each read gets its own copy of the options, so the caller's dictionary
// keeps what it held.
py::object readPort(py::object self, py::handle port, py::object options, py::dict special,
                    py::object noLock) {
  py::dict portOptions = options.is_none() ? py::dict() : py::dict(qv::builtin("dict")(options));
  portOptions["serial"] = port.attr(QV_ID("serial_number"));
  portOptions["special"] = special;
  try {
    py::tuple got = self.attr(QV_ID("_getMasterInfo"))(port.attr(QV_ID("device")), portOptions, noLock);
    if (got[0].is_none()) return py::none();
    return std::move(got);
  } catch (py::error_already_set& e) {
    if (qv::matchesT(e, "CouldNotOpenMasterException")) return py::none();  // busy: another program has it
    throw;
  }
}

// One port of the enumeration: its record, or None when it is filtered or left out.
py::object discoverPort(py::object self, py::handle port, const Filter& filter, py::object options,
                        py::object info, py::object noLock) {
  if (!filter.admits(port)) return py::none();
  py::dict special = usbDetails(port);
  py::object master = py::none();
  if (!(qv::truthy(filter.address) && qv::truthy(info))) {
    py::object got = readPort(self, port, options, special, noLock);
    if (got.is_none()) return py::none();
    info = got[py::int_(0)];
    master = got[py::int_(1)];
  }
  return bridge(self, port, info, special, master);
}

}  // namespace

py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  self.attr(QV_ID("_active")) = false;
  if (qv::truthy(qv::commonDrivers().attr(QV_ID("checkBaseDriverActive"))(py::type::of(self))))
    qv::raiseT("DriverException", py::str(self.attr(QV_ID("driverName"))()) + py::str(" already active."));
  for (const char* field : {"_version", "_build", "_datum"}) self.attr(field) = py::none();
  qv::global("IoddBaseDriver").attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering);
  self.attr(QV_ID("refreshOptions"))(options);
  return py::none();
}

py::object getMaster(py::object self, py::object target, py::object options, py::object connect) {
  py::object masterType = self.attr(QV_ID("getMasterDriverType"))();
  try {
    return masterType(self, target, options, connect);
  } catch (py::error_already_set& e) {
    py::object timeout = qv::global("serial").attr(QV_ID("SerialTimeoutException"));
    if (!qv::matches(e, timeout) && !qv::matchesT(e, "DriverException")) throw;
    qv::raiseT("CouldNotOpenMasterException", py::str(e.value()));
  }
}

py::object _getMasterInfo(py::object self, py::object address, py::object options, py::object noLock) {
  py::object reg = qv::commonDrivers();
  if (!qv::truthy(reg.attr(QV_ID("checkMasterDriver"))(address))) {
    py::object master = self.attr(QV_ID("getMaster"))(address, options);
    return py::make_tuple(master.attr(QV_ID("_masterInfo")), master);
  }
  py::object master = reg.attr(QV_ID("getMasterDriver"))(address);
  if (qv::compare(master.attr(QV_ID("baseDrv")), self, Py_NE)) return py::make_tuple(py::none(), py::none());
  // A master whose port dropped while the user holds it connected is not probed: probing would open
  // its port a second time and end with a disconnect of the user's master; what it knows of itself is
  // answer enough.
  const bool inUse = qv::truthy(master.attr(QV_ID("_connected")));
  if (inUse && !qv::truthy(master.attr(QV_ID("connected"))()))
    return py::make_tuple(master.attr(QV_ID("_masterInfo")), master);
  if (!qv::truthy(master.attr(QV_ID("connected"))())) {
    master.attr(QV_ID("connect"))(options, py::arg("check") = true);
    py::object info = master.attr(QV_ID("_masterInfo"));
    master.attr(QV_ID("disconnect"))();
    return py::make_tuple(info, master);
  }
  return py::make_tuple(master.attr(QV_ID("getUsbMasterInfo"))(options, noLock), master);
}

py::object getMasterInfo(py::object self, py::object address) {
  py::object got = self.attr(QV_ID("_getMasterInfo"))(address);
  if (!qv::truthy(got)) return py::none();
  return got[py::int_(0)];
}

py::object _getSerialMasters(py::object self, py::object usbvid, py::object usbpid, py::object address,
                             py::object options, py::object match, py::object info, py::object noLock) {
  const double t0 = qv::now();
  py::int_ zero(0);
  py::object matchSerial = qv::truthy(match) ? qv::getOr(match, py::str("serial"), zero) : py::object(zero);
  if (qv::compare(usbpid, zero, Py_EQ) && qv::truthy(match))
    usbpid = qv::getOr(match, py::str("usbpid"), zero);
  py::object addrCheck = qv::truthy(options) ? qv::getOr(options, py::str("addrCheck"), py::bool_(true))
                                             : py::object(py::bool_(true));
  py::list found;
  if (qv::truthy(addrCheck) && qv::truthy(address) &&
      qv::truthy(qv::global("IoddBaseDriver").attr(QV_ID("isIpAddress"))(address)))
    return std::move(found);
  const Filter filter{usbvid, usbpid, matchSerial, address};
  qv::withThreadLock(self, [&] {
    for (py::handle port : comports()) {
      py::object record = discoverPort(self, port, filter, options, info, noLock);
      if (record.is_none()) continue;
      found.append(record);
      py::object stat = self.attr(QV_ID("_getStat"))(port.attr(QV_ID("device")));
      stat.attr(QV_ID("discoveryAllDuration")).attr(QV_ID("add"))(qv::now() - t0);
    }
  });
  if (qv::truthy(address) && py::len(found) == 1) return found[0];
  return std::move(found);
}

// The serial transport needs no platform library of its own.
py::object exist(py::object) {
  return py::make_tuple(true, py::none(), py::none(), py::none());
}

namespace {

// An ID beyond 64 bits is no known vendor's or product's; the other ID is still looked up.
std::int64_t usbId(py::handle id) {
  try {
    return qv::index(id);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_OverflowError)) throw;
    return -1;
  }
}

}  // namespace

py::object _usbToNameCode(py::object vid, py::object pid) {
  codec::UsbMasterName known = codec::usbMasterName(usbId(vid), usbId(pid));
  py::object code = known.code ? py::object(py::str(*known.code))
                               : py::object(qv::pformat("vid 0x%04X, pid 0x%04X", vid, pid));
  return py::make_tuple(py::str(known.name), code);
}

}  // namespace fw::serial_ble::serial_base

namespace fw::serial_ble {

// Tests: tests/framework/test_serial_discovery.py, tests/framework/test_usb_names.py.
void bindSerialBaseDriver(qv::ClassDef& c) {
  namespace op = serial_base;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .def("getMaster", op::getMaster, arg("target"), arg("options") = none, arg("connect") = false,
           "Builds the family's master driver for the serial port target "
           "(connected when connect is true).\n"
           "Raises CouldNotOpenMasterException when the port times out or the driver refuses.")
      .def("getMasterInfo", op::getMasterInfo, arg("address"),
           "Returns the master information of the master on the serial port "
           "address, or None when a master of\n"
           "another family holds it.")
      .def("_getMasterInfo", op::_getMasterInfo, arg("address"), arg("options") = none, arg("noLock") = false)
      .def("_getSerialMasters", op::_getSerialMasters, arg("usbvid"), arg("usbpid"), arg("address") = none,
           arg("options") = none, arg("match") = none, arg("info") = none, arg("noLock") = false);
  c.def_static("exist", op::exist, arg("searchPaths") = none,
               "Returns (True, None, None, None): serial masters need no driver installation.");
  c.def_static("_usbToNameCode", op::_usbToNameCode, arg("vid"), arg("pid"));
}

}  // namespace fw::serial_ble
