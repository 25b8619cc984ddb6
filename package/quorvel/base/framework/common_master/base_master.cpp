// base_master.cpp — BaseMaster: a master without function that refuses the life cycle and events.
// Tests: tests/framework/test_common_master_base_master.py.
#include "framework/common_master/ops.hpp"

namespace fw::common_master::base_master {

namespace {

[[noreturn]] void refuse() {
  qv::raiseT("NotSupportedError");
}

}  // namespace

py::object init(py::object self) {
  py::object masterClass = qv::global("IoddMasterDriver");
  py::object none = py::none();
  masterClass.attr(QV_ID("__init__"))(self, none, none, none, false);
  self.attr(QV_ID("commands")) = masterClass.attr(QV_ID("_emptyCommands"));
  return none;
}

py::object connect(py::object, py::object, py::object, py::object) {
  refuse();
}
py::object disconnect(py::object, py::object, py::object, py::object, py::object) {
  refuse();
}
py::object getEventCallback(py::object, py::object) {
  refuse();
}
py::object setEventCallback(py::object, py::object, py::object, py::object) {
  refuse();
}
py::object getEventCollectionSize(py::object, py::object) {
  refuse();
}
py::object setEventCollectionSize(py::object, py::object, py::object) {
  refuse();
}
py::object getEventCollection(py::object, py::object) {
  refuse();
}
py::object clearEventCollection(py::object, py::object) {
  refuse();
}
py::object registerWaitEvent(py::object, py::object, py::object, py::object, py::object, py::object,
                             py::object, py::object, py::object) {
  refuse();
}
py::object getWaitEvent(py::object, py::object) {
  refuse();
}
py::object popWaitEvent(py::object, py::object) {
  refuse();
}
py::object getWaitEventRet(py::object, py::object) {
  refuse();
}
py::object execWaitEventCommand(py::object, py::object) {
  refuse();
}
py::object get_eventCheckPeriod(py::object) {
  refuse();
}
void set_eventCheckPeriod(py::object, py::object) {
  refuse();
}

py::object multiDataCapabilities() {
  return py::tuple();
}

py::object driverName() {
  return py::str("Base");
}

py::object getIoddMasterBridge(py::object) {
  py::object none = py::none();
  return qv::global("IoddMasterBridge")(none, none, none, none, none, none, none, none, none, none, none);
}

py::object repr(py::object) {
  py::dict d;
  d["BaseMasterDriver"] = "base master without function";
  return qv::jsonDumps(d);
}

}  // namespace fw::common_master::base_master
