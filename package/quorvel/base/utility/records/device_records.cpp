// device_records.cpp — DeviceStatus, IoddDev and IoddEvent: records that ask or describe one device.
#include <memory>
#include <optional>

#include "utility/records/records.hpp"
#include "utility/setup/pyutil.hpp"

namespace tessaly::records {

namespace device_records {

using namespace pybind11::literals;

// Compares attribute after attribute with ==, stops at the first false result and returns the last
// result (the way `a.x == b.x and a.y == b.y` does).
py::object equalAttrs(py::handle a, py::handle b, std::initializer_list<py::handle> names) {
  py::object result = py::bool_(true);
  for (py::handle name : names) {
    result = qv::richCompare(a.attr(name), b.attr(name), Py_EQ);
    if (!qv::truthy(result)) break;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// DeviceStatus: every property asks the caller object now; nothing is cached.

py::object notConnected() {
  // Read from the class itself, so a subclass's own text does not change the answer.
  return qv::global("DeviceStatus").attr(QV_ID("_notConnText"));
}

bool isConnected(py::handle self) {
  return qv::truthy(self.attr(QV_ID("connected")));
}

py::object statusLost(py::object self) {
  if (!isConnected(self)) return notConnected();
  py::object iodd = self.attr(QV_ID("_iodd"));
  for (const char* check : {"_checkLostDev", "_hasConnectionError"}) {
    py::object r = iodd.attr(qv::interned(check))();
    if (qv::truthy(r)) return r;
  }
  return iodd.attr(QV_ID("_checkInspectionLevelWrongDev"))();
}

py::object statusPreoperate(py::object self) {
  if (!isConnected(self)) return notConnected();
  return qv::richCompare(self.attr(QV_ID("_iodd")).attr(QV_ID("_hasIolink"))("diag"_a = true), py::int_(1),
                     Py_EQ);
}

py::object statusWrongDevice(py::object self) {
  if (!isConnected(self)) return notConnected();
  py::object iodd = self.attr(QV_ID("_iodd"));
  return iodd.attr(QV_ID("_master")).attr(QV_ID("isWrongDevice"))(iodd);
}

py::object statusPdValid(py::object self) {
  if (!isConnected(self)) return notConnected();
  return py::bool_(
      !qv::truthy(self.attr(QV_ID("_iodd")).attr(QV_ID("_dev")).attr(QV_ID("getStatusPdInvalid"))()));
}

py::object statusConnectionError(py::object self) {
  if (!isConnected(self)) return notConnected();
  return self.attr(QV_ID("_iodd")).attr(QV_ID("_hasConnectionError"))();
}

// A property that the master cannot answer shows the NotSupportedError's text instead.
py::object orNotSupportedText(py::handle self, const char* property) {
  try {
    return self.attr(qv::interned(property));
  } catch (py::error_already_set& e) {
    if (!qv::matchesT(e, "NotSupportedError")) throw;
    return py::str(e.value());
  }
}

py::str statusRepr(py::object self) {
  py::object pdValid = orNotSupportedText(self, "pdValid");
  py::object wrongDevice = orNotSupportedText(self, "wrongDevice");
  py::dict d;
  d["connected"] = self.attr(QV_ID("connected"));
  d["lost"] = self.attr(QV_ID("lost"));
  d["preoperate"] = self.attr(QV_ID("preoperate"));
  d["wrongDevice"] = wrongDevice;
  d["pdValid"] = pdValid;
  d["connectionError"] = self.attr(QV_ID("connectionError"));
  return qv::jsonDumps(py::dict("DeviceStatus"_a = d));
}

// ---------------------------------------------------------------------------------------------
// IoddDev

void devInit(py::object self, py::object master, py::object address, py::object port, py::object masterName,
             py::object masterProdCode, py::object devIdent, py::object page1, py::object recordFieldNaming) {
  py::object matlab = qv::global("isMatlabNaming")(recordFieldNaming);
  self.attr(QV_ID("_recordFieldNaming")) = matlab;
  if (qv::truthy(page1) && qv::truthy(matlab)) page1 = qv::global("_dictMatlabReplace")(page1);
  self.attr(QV_ID("_master")) = master;
  self.attr(QV_ID("_address")) = address;
  self.attr(QV_ID("_port")) = port;
  self.attr(QV_ID("_masterName")) = masterName;
  self.attr(QV_ID("_masterProdCode")) = masterProdCode;
  self.attr(QV_ID("_devIdent")) = devIdent;
  self.attr(QV_ID("_page1")) = page1;
}

py::object devGetPage(py::object self, py::object fld) {
  py::object page1 = self.attr(QV_ID("_page1"));
  if (!qv::truthy(page1)) return py::none();
  // The name as given first: a page 1 stored without renaming is still found under MATLAB naming.
  if (!page1.contains(fld) && qv::truthy(self.attr(QV_ID("_recordFieldNaming")))) {
    fld = qv::global("_convertMatlabFieldName")(fld);
  }
  return page1[fld];
}

py::object devPortId(py::object self) {
  py::object port = self.attr(QV_ID("_port"));
  py::object master = self.attr(QV_ID("_master"));
  // Port numbering shifts by exactly one, whatever value the base driver holds.
  if (qv::truthy(master) && qv::truthy(master.attr(QV_ID("baseDrv")).attr(QV_ID("portNumbering"))))
    return port + py::int_(1);
  return port;
}

py::object devDriver(py::object self) {
  py::object master = self.attr(QV_ID("_master"));
  return qv::truthy(master) ? master.attr(QV_ID("driverName"))() : py::str("undefined");
}

py::object devDeprecated(py::object self, const char* note, const char* successor) {
  qv::logger().attr(QV_ID("deprecated"))(note);
  return self.attr(qv::interned(successor));
}

py::object devIsduSupported(py::object self) {
  py::object fc = self.attr(QV_ID("_getPage"))("Frame Capability");
  return qv::truthy(fc) ? py::object(fc["IsduSupport"]) : py::object(py::none());
}

py::object devEq(py::object self, py::object obj) {
  return equalAttrs(self, obj, {QV_ID("vendorId"), QV_ID("deviceId"), QV_ID("port")});
}

py::str devRepr(py::object self) {
  py::dict d;
  d["vendorId"] = self.attr(QV_ID("vendorId"));
  d["deviceId"] = self.attr(QV_ID("deviceId"));
  d["driver"] = self.attr(QV_ID("driver"));
  d["master"] = py::dict("name"_a = self.attr(QV_ID("masterName")),
                         "productCode"_a = self.attr(QV_ID("masterProductCode")));
  d["port"] = self.attr(QV_ID("port"));
  d["deviceIdentifier"] = self.attr(QV_ID("deviceIdentifier"));
  return qv::jsonDumps(py::dict("IoddDevice"_a = d));
}

// ---------------------------------------------------------------------------------------------
// IoddEvent: the event tuple is (name, code, type, mode, source, counter, time).

py::object eventItem(py::handle self, int index) {
  return self.attr(QV_ID("_event"))[py::int_(index)];
}

template <int Index>
py::object eventGetter(py::object self) {
  return eventItem(self, Index);
}

py::object eventEqualKind(py::object self, py::object event) {
  return equalAttrs(self, event, {QV_ID("code"), QV_ID("source"), QV_ID("type"), QV_ID("mode")});
}

py::object eventEq(py::object self, py::object event) {
  py::object r = self.attr(QV_ID("equalKind"))(event);
  if (!qv::truthy(r)) return r;
  return equalAttrs(self, event, {QV_ID("address"), QV_ID("port"), QV_ID("counter")});
}

py::object eventEqualExact(py::object self, py::object event) {
  py::object r = self.attr(QV_ID("__eq__"))(event);
  if (!qv::truthy(r)) return r;
  return equalAttrs(self, event, {QV_ID("name"), QV_ID("description")});
}

py::object eventGetItem(py::object self, py::object index) {
  // Only the upper bound is checked; negative indices select from the end of the tuple.
  if (index > py::int_(6)) qv::raiseBuiltin("IndexError", "Index out of range, only 0..6 allowed");
  return self.attr(QV_ID("_event"))[index];
}

py::object eventIter(py::object self) {
  // Six items (no time), the tuple read anew at each step.
  auto next = std::make_shared<int>(0);
  return qv::makeGenerator("IoddEvent.__iter__", [self, next]() -> std::optional<py::object> {
    if (*next >= 6) return std::nullopt;
    return py::object(self.attr(QV_ID("_event"))[py::int_((*next)++)]);
  });
}

py::str eventRepr(py::object self) {
  py::dict d;
  d["address"] = self.attr(QV_ID("_address"));
  d["port"] = self.attr(QV_ID("_port"));
  d["name"] = self.attr(QV_ID("name"));
  d["description"] = self.attr(QV_ID("_description"));
  for (const char* key : {"code", "type", "mode", "source", "counter", "time"})
    d[key] = self.attr(qv::interned(key));
  return qv::jsonDumps(py::dict("Event"_a = d));
}

}  // namespace device_records

// Exercised by tests/tessaly/test_records.py (device status).
void bindDeviceStatus(qv::ClassDef& c) {
  using namespace device_records;
  c.def(
       "__init__", [](py::object self, py::object iodd) { self.attr(QV_ID("_iodd")) = iodd; },
       py::arg("iodd"))
      .def_property_readonly(
          "connected", [](py::object self) { return self.attr(QV_ID("_iodd")).attr(QV_ID("connected")); },
          "Device is connected.")
      .def_property_readonly("lost", statusLost,
                             "Connection to the device or to the master is lost, or a wrong device or a wrong "
                             "data-storage content is in place.\n\n"
                             "When true, look first at wrongDevice, then whether the master holds the data-storage "
                             "content of a wrong device, else the connection to the device is broken: look at "
                             "connectionError first, and when the master connection is in order check the "
                             "physical connection from the master to the device.")
      .def_property_readonly("preoperate", statusPreoperate,
                             "Port of the device is in preoperate mode (set by setPortConfig).")
      .def_property_readonly("wrongDevice", statusWrongDevice,
                             "Wrong device on the port: the inspection level of the port is compatible and the "
                             "vendor ID or the device ID differs.")
      .def_property_readonly("pdValid", statusPdValid, "Process data of the device are valid.")
      .def_property_readonly("connectionError", statusConnectionError,
                             "Connection to the master is broken.\n\n"
                             "When true, check the physical connection to the master (the USB connection of a "
                             "USB master may have been interrupted) and try to reconnect the master.")
      .def("__repr__", statusRepr);
}

// Exercised by tests/tessaly/test_records.py (device record).
void bindIoddDev(qv::ClassDef& c) {
  using namespace device_records;
  c.def("__init__", devInit, py::arg("master"), py::arg("address"), py::arg("port"), py::arg("masterName"),
        py::arg("masterProdCode"), py::arg("devIdent") = py::none(), py::arg("page1") = py::none(),
        py::arg("recordFieldNaming") = "original")
      .def_property_readonly(
          "address", [](py::object self) { return self.attr(QV_ID("_address")); }, "Master address")
      .def_property_readonly("portId", devPortId, "Port ID")
      .def_property_readonly(
          "port",
          [](py::object self) {
            return py::make_tuple(self.attr(QV_ID("address")), self.attr(QV_ID("portId")));
          },
          "Port: tuple of master address and port ID")
      .def_property_readonly("driver", devDriver, "Driver name")
      .def_property_readonly(
          "name",
          [](py::object self) {
            return devDeprecated(self, "name: use \"masterName\" instead.", "masterName");
          },
          "Master name (deprecated: use \"masterName\")")
      .def_property_readonly(
          "masterName",
          [](py::object self) { return qv::global("undefIfNone")(self.attr(QV_ID("_masterName"))); },
          "Master name")
      .def_property_readonly(
          "vendorId", [](py::object self) { return self.attr(QV_ID("_getPage"))("Vendor ID"); }, "Vendor ID")
      .def_property_readonly(
          "deviceId", [](py::object self) { return self.attr(QV_ID("_getPage"))("Device ID"); }, "Device ID")
      .def_property_readonly(
          "ioLinkRevision",
          [](py::object self) { return self.attr(QV_ID("_getPage"))("IO-Link Version ID"); },
          "IO-Link revision")
      .def_property_readonly("isduSupported", devIsduSupported, "ISDU support")
      .def_property_readonly(
          "page1", [](py::object self) { return self.attr(QV_ID("_page1")); }, "Direct parameter page 1")
      .def_property_readonly(
          "productCode",
          [](py::object self) {
            return devDeprecated(self, "productCode: use \"masterProductCode\" instead.", "masterProductCode");
          },
          "Master product code (deprecated: use \"masterProductCode\")")
      .def_property_readonly(
          "masterProductCode",
          [](py::object self) { return qv::global("undefIfNone")(self.attr(QV_ID("_masterProdCode"))); },
          "Master product code")
      .def_property_readonly(
          "deviceIdentifier",
          [](py::object self) {
            py::object ident = self.attr(QV_ID("_devIdent"));
            return qv::truthy(ident) ? ident : py::object(py::none());
          },
          "Device identification (dict)")
      .def("_getPage", devGetPage, py::arg("fld"))
      .def(
          "_setPage1", [](py::object self, py::object page1) { self.attr(QV_ID("_page1")) = page1; },
          py::arg("page1"))
      .def_static("_getType", [] { return qv::global("IoddDev"); })
      // __eq__ without __hash__ in the class body: records stay unhashable.
      .def("__eq__", devEq, py::arg("obj"))
      .def("__repr__", devRepr);
}

// Exercised by tests/tessaly/test_records.py (event record).
void bindIoddEvent(qv::ClassDef& c) {
  using namespace device_records;
  c.def(
       "__init__",
       [](py::object self, py::object address, py::object port, py::object event, py::object description) {
         self.attr(QV_ID("_address")) = address;
         self.attr(QV_ID("_port")) = port;
         self.attr(QV_ID("_event")) = event;
         self.attr(QV_ID("_description")) = description;
       },
       py::arg("address"), py::arg("port"), py::arg("event"), py::arg("description"))
      .def_property_readonly(
          "address", [](py::object self) { return self.attr(QV_ID("_address")); }, "Event address (the master)")
      .def_property_readonly(
          "port", [](py::object self) { return self.attr(QV_ID("_port")); }, "Event port")
      .def_property_readonly("name", eventGetter<0>, "Event name")
      .def_property_readonly(
          "description", [](py::object self) { return self.attr(QV_ID("_description")); }, "Event description")
      .def_property_readonly("code", eventGetter<1>, "Event code")
      .def_property_readonly("time", eventGetter<6>, "Event time, form hh:mm:ss.fff")
      .def_property_readonly("type", eventGetter<2>,
                             "Event type\n\n"
                             "NOTIFICATION: notification event\n"
                             "WARNING: warning event\n"
                             "ERROR: error event")
      .def_property_readonly("mode", eventGetter<3>,
                             "Event mode\n\n"
                             "SINGLE_SHOT: single shot event\n"
                             "APPEARED: an appeared event\n"
                             "DISAPPEARED: a disappeared event")
      .def_property_readonly("source", eventGetter<4>,
                             "Event source\n\n"
                             "GATEWAY: the gateway\n"
                             "MASTER: the master\n"
                             "PORT: the port\n"
                             "DEVICE: the device")
      .def_property_readonly("counter", eventGetter<5>, "Event counting number")
      .def("equalKind", eventEqualKind, py::arg("event"),
           "Event is of the same kind: code, type, mode and source are equal.")
      .def("equalExact", eventEqualExact, py::arg("event"),
           "Event is exactly equal: equal, and name and description are equal too.")
      // __eq__ without __hash__ in the class body: records stay unhashable.
      .def("__eq__", eventEq, py::arg("event"),
           "Event is equal: address, port, code, type, mode, source and counter are equal.")
      .def_static("_getType", [] { return qv::global("IoddEvent"); })
      .def("__getitem__", eventGetItem, py::arg("index"),
           "Item of the event tuple (deprecated: use the properties)")
      .def("__iter__", eventIter)
      .def("__repr__", eventRepr);
}

}  // namespace tessaly::records
