// port_enums.cpp — member tests of IoddMasterDriver's port enums and IolVersion's text look-up.
#include "framework/master/master.hpp"

namespace fw::master::port_enums {

long long valueOf(py::handle member) {
  return member.attr(QV_ID("value")).cast<long long>();
}

py::object truth(bool b) {
  return py::bool_(b);
}

namespace mode {

py::object activated(py::object self) {
  py::object modes = qv::cls("IoddMasterDriver.Mode");
  return truth(self.equal(modes.attr(QV_ID("OPERATE"))) || self.equal(modes.attr(QV_ID("PREOPERATE"))));
}

py::object inactive(py::object self) {
  return truth(valueOf(self) == 0);
}

py::object isSioInput(py::object self) {
  long long v = valueOf(self);
  return truth((v >= 1 && v <= 3) || v == 11);
}

py::object isSioOutput(py::object self) {
  return truth(valueOf(self) == 4);
}

py::object isUnknown(py::object self) {
  return truth(valueOf(self) > 11);
}

}  // namespace mode

namespace dio_mode {

py::object isInput(py::object self) {
  long long v = valueOf(self);
  return truth(v == 1 || v == 3 || v == 4);
}

py::object isOutput(py::object self) {
  return truth(valueOf(self) == 2);
}

py::object isUnknown(py::object self) {
  return truth(valueOf(self) > 4);
}

}  // namespace dio_mode

namespace data_storage_cfg {

py::object hasUpload(py::object self) {
  return truth((py::int_(self).cast<long long>() & 1) > 0);
}

py::object hasUpOrDownload(py::object self) {
  return truth((py::int_(self).cast<long long>() & 3) > 0);
}

}  // namespace data_storage_cfg

namespace iol_version {

// "1.0" and "1.1" (exact texts) name the revisions; everything else is a member name.
py::object fromStr(py::object cls, py::object name) {
  for (const char* alias : {"1.0", "1.1"}) {
    if (name.equal(py::str(alias))) {
      std::string member = std::string("IOL_") + alias[0] + alias[2];
      return cls.attr(QV_ID("fromStr"))(member);
    }
  }
  return qv::super(qv::cls("IoddMasterDriver.IolVersion"), cls).attr(QV_ID("fromStr"))(name);
}

}  // namespace iol_version

}  // namespace fw::master::port_enums

namespace fw::master {

// Tests: tests/framework/test_class_tree.py (port enums).
void bindMode(qv::ClassDef& e) {
  namespace op = port_enums::mode;
  e.def("activated", op::activated)
      .def("inactive", op::inactive)
      .def("isSioInput", op::isSioInput)
      .def("isSioOutput", op::isSioOutput)
      .def("isUnknown", op::isUnknown);
}

void bindDioMode(qv::ClassDef& e) {
  namespace op = port_enums::dio_mode;
  e.def("isInput", op::isInput).def("isOutput", op::isOutput).def("isUnknown", op::isUnknown);
}

void bindDataStorageCfg(qv::ClassDef& e) {
  namespace op = port_enums::data_storage_cfg;
  e.def("hasUpload", op::hasUpload).def("hasUpOrDownload", op::hasUpOrDownload);
}

void bindIolVersion(qv::ClassDef& e) {
  e.def_classmethod("fromStr", port_enums::iol_version::fromStr, py::arg("name"));
}

}  // namespace fw::master
