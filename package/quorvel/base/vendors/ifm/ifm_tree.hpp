// ifm_tree.hpp — IfmCommDriver's look-ups in a master's data tree (ifm_tree.cpp) and the text helpers
// that its requests (ifm_request.cpp) share with them.
#pragma once
#include <string>

#include "vendors/ifm/ifm.hpp"

namespace vend::ifm::lookup {

inline py::object comm() {
  return qv::global("IfmCommDriver");
}

inline bool isStr(py::handle o) {
  return PyUnicode_Check(o.ptr());
}

inline std::string text(py::handle o) {
  return py::str(o).cast<std::string>();
}

// The address without one trailing "/getdata" or "/setdata" (only when something is left before it).
inline std::string withoutGetSetData(const std::string& adr) {
  const std::size_t n = adr.size();
  if (n > 8 && adr[n - 8] == '/' && (adr[n - 7] == 'g' || adr[n - 7] == 's') && adr.compare(n - 6, 6, "etdata") == 0)
    return adr.substr(0, n - 8);
  return adr;
}

inline bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

inline bool startsWith(const std::string& s, const std::string& head) {
  return s.compare(0, head.size(), head) == 0;
}

// The class methods of IfmCommDriver over the tree.
py::object getTreeSub(py::object tree, py::object sub, py::object retData, py::object name, py::object raiseException);
py::tuple getTreeValueInfo(py::object tree, py::object adr, py::object name, py::object raiseException);
py::object getTreeValueList(py::object tree, py::object adr, py::object name, py::object raiseException);
py::object getTreeType(py::object tree, py::object adr, py::object name, py::object raiseException);
py::list getServices(py::object tree, py::object sub, py::object ident, py::object pre, py::object name,
                     py::object stripGetSetData, py::object strip);
py::list getServicesEnd(py::object tree, py::object sub, py::object ident, py::object pre, py::object name);
py::bool_ hasService(py::object tree, py::object sub, py::object ident, py::object pre);

}  // namespace vend::ifm::lookup
