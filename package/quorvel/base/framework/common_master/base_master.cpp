// base_master.cpp — BaseMaster: a master without function that refuses the life cycle and events.
// Tests: tests/framework/test_common_master_base_master.py.
#include "framework/common_master/binders.hpp"

namespace fw::common_master::base_master {

[[noreturn]] void refuse() {
  qv::raiseT("NotSupportedError");
}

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

namespace fw::common_master {

// Tests: tests/framework/test_common_master_base_master.py.
void bindBaseMaster(qv::ClassDef& c) {
  namespace op = base_master;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init)
      .def("connect", op::connect, arg("options") = none, arg("check") = false, arg("activatePorts") = true,
           "Connect to master.")
      .def("disconnect", op::disconnect, arg("options") = none, arg("force") = false,
           arg("removeDriverOrigin") = false, arg("check") = false, "Disconnect from master.")
      .def("getEventCallback", op::getEventCallback, arg("port") = none,
           "The master without function has no events: raises NotSupportedError.")
      .def("setEventCallback", op::setEventCallback, arg("port") = none, arg("callback") = none,
           arg("iodd") = none, "The master without function has no events: raises NotSupportedError.")
      .def("getEventCollectionSize", op::getEventCollectionSize, arg("port") = none,
           "The master without function has no events: raises NotSupportedError.")
      .def("setEventCollectionSize", op::setEventCollectionSize, arg("port"), arg("size"),
           "The master without function has no events: raises NotSupportedError.")
      .def("getEventCollection", op::getEventCollection, arg("port") = none,
           "The master without function has no events: raises NotSupportedError.")
      .def("clearEventCollection", op::clearEventCollection, arg("port") = none,
           "The master without function has no events: raises NotSupportedError.")
      .def("registerWaitEvent", op::registerWaitEvent, arg("port"), arg("eventcode") = none,
           arg("drvmode") = none, arg("drvsource") = none, arg("iodd") = none, arg("command") = none,
           arg("args") = none, arg("kwargs") = none,
           "The master without function has no events: raises NotSupportedError.")
      .def("getWaitEvent", op::getWaitEvent, arg("ports"),
           "The master without function has no events: raises NotSupportedError.")
      .def("popWaitEvent", op::popWaitEvent, arg("ports"),
           "The master without function has no events: raises NotSupportedError.")
      .def("getWaitEventRet", op::getWaitEventRet, arg("ports"),
           "The master without function has no events: raises NotSupportedError.")
      .def("execWaitEventCommand", op::execWaitEventCommand, arg("ports"),
           "The master without function has no events: raises NotSupportedError.")
      .def_property("eventCheckPeriod", op::get_eventCheckPeriod, op::set_eventCheckPeriod,
                    "The master without function has no events: reading or "
                    "setting raises NotSupportedError.")
      .def_static("multiDataCapabilities", op::multiDataCapabilities,
                  "Returns the empty tuple: the master without function has no multi-data.")
      .def_static("driverName", op::driverName, "Returns \"Base\".")
      .def("getIoddMasterBridge", op::getIoddMasterBridge,
           "Returns an IoddMasterBridge record with every field None.")
      .def("__repr__", op::repr, "Returns the object data in JSON format");
}

}  // namespace fw::common_master
