// shared.hpp — the framework names every part of the simulator reads, looked up at the time of the
// call so that replaced attributes take effect.
#pragma once

#include "simulator/init.hpp"

namespace sim {

// IoddMasterDriver.<name> and IoddMasterDriver.<cls>.<name>.
inline py::object masterAttr(const char* name) {
  return qv::global("IoddMasterDriver").attr(name);
}
inline py::object masterEnum(const char* cls, const char* name) {
  return masterAttr(cls).attr(name);
}

// Corvane.<cls>.<name>.
inline py::object deviceEnum(const char* cls, const char* name) {
  return qv::global("Corvane").attr(cls).attr(name);
}

// IoddBaseDriver.commonDrivers, the process-wide driver registry.
inline py::object commonDrivers() {
  return qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers"));
}

// The caller object (CommonDriverManager.iodd), None while the application has set none.
inline py::object caller() {
  return qv::global("Tessaly").attr(QV_ID("CommonDriverManager")).attr(QV_ID("iodd"));
}

// The core of a simulated master driver or device driver.
inline py::object coreOf(py::handle self) {
  return self.attr(QV_ID("core"));
}

}  // namespace sim
