// identification.cpp — the identification record of a simulated device (indexes 16 to 24) and the
// match of a pattern against it.
// Tests: tests/simulator/test_sim_device_core_ident.py.
#include "simulator/device_core/device_core.hpp"

namespace sim::dc::identification {

namespace {

// Reads one identification value: raw bytes through the device's own read, or the decoded value
// through the caller object.
py::object identValue(py::handle self, py::handle index, py::handle data, bool useDrv) {
  py::object iodd = self.attr(QV_ID("iodd"));
  if (!useDrv) return iodd.attr(QV_ID("_readEx"))(index, py::arg("data") = data);
  iodd.attr(QV_ID("_logger")).attr(QV_ID("rw"))("reading index %s", index);
  return self.attr(QV_ID("read"))(index, py::arg("data") = data);
}

// An identification value as text for the match; None (a failed read) has none.
py::object identText(py::handle value) {
  if (value.is_none()) return py::none();
  if (PyUnicode_Check(value.ptr())) return py::reinterpret_borrow<py::object>(value);
  if (PyBytes_Check(value.ptr()) || PyByteArray_Check(value.ptr()))
    return qv::builtin("bytes")(value)
        .attr(QV_ID("decode"))("utf-8", "replace")
        .attr(QV_ID("rstrip"))(py::str(std::string(1, '\0')));
  return py::str(value);
}

}  // namespace

py::object getDeviceInfo(py::object self, py::object identIndexes, py::object data) {
  py::dict ident;
  bool valid = false;
  if (!py::hasattr(identIndexes, QV_ID("__iter__"))) {
    py::list one;
    one.append(identIndexes);
    identIndexes = one;
  }
  bool useDrv = !qv::truthy(self.attr(QV_ID("isSimDevice"))()) && !self.attr(QV_ID("read"))(16).is_none();
  py::object iodd = self.attr(QV_ID("iodd"));
  py::object identName = qv::global("IoddMasterDriver").attr(QV_ID("getIdentName"));
  for (py::handle index : identIndexes) {
    py::object var = iodd.attr(QV_ID("_getIndexVar"))(index);
    if (!qv::truthy(var)) continue;
    py::object name = identName(index, var);
    py::object value;
    try {
      value = identValue(self, index, data, useDrv);
      valid = valid || qv::truthy(value);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
      iodd.attr(QV_ID("_errorHandler")).attr(QV_ID("handleError"))(e.value(), 0);
      value = py::none();
    }
    ident[name] = value;
  }
  if (!valid) return py::none();
  return std::move(ident);
}

py::object isSimDevice(py::object self) {
  return self.attr(QV_ID("iodd")).attr(QV_ID("_isSimDevice"));
}

py::object matchIdentifier(py::object self, py::object text, py::object identIndexes) {
  py::object info = self.attr(QV_ID("getDeviceInfo"))(identIndexes);
  if (!qv::truthy(info)) return py::bool_(false);
  py::object re = qv::global("re");
  py::object pattern = re.attr(QV_ID("compile"))(text, re.attr(QV_ID("IGNORECASE")));
  for (py::handle value : info.attr(QV_ID("values"))()) {
    // a failed read has no value to match; raw bytes are matched as text
    py::object candidate = identText(value);
    if (!candidate.is_none() && !pattern.attr(QV_ID("fullmatch"))(candidate).is_none()) return py::bool_(true);
  }
  return py::bool_(false);
}

}  // namespace sim::dc::identification

namespace sim::dc {

const char* const kDeviceInfoDoc =
    "Retrieve device information.\n\n"
    "Returns:\n"
    "    None if not valid, else dict of indexes 16..24";

// SimCore's identification record and identifier match.
// Tests: tests/simulator/test_sim_device_core_ident.py.
void bindSimCoreIdentification(qv::ClassDef& c) {
  namespace op = identification;
  py::object none = py::none();
  py::object identRange = qv::builtin("range")(16, 25);
  c
      .def("getDeviceInfo", op::getDeviceInfo, py::arg("identIndexes") = identRange, py::arg("data") = none,
           py::doc(kDeviceInfoDoc))
      .def("isSimDevice", op::isSimDevice, py::doc("Driver belongs to sim device ?"))
      .def("matchIdentifier", op::matchIdentifier, py::arg("text"), py::arg("identIndexes") = identRange,
           "Returns True when the regular expression text fully matches (case-insensitive) one of the\n"
           "device's identification values of identIndexes (bytes matched as text), False when none\n"
           "does or nothing is readable. Raises re.error for an invalid pattern.");
}

}  // namespace sim::dc
