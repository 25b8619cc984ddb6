// family_open.hpp — a family's base driver is opened by one thread at a time. The check that no driver
// of the class is registered and the registration at the end of the constructor form one step, so a
// second, concurrent open is refused with "<family> already active." as a later one is (else it
// failed on the sockets the first had opened, or its clean-up closed the first).
// Used by the base-driver constructors of every family (a guard the registry leaves to its users).
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::base_driver {

// The open lock of a base-driver class, made on first use from IoddBaseDriver.getThreadingLock().
inline py::object familyOpenLock(py::handle cls) {
  PYBIND11_CONSTINIT static qv::Once<py::object> locks;  // kept for the process's life, like the classes
  py::handle table = qv::once(locks, [] { return py::object(py::dict()); });
  py::object lock = qv::getOr(table, cls, py::none());
  if (lock.is_none()) {
    // Making a lock may run Python code (a debugging lock) and so let a second first open make one
    // too: the lock stored first is the family's, else each open held a lock of its own.
    lock = table.attr(QV_ID("setdefault"))(cls, qv::global("IoddBaseDriver").attr(QV_ID("getThreadingLock"))());
  }
  return lock;
}

// Holds the family's open lock from the "already active" check to the end of the constructor.
class FamilyOpen {
 public:
  explicit FamilyOpen(py::handle self) {
    py::object cls = py::type::of(self);
    py::object lock = familyOpenLock(cls);
    lock.attr(QV_ID("acquire"))();  // the lock's own wait releases the GIL
    lock_ = lock;
    try {
      if (qv::truthy(qv::commonDrivers().attr(QV_ID("checkBaseDriverActive"))(cls)))
        qv::raiseT("DriverException", py::str(self.attr(QV_ID("driverName"))()) + py::str(" already active."));
    } catch (...) {
      release();
      throw;
    }
  }
  FamilyOpen(const FamilyOpen&) = delete;
  FamilyOpen& operator=(const FamilyOpen&) = delete;
  ~FamilyOpen() { release(); }

 private:
  void release() {
    try {
      lock_.attr(QV_ID("release"))();
    } catch (py::error_already_set&) {
      // released by someone else already: nothing left to give back
    }
  }

  py::object lock_;
};

}  // namespace fw::base_driver
