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
  e.def("activated", op::activated,
        "Returns True for OPERATE and PREOPERATE (not their fallbacks), else False.")
      .def("inactive", op::inactive, "Returns True for INACTIVE (value 0), else False.")
      .def("isSioInput", op::isSioInput,
           "Returns True for the standard input modes: SIO_INPUT, SIO_INVERTED_INPUT, "
           "SIO_DIAGNOSTIC_INPUT, SIO_PARAM_INPUT.")
      .def("isSioOutput", op::isSioOutput, "Returns True for SIO_OUTPUT, else False.")
      .def("isUnknown", op::isUnknown, "Returns True for UNKNOWN (a value above 11), else False.");
}

void bindDioMode(qv::ClassDef& e) {
  namespace op = port_enums::dio_mode;
  e.def("isInput", op::isInput, "Returns True for INPUT, DIAGNOSTIC_INPUT and INVERTED_INPUT, else False.")
      .def("isOutput", op::isOutput, "Returns True for OUTPUT, else False.")
      .def("isUnknown", op::isUnknown, "Returns True for NOT_SUPPORTED (a value above 4), else False.");
}

void bindDataStorageCfg(qv::ClassDef& e) {
  namespace op = port_enums::data_storage_cfg;
  e.def("hasUpload", op::hasUpload,
        "Returns True when upload is enabled (bit 0: UPLOAD, UPLOAD_DOWNLOAD), else False.")
      .def("hasUpOrDownload", op::hasUpOrDownload,
           "Returns True when upload or download is enabled (bit 0 or 1 set), else False.");
}

void bindIolVersion(qv::ClassDef& e) {
  e.def_classmethod("fromStr", port_enums::iol_version::fromStr, py::arg("name"),
                    "Returns the member for \"1.0\" or \"1.1\", or for a member name in any case.\n"
                    "Raises ValueError for any other text.");
}

}  // namespace fw::master
