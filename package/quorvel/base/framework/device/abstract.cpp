// abstract.cpp — the abstract operations of Corvane: every concrete class supplies them.
#include "framework/device/ops.hpp"

namespace fw::device {

py::object connected(py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object hasIolink(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object disconnect(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object connect(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object read(py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object write(py::object, py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object readProcessData(py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object writeProcessData(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object transferProcessData(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getWriteProcessData(py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object setWriteProcessDataValid(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object _updateTimeout(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getBaseDriverType() {
  qv::raiseT("NotImplementedAbstract");
}
py::object getMasterDriverType() {
  qv::raiseT("NotImplementedAbstract");
}

}  // namespace fw::device
