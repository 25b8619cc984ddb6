// vivod_device_info.cpp — ViVodMasterDriver.getDeviceInfo: the identification texts of the device on
// the one port, read as ISDU parameters through the concrete master's read.
// Tests: tests/vendors/test_vivod_core.py.
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod::device_info {

using namespace pybind11::literals;

constexpr int kNotAvailable = 0x8011;

bool mandatory(py::handle index) {
  return qv::compare(index, py::int_(16), Py_EQ) || qv::compare(index, py::int_(18), Py_EQ);
}

// The parameter's text: every 0x00 byte dropped, the rest UTF-8.
py::object text(py::object data) {
  py::bytes raw = qv::builtin("bytes")(data);
  return raw.attr(QV_ID("replace"))(py::bytes("\0", 1), py::bytes()).attr(QV_ID("decode"))("utf-8");
}

py::dict readPort(py::object self, py::object port, py::object indexes, py::object iodd, py::object logger) {
  py::dict record;
  py::object mode = qv::callMethod(self, QV_ID("getPortMode"), port);
  if (!qv::truthy(mode.attr(QV_ID("activated"))())) return record;
  bool found = false;
  for (py::handle index : indexes) {
    py::object var = qv::callMethod(iodd, QV_ID("_getIndexVar"), index);
    if (!qv::truthy(var)) continue;
    py::object key = qv::global("IoddMasterDriver").attr(QV_ID("getIdentName"))(index, var);
    py::object value;
    try {
      logger.attr(QV_ID("rw"))("reading index %s", index);
      py::object data = qv::callMethod(self, QV_ID("read"), port, index, 0,
                                       qv::stat(self, port), iodd);
      if (!found && qv::truthy(data)) found = true;
      value = text(data);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
      bool stop = mandatory(index);
      bool quiet = !stop && qv::matchesT(e, "IOLinkException") &&
                   qv::compare(e.value().attr(QV_ID("code")), py::int_(kNotAvailable), Py_EQ);
      if (!quiet)
        qv::log("debug", "%s, port %s: read device info index %s: %s", self.attr(QV_ID("address")), port,
                index, e.value());
      if (stop) break;
      value = py::none();
    }
    record[key] = value;
  }
  return found ? record : py::dict();
}

py::object getDeviceInfo(py::object self, py::object ports, py::object identIndexes, py::object logger) {
  py::list selected = qv::builtin("list")(qv::callMethod(self, QV_ID("_parsePorts"), ports));
  py::object iodd = qv::T("CommonDriverManager").attr(QV_ID("iodd"));
  if (!qv::truthy(logger)) logger = iodd.attr(QV_ID("_logger"));
  py::object indexes = identIndexes;
  if (!py::hasattr(identIndexes, QV_ID("__iter__"))) indexes = py::list(py::make_tuple(identIndexes));
  py::list records;
  for (py::handle port : selected)
    records.append(readPort(self, py::reinterpret_borrow<py::object>(port), indexes, iodd, logger));
  if (py::len(records) == 1 && !qv::isPyList(ports)) return records[0];
  return std::move(records);
}

}  // namespace vend::vivod::device_info

namespace vend::vivod {

// Tests: tests/vendors/test_vivod_core.py.
void bindViVodMasterDeviceInfo(qv::ClassDef& c) {
  using py::arg;
  c.def("getDeviceInfo", device_info::getDeviceInfo, arg("ports") = py::none(),
        arg("identIndexes") = qv::builtin("range")(16, 25), arg("logger") = py::none(),
        "Reads the identification texts (ISDU `identIndexes`, default 16 to 24) of the device on `ports` "
        "(None: the one port) through read; returns a dict of name: text (None for a text that failed; a "
        "failed vendor or product name ends the port's reads), {} when nothing was read; one dict for a "
        "single port not given as a list. Failures are logged, not raised.");
}

}  // namespace vend::vivod
