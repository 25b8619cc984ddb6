// shared.hpp — what every part of the simulator uses: the framework names it reads (looked up at
// the time of the call, so that replaced attributes take effect), the IO-Link refusal, the caller's
// logger and Python's arithmetic.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "simulator/init.hpp"

namespace sim {

// IoddMasterDriver.<name>; IoddMasterDriver.<cls>.<name> is bindkit's masterEnum.
inline py::object masterAttr(const char* name) {
  return qv::global("IoddMasterDriver").attr(name);
}

// Corvane.<cls>.<name>.
inline py::object deviceEnum(const char* cls, const char* name) {
  return qv::global("Corvane").attr(cls).attr(name);
}

// The caller object (CommonDriverManager.iodd), None while the application has set none.
inline py::object caller() {
  return qv::global("Tessaly").attr(QV_ID("CommonDriverManager")).attr(QV_ID("iodd"));
}

// The core of a simulated master driver or device driver.
inline py::object coreOf(py::handle self) {
  return self.attr(QV_ID("core"));
}

// Raises IOLinkException(nameOrCode, self.iodd): an error text, or an IO-Link error code.
[[noreturn]] inline void ioLinkError(py::handle self, py::object nameOrCode) {
  qv::raiseT("IOLinkException", nameOrCode, self.attr(QV_ID("iodd")));
}

// Raises a DriverException that is also the interpreter's `builtin` error (IndexError, ValueError,
// TypeError, ...): where a plain list access or int() would have failed, callers catching either
// class see the refusal, with the simulator's own message. One class per builtin, made on first use.
[[noreturn]] inline void refuseAs(PyObject* builtin, py::object message) {
  static auto* classes = new std::vector<std::pair<PyObject*, PyObject*>>();
  PyObject* found = nullptr;
  for (const auto& [base, cls] : *classes)
    if (base == builtin) found = cls;
  if (!found) {
    py::str name = py::str("Driver") + py::reinterpret_borrow<py::object>(builtin).attr(QV_ID("__name__"));
    if (py::hasattr(qv::tessaly(), name)) {  // the ones Tessaly exports with the other exceptions
      found = py::object(qv::tessaly().attr(name)).release().ptr();
      classes->emplace_back(builtin, found);
      qv::raise(py::handle(found), std::move(message));
    }
    py::dict ns;
    ns["__module__"] = "quorvel.base._Mirelo";
    ns["__doc__"] = "Varnix driver exception that is also the interpreter's error of the same case";
    py::object cls = qv::builtin("type")(name, py::make_tuple(qv::T("DriverException"), py::handle(builtin)), ns);
    found = cls.release().ptr();
    classes->emplace_back(builtin, found);
  }
  qv::raise(py::handle(found), std::move(message));
}

// logger.<level>(fmt, args...) of the caller object, only while one is set.
template <typename... A>
void logIfCaller(const char* level, const char* fmt, A&&... args) {
  py::object iodd = caller();
  if (qv::truthy(iodd)) iodd.attr(QV_ID("_logger")).attr(level)(fmt, std::forward<A>(args)...);
}

// The driver registry and the master's enum members (bindkit's).
using qv::commonDrivers;
using qv::masterEnum;

// Python's number operators, with the interpreter's errors (bindkit's).
using qv::add;
using qv::bitAnd;
using qv::floorDiv;
using qv::multiply;
using qv::shiftRight;
using qv::trueDiv;

}  // namespace sim
