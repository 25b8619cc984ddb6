// device_info.cpp — the shared getDeviceInfo of the vendor masters (see device_info.hpp).
#include "vendors/common/device_info.hpp"

namespace vend::device_info {

namespace {

constexpr int kNotAvailable = 0x8011;

bool nameIndex(py::handle index) {
  return qv::compare(index, py::int_(16), Py_EQ) || qv::compare(index, py::int_(18), Py_EQ);
}

// The parameter's text: every 0x00 byte dropped, the rest UTF-8.
py::object text(py::bytes data) {
  return data.attr(QV_ID("replace"))(py::bytes("\0", 1), py::bytes()).attr(QV_ID("decode"))("utf-8");
}

py::dict readPort(py::object self, py::handle port, py::object indexes, py::object caller, py::object logger,
                  const Hooks& hooks) {
  py::dict record;
  py::object master = qv::global("IoddMasterDriver");
  bool found = false;
  for (py::handle index : indexes) {
    py::object var = qv::callMethod(caller, QV_ID("_getIndexVar"), index);
    if (!qv::truthy(var)) continue;
    py::object name = master.attr(QV_ID("getIdentName"))(index, var);
    py::object value = py::none();
    try {
      logger.attr(QV_ID("rw"))("reading index %s", index);
      py::bytes data = qv::builtin("bytes")(
          qv::callMethod(self, QV_ID("read"), port, index, 0, qv::stat(self, port), caller));
      if (py::len(data)) found = true;
      value = text(data);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
      const bool stop = hooks.stopWithoutName && nameIndex(index);
      const bool quiet = hooks.quietWhenNotAvailable && !stop && qv::matchesT(e, "IOLinkException") &&
                         qv::compare(e.value().attr(QV_ID("code")), py::int_(kNotAvailable), Py_EQ);
      if (!quiet)
        qv::log("debug", "%s, port %s: read device info index %s: %s", self.attr(QV_ID("address")), port,
                index, e.value());
      if (stop) break;
    }
    record[name] = value;
  }
  return found ? record : py::dict();
}

py::object getDeviceInfo(py::object self, py::object ports, py::object identIndexes, py::object logger,
                         const Hooks& hooks) {
  py::list selected = qv::builtin("list")(qv::callMethod(self, QV_ID("_parsePorts"), ports));
  py::object caller = qv::T("CommonDriverManager").attr(QV_ID("iodd"));
  if (caller.is_none() && hooks.callerMissing) qv::raiseT("DriverException", hooks.callerMissing);
  if (!qv::truthy(logger)) logger = qv::logger();
  if (!py::hasattr(identIndexes, QV_ID("__iter__"))) identIndexes = py::make_tuple(identIndexes);
  PortCheck communicating = hooks.communicating(self);
  py::list records;
  for (py::handle port : selected)
    records.append(communicating(port) ? readPort(self, port, identIndexes, caller, logger, hooks)
                                       : py::dict());
  if (records.size() == 1 && !qv::isPyList(ports)) return records[0];
  return std::move(records);
}

}  // namespace

PortCheck portModeActivated(py::object self) {
  return [self](py::handle port) {
    return qv::truthy(qv::callMethod(qv::callMethod(self, QV_ID("getPortMode"), port), QV_ID("activated")));
  };
}

qv::ClassDef& bind(qv::ClassDef& c, Hooks hooks, const char* doc) {
  return c.def(
      "getDeviceInfo",
      [hooks](py::object self, py::object ports, py::object identIndexes, py::object logger) {
        return getDeviceInfo(self, ports, identIndexes, logger, hooks);
      },
      py::arg("ports") = py::none(), py::arg("identIndexes") = qv::builtin("range")(16, 25),
      py::arg("logger") = py::none(), doc);
}

}  // namespace vend::device_info
