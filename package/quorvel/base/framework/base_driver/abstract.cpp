// abstract.cpp — the operations of IoddBaseDriver that every driver family supplies itself.
#include "framework/base_driver/ops.hpp"

namespace fw::base_driver {

py::object getMaster(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}

py::object discover(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}

py::object discoveryBlink(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}

py::object driverName() {
  qv::raiseT("NotImplementedAbstract");
}

py::object getMasterDriverType() {
  qv::raiseT("NotImplementedAbstract");
}

py::object exist(py::object) {
  qv::raiseT("NotImplementedAbstract");
}

}  // namespace fw::base_driver
