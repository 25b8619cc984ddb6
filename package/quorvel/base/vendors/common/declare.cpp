// declare.cpp — bases and enum members by module name, the merged ISDU error table, the driver-type links.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/common/declare.hpp"

namespace vend {

py::object base(const char* dotted) {
  std::string path(dotted);
  size_t dot = path.find('.');
  py::object obj = qv::global(path.substr(0, dot).c_str());
  while (dot != std::string::npos) {
    size_t next = path.find('.', dot + 1);
    obj = py::getattr(obj, py::str(path.substr(dot + 1, next == std::string::npos ? next : next - dot - 1)));
    dot = next;
  }
  return obj;
}

py::dict mergedIsduErrors() {
  py::dict merged;
  for (const char* table : {"STD", "IQ2"}) {
    py::object errors = qv::global("CommonMasterDriver").attr(QV_ID("_isduErrors"));
    if (PyDict_Update(merged.ptr(), py::object(errors[table]).ptr()) < 0) throw py::error_already_set();
  }
  return merged;
}

void bindDriverName(qv::ClassDef& c, const char* name) {
  std::string text(name);
  c.def_static("driverName", [text]() { return py::str(text); }, "Returns driver name");
}

void bindDriverNameOf(qv::ClassDef& c, const char* baseDriver) {
  std::string cls(baseDriver);
  c.def_static(
      "driverName", [cls]() { return qv::callMethod(qv::global(cls.c_str()), QV_ID("driverName")); },
      "Returns driver name");
}

void bindDriverType(qv::ClassDef& c, const char* op, const char* className) {
  std::string cls(className);
  std::string what(op);
  std::string doc = what == "getBaseDriverType"   ? "Returns base driver type."
                    : what == "getMasterDriverType" ? "Returns master driver type."
                    : what == "getDriverType"       ? "Returns IO-Link driver type for the master."
                                                    : "Returns the class " + cls + ".";
  if (doc.find(cls) == std::string::npos) doc += "\nThe class " + cls + ".";
  c.def_static(op, [cls]() { return qv::global(cls.c_str()); }, doc);
}

}  // namespace vend
