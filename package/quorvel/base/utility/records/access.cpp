// access.cpp — the variable and system-command access helpers, AccessLocks and DeviceContent.
#include "utility/records/records.hpp"
#include "utility/setup/pyutil.hpp"

namespace tessaly::records {

namespace access {

using namespace pybind11::literals;

// ---------------------------------------------------------------------------------------------
// Access helpers: attributes of the helper are variables or system commands of the device.

// Stores the caller object past the helper's own __setattr__ (which writes or refuses).
void storeCaller(py::handle self, py::handle varnix) {
  if (PyObject_GenericSetAttr(self.ptr(), QV_ID("_ioc").ptr(), varnix.ptr()) != 0)
    throw py::error_already_set();
}

// Only names that the normal look-up does not find come here. `_ioc` is among them only on a helper
// made without its constructor (a copy being built, for one): its look-up must fail as a missing
// attribute instead of asking `_ioc` for it again without end. Every other name is the device's.
void refuseMissingCaller(py::handle self, const std::string& name) {
  if (name == "_ioc") {
    std::string type = py::str(py::type::handle_of(self).attr(QV_ID("__name__")));
    qv::raiseBuiltin("AttributeError", "'" + type + "' object has no attribute '" + name + "'");
  }
}

py::object varGetAttr(py::object self, py::str name) {
  refuseMissingCaller(self, name);
  return self.attr(QV_ID("_ioc")).attr(QV_ID("read"))(name);
}

void varSetAttr(py::object self, py::object name, py::object value) {
  py::object ioc = self.attr(QV_ID("_ioc"));
  py::object ret = ioc.attr(QV_ID("write"))(name, value);
  if (qv::truthy(qv::richCompare(ret, py::int_(0), Py_EQ))) return;
  py::object err = ioc.attr(QV_ID("getError"))(ret);
  qv::raiseT("VarnixException", py::str("Error 0x") + qv::formatValue(ret, "04X") + py::str(": ") + py::str(err));
}

py::object sysDir(py::object self) {
  py::object convert = qv::global("_convertMatlabFieldName");
  py::list names;
  for (py::handle name : self.attr(QV_ID("_ioc")).attr(QV_ID("getValueNames"))(2, "sort"_a = true))
    names.append(convert(name));
  return std::move(names);
}

py::object sysGetAttr(py::object self, py::str name) {
  refuseMissingCaller(self, name);
  py::object ioc = self.attr(QV_ID("_ioc"));
  py::object val = ioc.attr(QV_ID("getValue"))(2, name);
  py::object fullname = ioc.attr(QV_ID("getValue"))(2, val);
  std::string doc = py::str(py::str("System command ") + py::str(val) + py::str(" (0x") + qv::formatValue(val, "X") +
                            py::str(") : ") + py::str(fullname));
  // A new function per look-up, taking no arguments: sends nothing until called and reads the helper's
  // _ioc at each call.
  return qv::function(
      name, [self, name]() { return self.attr(QV_ID("_ioc")).attr(QV_ID("sysCmd"))(name); },
      py::doc(doc.c_str()));
}

// ---------------------------------------------------------------------------------------------
// AccessLocks: Device Access Locks parameter, index 12; sub-index 3 parameterization, 4 user interface.

constexpr int kAccessLocksIndex = 12;

template <int SubIndex>
py::object lockRead(py::object self) {
  return self.attr(QV_ID("_ioc")).attr(QV_ID("read"))(kAccessLocksIndex, SubIndex);
}

template <int SubIndex>
void lockWrite(py::object self, py::object value) {
  self.attr(QV_ID("_ioc")).attr(QV_ID("write"))(kAccessLocksIndex, SubIndex, value);
}

py::str locksRepr(py::object self) {
  py::object value;
  try {
    value = self.attr(QV_ID("_ioc")).attr(QV_ID("read"))(kAccessLocksIndex);
  } catch (py::error_already_set& e) {
    if (!qv::matchesT(e, "VarnixException")) throw;
    value = py::str(e.value());
  }
  return qv::jsonDumps(py::dict("AccessLocks"_a = value));
}

// ---------------------------------------------------------------------------------------------
// DeviceContent

void contentInit(py::object self, py::object masterInfo, py::object port, py::object data, py::object ioc,
                 py::object recordFieldNaming) {
  self.attr(QV_ID("_masterInfo")) = masterInfo;
  self.attr(QV_ID("_port")) = port;
  self.attr(QV_ID("_data")) = data;
  self.attr(QV_ID("_ioc")) = ioc;
  self.attr(QV_ID("_recordFieldNaming")) = qv::global("isMatlabNaming")(recordFieldNaming);
  if (data.is_none()) {
    self.attr(QV_ID("_date")) = py::none();
    self.attr(QV_ID("_time")) = py::none();
    return;
  }
  // One reading of the clock for both texts, so date and time always belong together.
  py::object stamp = qv::global("datetime").attr(QV_ID("datetime")).attr(QV_ID("now"))();
  self.attr(QV_ID("_date")) = stamp.attr(QV_ID("strftime"))("%Y-%m-%d");
  self.attr(QV_ID("_time")) = stamp.attr(QV_ID("strftime"))("%H:%M:%S");
}

py::object contentMaster(py::object self) {
  py::object info = self.attr(QV_ID("_masterInfo"));
  if (!qv::truthy(self.attr(QV_ID("_recordFieldNaming")))) return info;
  if (info.is_none()) qv::raiseT("VarnixException", "No master information for MATLAB record field naming");
  return qv::global("_dictMatlabReplace")(info);
}

}  // namespace access

// Exercised by tests/tessaly/test_records.py (access helpers).
void bindIoddVarAccess(qv::ClassDef& c) {
  using namespace access;
  c.def("__init__", storeCaller, py::arg("varnix"))
      .def("__dir__",
           [](py::object self) {
             return self.attr(QV_ID("_ioc"))
                 .attr(QV_ID("getVariableNames"))("sort"_a = true, "matlabNaming"_a = true);
           })
      .def("__getattr__", varGetAttr, py::arg("name"))
      .def("__setattr__", varSetAttr, py::arg("name"), py::arg("value"));
}

// Exercised by tests/tessaly/test_records.py (access helpers).
void bindIoddSysAccess(qv::ClassDef& c) {
  using namespace access;
  c.def("__init__", storeCaller, py::arg("varnix"))
      .def("__dir__", sysDir)
      .def("__getattr__", sysGetAttr, py::arg("name"))
      .def(
          "__setattr__",
          [](py::object, py::object, py::object) {
            qv::raiseT("VarnixException", "Set attribute for system command accessor not allowed");
          },
          py::arg("name"), py::arg("value"));
}

// Exercised by tests/tessaly/test_records.py (access locks).
void bindAccessLocks(qv::ClassDef& c) {
  using namespace access;
  c.def(
       "__init__", [](py::object self, py::object ioc) { self.attr(QV_ID("_ioc")) = ioc; }, py::arg("ioc"))
      .def_property("localParameterizationLock", lockRead<3>, lockWrite<3>,
                    "Local parameterization lock\n\n"
                    "True (locked): the control elements on the device are disabled (write protection)\n"
                    "False (unlocked): unlocked")
      .def_property("localUserInterfaceLock", lockRead<4>, lockWrite<4>,
                    "Local user interface lock\n\n"
                    "True (locked): the controls and displays on the device are disabled\n"
                    "False (unlocked): unlocked")
      .def("__repr__", locksRepr);
}

// Exercised by tests/tessaly/test_records.py (device content).
void bindDeviceContent(qv::ClassDef& c) {
  using namespace access;
  c.def("__init__", contentInit, py::arg("masterInfo") = py::none(), py::arg("port") = py::none(),
        py::arg("data") = py::none(), py::arg("ioc") = py::none(), py::arg("recordFieldNaming") = "original")
      .def_property_readonly("master", contentMaster,
                             "Master information dict as given, with MATLAB-safe keys under MATLAB "
                             "record field naming.\n"
                             "Raises VarnixException under MATLAB naming when no master information was "
                             "given.")
      .def_property_readonly("port", [](py::object self) { return self.attr(QV_ID("_port")); },
                             "Port number as given, or None.")
      .def_property_readonly("date", [](py::object self) { return self.attr(QV_ID("_date")); },
                             "Date of the content as YYYY-MM-DD text, taken at construction; None "
                             "without data.")
      .def_property_readonly("time", [](py::object self) { return self.attr(QV_ID("_time")); },
                             "Time of the content as HH:MM:SS text, taken with the date; None without "
                             "data.")
      .def("hasIodd", [](py::object self) { return qv::truthy(self.attr(QV_ID("_ioc"))); },
           "Returns True when a device object (ioc) was given, else False.");
}

}  // namespace tessaly::records
