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

void makeDeviceClass(const char* name, const char* doc, void (*bind)(qv::ClassDef&), const char* baseDriver,
                     const char* masterDriver, std::vector<const char*> middle) {
  qv::ClassDef c(name, {base("CommonDrv")}, doc);
  std::vector<const char*> order{"__init__", "connected", "disconnect", "connect", "read", "write"};
  order.insert(order.end(), middle.begin(), middle.end());
  for (const char* last : {"_updateTimeout", "__repr__", "getBaseDriverType", "getMasterDriverType"})
    order.push_back(last);
  c.order(std::move(order));
  bind(c);
  bindDriverType(c, "getBaseDriverType", baseDriver);
  bindDriverType(c, "getMasterDriverType", masterDriver);
  c.create();
}

void nestPortStatus(qv::ClassDef& c) {
  qv::ClassDef portStatus("PortStatus", {base("DrvEnum")}, "Port status");
  portStatus.order({"NOT_CONNECTED", "PREOPERATE", "OPERATE", "COMM_ERROR", "active"});
  portStatus.attr("NOT_CONNECTED", 0);
  portStatus.attr("PREOPERATE", 1);
  portStatus.attr("OPERATE", 2);
  portStatus.attr("COMM_ERROR", 3);
  portStatus.def(
      "active",
      [](py::object self) {
        return py::bool_(qv::compare(self, py::int_(1), Py_EQ) || qv::compare(self, py::int_(2), Py_EQ));
      },
      "Returns True for PREOPERATE and OPERATE, the states in which the port communicates; False for "
      "NOT_CONNECTED and COMM_ERROR.");
  c.nested(portStatus);
}

}  // namespace vend
