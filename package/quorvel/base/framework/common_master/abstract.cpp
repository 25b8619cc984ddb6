// abstract.cpp — the abstract hooks of CommonMasterDriver: every concrete class supplies them.
#include "framework/common_master/ops.hpp"

namespace fw::common_master {

py::object _activatePorts(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object _isPortActive(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object _checkAndReactivateIolinkMode(py::object, py::object, py::object, py::object, py::object,
                                         py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}

}  // namespace fw::common_master
