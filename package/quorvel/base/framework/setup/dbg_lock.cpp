// dbg_lock.cpp — DbgThreadingLock: locks like threading.Lock and writes each use to lock_dbg_<N>.txt.
// Tests: tests/framework/test_dbg_lock.py.
#include "framework/setup/dbg_lock.hpp"

#include <pybind11/gil_safe_call_once.h>

#include "bindkit/bindkit.hpp"

namespace fw::dbg_lock {

py::object lockClass() {
  return qv::cls("DbgThreadingLock");
}

void init(py::object self) {
  py::object threading = qv::global("threading");
  self.attr(QV_ID("_lock")) = threading.attr(QV_ID("Lock"))();
  self.attr(QV_ID("ownerThread")) = threading.attr(QV_ID("current_thread"))();
}

// The four names outside frame `at` of `stack`, outermost first, joined by ".".
py::object framesOutside(const py::list& stack, ssize_t at) {
  py::list callers;
  for (ssize_t j = std::max<ssize_t>(0, at - 4); j < at; ++j) callers.append(stack[j].attr(QV_ID("name")));
  return py::str(".").attr(QV_ID("join"))(callers);
}

// The caller text of operation `name`, through the class's _getName. The operations have no Python
// frame of their own, so it names callers only when Python code of that name is on the stack.
py::object callerText(py::handle self, const char* name) {
  return self.attr(QV_ID("_getName"))(name);
}

void writeLog(py::object self, py::str text) {
  self.attr(QV_ID("_writeLog"))(text);
}

// Logs an entry while the caller holds `lock`. When the entry cannot be written the lock is released
// again, so an operation that fails never leaves the lock held.
void logHeld(py::object self, py::handle lock, py::str text) {
  try {
    writeLog(self, text);
  } catch (py::error_already_set&) {
    lock.attr(QV_ID("release"))();
    throw;
  }
}

py::object acquire(py::object self, py::object blocking, py::object timeout) {
  py::object caller = callerText(self, "acquire");
  py::object lock = self.attr(QV_ID("_lock"));
  py::object acquired = lock.attr(QV_ID("acquire"))(blocking, timeout);
  if (py::bool_(acquired)) logHeld(self, lock, qv::pformat("acquired %s", caller));
  return acquired;
}

py::object release(py::object self) {
  py::object lock = self.attr(QV_ID("_lock"));
  try {
    writeLog(self, qv::pformat("  released %s", callerText(self, "release")));
  } catch (py::error_already_set&) {
    lock.attr(QV_ID("release"))();
    throw;
  }
  return lock.attr(QV_ID("release"))();
}

py::object locked(py::object self) {
  return self.attr(QV_ID("_lock")).attr(QV_ID("locked"))();
}

py::object enter(py::object self) {
  py::object caller = callerText(self, "__enter__");
  py::object lock = self.attr(QV_ID("_lock"));
  writeLog(self, qv::pformat("entering %s ...", caller));
  py::object entered = lock.attr(QV_ID("__enter__"))();
  logHeld(self, lock, qv::pformat("  entered %s", caller));
  return entered;
}

py::object exit(py::object self, py::object type, py::object value, py::object traceback) {
  py::object lock = self.attr(QV_ID("_lock"));
  try {
    writeLog(self, qv::pformat("    exiting %s", callerText(self, "__exit__")));
  } catch (py::error_already_set&) {
    lock.attr(QV_ID("__exit__"))(type, value, traceback);
    throw;
  }
  return lock.attr(QV_ID("__exit__"))(type, value, traceback);
}

// Lines of all debugging locks share one counter and one file; this lock keeps the number, the file
// opening and the line of one entry together when threads log at the same moment. Re-entrant, so an
// overridden _initialize may log itself. Made once without a function-local static's guard: making
// it runs Python code, during which a second thread's first entry waited in the guard holding the GIL.
py::object entryLock() {
  PYBIND11_CONSTINIT static py::gil_safe_call_once_and_store<py::object> storage;
  return storage.call_once_and_store_result([] { return qv::import("threading").attr(QV_ID("RLock"))(); })
      .get_stored();
}

// "<unlocked _thread.lock object at 0x7f..>" -> "<unlocked at 0x7f..>", right-aligned in 28.
py::object lockText(py::handle lock) {
  return py::str(lock).attr(QV_ID("replace"))("_thread.lock object ", "").attr(QV_ID("rjust"))(28);
}

// Local time of day as HH:MM:SS.mmm, milliseconds truncated.
py::object timeOfDay() {
  py::object now = qv::global("datetime").attr(QV_ID("datetime")).attr(QV_ID("now"))();
  int millis = now.attr(QV_ID("microsecond")).cast<int>() / 1000;
  return now.attr(QV_ID("strftime"))("%H:%M:%S.") + py::str(qv::pformat("%03d", millis));
}

void writeEntry(py::object self, py::object text) {
  py::object lockShown = lockText(self.attr(QV_ID("_lock")));
  py::object time = timeOfDay();
  py::object cls = lockClass();
  qv::withHeld(entryLock(), [&] {
    py::object count = py::object(cls.attr(QV_ID("_cnt"))) + py::int_(1);
    cls.attr(QV_ID("_cnt")) = count;
    self.attr(QV_ID("_initialize"))();
    py::object file = cls.attr(QV_ID("_logFile"));
    file.attr(QV_ID("write"))(qv::pformat("%4d %s <%s> %s %s\n", count, time,
                                          self.attr(QV_ID("ownerThread")).attr(QV_ID("name")), lockShown,
                                          text));
    file.attr(QV_ID("flush"))();
  });
}

// Opens the first lock_dbg_<N>.txt that does not exist yet; exclusive creation never reuses a file
// that appears between looking and opening.
void initialize() {
  py::object cls = lockClass();
  if (!cls.attr(QV_ID("_logFile")).is_none()) return;
  py::object open = qv::builtin("open");
  for (long n = 1;; ++n) {
    try {
      cls.attr(QV_ID("_logFile")) = open(qv::pformat("lock_dbg_%d.txt", n), "x");
      return;
    } catch (py::error_already_set& e) {
      if (!qv::matches(e, PyExc_FileExistsError)) throw;
    }
  }
}

// The names of the four frames outside the innermost frame called `name`; None when no frame has it.
py::object getName(py::object name) {
  py::list stack = qv::global("traceback").attr(QV_ID("extract_stack"))();
  for (ssize_t i = static_cast<ssize_t>(stack.size()) - 1; i >= 0; --i)
    if (name.equal(py::object(stack[i].attr(QV_ID("name"))))) return framesOutside(stack, i);
  return py::none();
}

void close() {
  py::object cls = lockClass();
  py::object file = cls.attr(QV_ID("_logFile"));
  if (file.is_none()) return;
  file.attr(QV_ID("close"))();
  cls.attr(QV_ID("_logFile")) = py::none();
}

}  // namespace fw::dbg_lock

