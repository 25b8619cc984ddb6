// records.cpp — loads the records directory's classes in the module's order; shared helpers.
#include "utility/records/records.hpp"

namespace tessaly {

void initRecords(py::module_& m) {
  (void)m;
  using namespace records;
  makeDeviceStatus();
  makeIoddDev();
  makeIoddEvent();
  makeAccessHelpers();
  makeAccessLocks();
  makeDeviceContent();
  makeMasterCommands();
  makeRepeatTimer();
  makeStreamTable();
}

namespace records {

py::object equal(py::handle a, py::handle b) {
  PyObject* r = PyObject_RichCompare(a.ptr(), b.ptr(), Py_EQ);
  if (!r) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(r);
}

py::object equalAttrs(py::handle a, py::handle b, std::initializer_list<const char*> names) {
  py::object result = py::bool_(true);
  for (const char* name : names) {
    result = equal(a.attr(name), b.attr(name));
    if (!truthy(result)) break;
  }
  return result;
}

}  // namespace records
}  // namespace tessaly
