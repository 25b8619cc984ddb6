// access.cpp — the variable and system-command access helpers, AccessLocks and DeviceContent.
#include "utility/records/records.hpp"

namespace tessaly::records {

namespace {

// ---------------------------------------------------------------------------------------------
// Access helpers: attributes of the helper are variables or system commands of the device.

// Stores the caller object past the helper's own __setattr__ (which writes or refuses).
void storeCaller(py::handle self, py::handle varnix) {
  if (PyObject_GenericSetAttr(self.ptr(), py::str("_ioc").ptr(), varnix.ptr()) != 0)
    throw py::error_already_set();
}

// Names with a leading underscore are never device variables or commands: they are probes of copy,
// pickle, IPython or numpy (__setstate__, _repr_html_, __array__) or a helper made without __init__
// looking for its _ioc. They must fail as a missing attribute, without asking the device.
void refuseInternalName(py::handle self, const std::string& name) {
  if (!name.empty() && name[0] == '_') {
    std::string type = py::str(py::type::handle_of(self).attr("__name__"));
    qv::raiseBuiltin("AttributeError", "'" + type + "' object has no attribute '" + name + "'");
  }
}

py::object pyFormat(py::handle value, const char* spec) {
  return qv::builtin("format")(value, spec);
}

py::object varGetAttr(py::object self, py::str name) {
  refuseInternalName(self, name);
  return self.attr("_ioc").attr("read")(name);
}

void varSetAttr(py::object self, py::object name, py::object value) {
  py::object ioc = self.attr("_ioc");
  py::object ret = ioc.attr("write")(name, value);
  if (truthy(equal(ret, py::int_(0)))) return;
  py::object err = ioc.attr("getError")(ret);
  qv::raiseT("VarnixException", py::str("Error 0x") + pyFormat(ret, "04X") + py::str(": ") + py::str(err));
}

py::object sysDir(py::object self) {
  py::object convert = qv::global("_convertMatlabFieldName");
  py::list names;
  for (py::handle name : self.attr("_ioc").attr("getValueNames")(2, "sort"_a = true))
    names.append(convert(name));
  return std::move(names);
}

py::object sysGetAttr(py::object self, py::str name) {
  refuseInternalName(self, name);
  py::object ioc = self.attr("_ioc");
  py::object val = ioc.attr("getValue")(2, name);
  py::object fullname = ioc.attr("getValue")(2, val);
  std::string doc = py::str(py::str("System command ") + py::str(val) + py::str(" (0x") + pyFormat(val, "X") +
                            py::str(") : ") + py::str(fullname));
  py::options plainDoc;  // the docstring is the command text alone, no signature line
  plainDoc.disable_function_signatures();
  // Sends nothing until called; reads the helper's _ioc at each call.
  return py::cpp_function([self, name]() { return self.attr("_ioc").attr("sysCmd")(name); },
                          py::name(std::string(name).c_str()), py::doc(doc.c_str()));
}

// ---------------------------------------------------------------------------------------------
// AccessLocks: Device Access Locks parameter, index 12; sub-index 3 parameterization, 4 user interface.

constexpr int kAccessLocksIndex = 12;

template <int SubIndex>
py::object lockRead(py::object self) {
  return self.attr("_ioc").attr("read")(kAccessLocksIndex, SubIndex);
}

template <int SubIndex>
void lockWrite(py::object self, py::object value) {
  self.attr("_ioc").attr("write")(kAccessLocksIndex, SubIndex, value);
}

py::str locksRepr(py::object self) {
  py::object value;
  try {
    value = self.attr("_ioc").attr("read")(kAccessLocksIndex);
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
  self.attr("_masterInfo") = masterInfo;
  self.attr("_port") = port;
  self.attr("_data") = data;
  self.attr("_ioc") = ioc;
  self.attr("_recordFieldNaming") = qv::global("isMatlabNaming")(recordFieldNaming);
  if (data.is_none()) {
    self.attr("_date") = py::none();
    self.attr("_time") = py::none();
    return;
  }
  // One reading of the clock for both texts, so date and time always belong together.
  py::object stamp = qv::global("datetime").attr("datetime").attr("now")();
  self.attr("_date") = stamp.attr("strftime")("%Y-%m-%d");
  self.attr("_time") = stamp.attr("strftime")("%H:%M:%S");
}

py::object contentMaster(py::object self) {
  py::object info = self.attr("_masterInfo");
  if (!truthy(self.attr("_recordFieldNaming"))) return info;
  if (info.is_none()) qv::raiseT("VarnixException", "No master information for MATLAB record field naming");
  return qv::global("_dictMatlabReplace")(info);
}

}  // namespace

// Exercised by tests/tessaly/test_records.py (access helpers).
void makeAccessHelpers() {
  qv::ClassDef("_IoddVarAccess", {}, "Variable access helper class")
      .def("__init__", storeCaller, py::arg("varnix"))
      .def("__dir__",
           [](py::object self) {
             return self.attr("_ioc").attr("getVariableNames")("sort"_a = true, "matlabNaming"_a = true);
           })
      .def("__getattr__", varGetAttr, py::arg("name"))
      .def("__setattr__", varSetAttr, py::arg("name"), py::arg("value"))
      .create();

  qv::ClassDef("_IoddSysAccess", {reinterpret_cast<PyObject*>(&PyBaseObject_Type)},
               "System command access helper class")
      .def("__init__", storeCaller, py::arg("varnix"))
      .def("__dir__", sysDir)
      .def("__getattr__", sysGetAttr, py::arg("name"))
      .def(
          "__setattr__",
          [](py::object, py::object, py::object) {
            qv::raiseT("VarnixException", "Set attribute for system command accessor not allowed");
          },
          py::arg("name"), py::arg("value"))
      .create();
}

// Exercised by tests/tessaly/test_records.py (access locks).
void makeAccessLocks() {
  qv::ClassDef("AccessLocks")
      .def(
          "__init__", [](py::object self, py::object ioc) { self.attr("_ioc") = ioc; }, py::arg("ioc"))
      .def_property("localParameterizationLock", lockRead<3>, lockWrite<3>)
      .def_property("localUserInterfaceLock", lockRead<4>, lockWrite<4>)
      .def("__repr__", locksRepr)
      .create();
}

// Exercised by tests/tessaly/test_records.py (device content).
void makeDeviceContent() {
  qv::ClassDef("DeviceContent")
      .def("__init__", contentInit, py::arg("masterInfo") = py::none(), py::arg("port") = py::none(),
           py::arg("data") = py::none(), py::arg("ioc") = py::none(),
           py::arg("recordFieldNaming") = "original")
      .def_property_readonly("master", contentMaster)
      .def_property_readonly("port", [](py::object self) { return self.attr("_port"); })
      .def_property_readonly("date", [](py::object self) { return self.attr("_date"); })
      .def_property_readonly("time", [](py::object self) { return self.attr("_time"); })
      .def("hasIodd", [](py::object self) { return truthy(self.attr("_ioc")); })
      .create();
}

}  // namespace tessaly::records