namespace fw {

// Tests: tests/framework/test_dbg_lock.py.
void makeDbgThreadingLock() {
  namespace op = dbg_lock;
  qv::ClassDef("DbgThreadingLock", {}, "Debug threading lock")
      .attr("_logFile", py::object(py::none()))
      .attr("_cnt", 0)
      .order({"_logFile", "_cnt", "__init__", "acquire", "release", "locked", "__enter__", "__exit__",
              "_writeLog", "_initialize", "_getName", "close"})
      .def("__init__", op::init)
      .def("acquire", op::acquire, py::arg("blocking") = true, py::arg("timeout") = -1,
           "Acquires the lock like threading.Lock.acquire and logs the "
           "caller to the debug file on success.\n"
           "Returns True when acquired, else False.")
      .def("release", op::release,
           "Logs the caller to the debug file and releases the lock. Raises "
           "RuntimeError when it is not held.")
      .def("locked", op::locked, "Returns True while the lock is held, else False.")
      .def("__enter__", op::enter)
      .def("__exit__", op::exit, py::arg("type"), py::arg("value"), py::arg("traceback"))
      .def("_writeLog", op::writeEntry, py::arg("text"))
      .def_static("_initialize", op::initialize)
      .def_static("_getName", op::getName, py::arg("name"))
      .def_static("close", op::close,
                  "Closes the debug file shared by all debugging locks, if open. Returns None.")
      .create();
}

}  // namespace fw
