// base_driver.hpp — the binders of IoddBaseDriver's and IoddMasterBridge's members, and the helpers their
// bodies share.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::base_driver {

// Members of IoddBaseDriver, by the file that holds their bodies.
void bindIoddBaseDriverAbstract(qv::ClassDef& c);     // abstract.cpp
void bindIoddBaseDriverLifeCycle(qv::ClassDef& c);    // life_cycle.cpp
void bindIoddBaseDriverDiscovery(qv::ClassDef& c);    // discovery.cpp
void bindIoddBaseDriverOptions(qv::ClassDef& c);      // options.cpp
void bindIoddBaseDriverLoop(qv::ClassDef& c);         // shared_loop.cpp
void bindIoddBaseDriverGuiSleep(qv::ClassDef& c);     // gui_sleep.cpp
void bindIoddBaseDriverPlotBackend(qv::ClassDef& c);  // plot_backend.cpp
// Members of IoddMasterBridge.
void bindIoddMasterBridge(qv::ClassDef& c);  // discovery.cpp

// IoddBaseDriver as the module names it at the time of the call. Its class attributes are the state
// every driver of the process shares; hybrid_method reads the shared loop through the same name.
inline py::object baseDriver() {
  return qv::global("IoddBaseDriver");
}

// IoddBaseDriver.globalStat, the statistics of every driver; the vendor module _Corvane sets it when it
// loads. Before that a call fails with the interpreter's AttributeError, as a look-up on None would,
// but saying what is missing.
inline py::object globalStat() {
  py::object stat = baseDriver().attr(QV_ID("globalStat"));
  if (stat.is_none())
    qv::raiseBuiltin("AttributeError",
                     "Driver statistics are not set up: import quorvel.base._Corvane (the vendor driver module) first.");
  return stat;
}

// isinstance(obj, str)
inline bool isText(py::handle obj) {
  return PyUnicode_Check(obj.ptr()) != 0;
}

}  // namespace fw::base_driver
