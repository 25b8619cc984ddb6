// logging.cpp — Logger (levelled console log) and ErrorHandler (raise, remember or log errors): their
// bodies, binders and declarations.
#include <string>
#include <vector>

#include "utility/init.hpp"
#include "utility/setup/pyutil.hpp"

namespace tessaly {

namespace logging {

// ---- Logger

using qv::kFirstDebugLevel;

void checkLogLevel(py::handle value) {
  if (!PyLong_Check(value.ptr())) qv::raiseBuiltin("TypeError", "logLevel must be integer");
}

// The debug levels are open while Logger._dev equals the access code; both live on the class Logger
// itself, so subclasses and instances cannot open them on their own.
bool debugOpen() {
  return qv::loggerDebugOpen(qv::cls("Logger"));
}

py::object timeText(py::handle self) {
  if (!qv::truthy(self.attr(QV_ID("_printDate")))) return py::str("");
  if (qv::truthy(self.attr(QV_ID("_printSecDecimals")))) {
    py::object now = qv::global("datetime").attr(QV_ID("datetime")).attr(QV_ID("now"))();
    py::object fraction =
        qv::builtin("int")(now.attr(QV_ID("microsecond")) / self.attr(QV_ID("_decimalsscale")));
    py::tuple fields = py::make_tuple(now.attr(QV_ID("hour")), now.attr(QV_ID("minute")),
                                      now.attr(QV_ID("second")), fraction);
    return qv::remainder(self.attr(QV_ID("_dateformat")), fields);
  }
  return qv::global("time").attr(QV_ID("strftime"))(self.attr(QV_ID("_dateformat")));
}

py::object log(py::object self, py::object level, py::object head, py::object msg, py::args args) {
  // Suppressed messages cost only these tests: no clock, no formatting.
  if (qv::compare(self.attr(QV_ID("_logLevel")), level, Py_LT)) return py::none();
  if (level >= py::int_(kFirstDebugLevel) && !debugOpen()) return py::none();
  py::object line = qv::add(py::str("["), timeText(self));
  line = qv::add(line, self.attr(QV_ID("_prefix")));
  line = qv::add(line, py::str("] "));
  line = qv::add(line, head);
  line = qv::add(line, qv::remainder(msg, args));
  qv::builtin("print")(line);
  return py::none();
}

void setSecondsDecimals(py::object self, py::object decimals) {
  self.attr(QV_ID("_printSecDecimals")) = decimals;
  if (qv::truthy(decimals)) {
    self.attr(QV_ID("_dateformat")) =
        qv::add(qv::add(py::str("%.2d:%.2d:%.2d.%."), py::str(decimals)), py::str("d"));
    py::object exponent = py::int_(6) - decimals;
    PyObject* scale = PyNumber_Power(py::int_(10).ptr(), exponent.ptr(), Py_None);
    if (!scale) throw py::error_already_set();
    self.attr(QV_ID("_decimalsscale")) = py::reinterpret_steal<py::object>(scale);
  } else {
    self.attr(QV_ID("_dateformat")) = "%H:%M:%S";
  }
}

// ---- ErrorHandler

constexpr int kRaise = 1;
constexpr int kLastError = 2;

// Text of an error with message (and code): message, " (error code <code>)" when it has a code other
// than -1, and " [<errInfo>]" when errInfo is given.
py::object systemErrorText(py::object self, py::handle error, py::handle message, py::handle errInfo) {
  self.attr(QV_ID("_lastError")) = message;
  py::object code = qv::attrOrNull(error, QV_ID("code"));
  py::object msg = py::reinterpret_borrow<py::object>(message);
  if (code && code.not_equal(py::int_(-1))) {
    self.attr(QV_ID("_lastErrorCode")) = code;
    msg = qv::pformat("%s (error code %s)", qv::formatValue(message), qv::formatValue(code));
  }
  if (qv::truthy(errInfo)) msg = qv::add(msg, qv::pformat(" [%s]", qv::formatValue(errInfo)));
  return msg;
}

// Text of an interpreter exception from its args: (number, text) pairs as "text (number)", syntax
// positions as 'msg: File "f", line l, col c: text', anything else as the args joined by blanks.
py::object argsErrorText(py::object self, py::handle args) {
  if (py::len(args) == 2) {
    py::object second = args[py::int_(1)];
    self.attr(QV_ID("_lastError")) = second;
    if (PyTuple_Check(second.ptr()) && py::len(second) == 4) {
      py::tuple values = py::make_tuple(args[py::int_(0)], second[py::int_(0)], second[py::int_(1)],
                                        second[py::int_(2)], second[py::int_(3)]);
      return qv::remainder(py::str("%s: File \"%s\", line %s, col %s: %s"), values);
    }
    return qv::pformat("%s (%s)", py::str(second), py::str(args[py::int_(0)]));
  }
  py::list parts;
  for (py::handle a : args) parts.append(py::str(a));
  py::object msg = py::str(" ").attr(QV_ID("join"))(parts).attr(QV_ID("rstrip"))();
  self.attr(QV_ID("_lastError")) = msg;
  return msg;
}

py::object errorText(py::object self, py::handle error, py::handle errInfo) {
  if (py::object message = qv::attrOrNull(error, QV_ID("message")))
    return systemErrorText(self, error, message, errInfo);
  if (py::object args = qv::attrOrNull(error, QV_ID("args"))) return argsErrorText(self, args);
  self.attr(QV_ID("_lastError")) = "DANGEROUS";
  return py::str("DANGEROUS");
}

[[noreturn]] void raiseAgain(py::handle error) {
  if (!PyExceptionInstance_Check(error.ptr()))
    qv::raiseBuiltin("TypeError", "exceptions must derive from BaseException");
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
  throw py::error_already_set();
}

py::object handleError(py::object self, py::object error, py::object mode, py::object errInfo) {
  self.attr(QV_ID("_lastErrorCode")) = -1;
  if (mode.is_none()) mode = self.attr(QV_ID("_mode"));
  py::object msg = errorText(self, error, errInfo);
  try {
    self.attr(QV_ID("_logger")).attr(QV_ID("error"))(msg);
  } catch (py::error_already_set& e) {
    // The logger formats its message with %: a text whose '%' makes that fail is logged as it stands,
    // each '%' doubled, and still stacked and raised. Any other failure, or a second one, propagates.
    bool formatFailed = e.matches(PyExc_TypeError) || e.matches(PyExc_ValueError);
    if (!formatFailed || !PyUnicode_Check(msg.ptr()) || !qv::contains(msg, py::str("%"))) throw;
    self.attr(QV_ID("_logger")).attr(QV_ID("error"))(msg.attr(QV_ID("replace"))("%", "%%"));
  }
  py::object stack = self.attr(QV_ID("_errorStack"));
  stack.attr(QV_ID("append"))(msg);
  if (py::int_(py::len(stack)) > self.attr(QV_ID("maxStackLength"))) stack.attr(QV_ID("pop"))(0);
  if (mode.equal(py::int_(kRaise))) raiseAgain(error);
  return py::none();
}

void setMode(py::object self, py::object value) {
  try {
    py::dict modes;
    modes["raise"] = kRaise;
    modes["lastError"] = kLastError;
    if (!modes.contains(value)) {
      qv::raiseBuiltin("Exception", qv::pformat("invalid mode: %s", qv::formatValue(value)));
    }
    self.attr(QV_ID("_mode")) = modes[value];
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    self.attr(QV_ID("handleError"))(e.value(), self.attr(QV_ID("_mode")));
  }
}

py::object getMode(py::object self) {
  py::object mode = self.attr(QV_ID("_mode"));
  if (mode.equal(py::int_(kRaise))) return py::str("raise");
  if (mode.equal(py::int_(kLastError))) return py::str("lastError");
  return py::none();
}

void setLogLevel(py::object self, py::object value) {
  try {
    self.attr(QV_ID("_logger")).attr(QV_ID("logLevel")) = value;
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    self.attr(QV_ID("handleError"))(e.value(), self.attr(QV_ID("_mode")));
  }
}

void clearLastError(py::object self) {
  self.attr(QV_ID("_lastErrorCode")) = 0;
  self.attr(QV_ID("_lastError")) = "";
}

}  // namespace logging

// Exercised by tests/tessaly/test_logging.py (Logger).
void bindLogger(qv::ClassDef& c) {
  using namespace logging;
  c.def(
       "__init__",
       [](py::object self, py::object logLevel, py::object prefix) {
         self.attr(QV_ID("_logLevel")) = logLevel;  // unchecked: the level test fails for a bad one
         self.attr(QV_ID("_printDate")) = true;
         self.attr(QV_ID("_prefix")) = prefix;
         self.attr(QV_ID("setSecondsDecimals"))(1);
       },
       py::arg("logLevel"), py::arg("prefix") = "")
      .def(
          "setPrefix",
          [](py::object self, py::object label) { self.attr(QV_ID("_prefix")) = qv::add(py::str(" "), label); },
          py::arg("label"), "Sets the prefix printed after the time: a blank, then label. Returns None.")
      .def("setSecondsDecimals", setSecondsDecimals, py::arg("decimals"),
           "Sets how many decimals of the seconds the time shows (0 or None: whole seconds). Returns "
           "None.")
      .def_property(
          "logLevel", [](py::object self) { return self.attr(QV_ID("_logLevel")); },
          [](py::object self, py::object value) {
            checkLogLevel(value);
            self.attr(QV_ID("_logLevel")) = value;
          }, "Threshold: messages of a higher level are dropped. Setting a non-int raises TypeError.")
      .def_static(
          "enableDbg", [](py::object pwd) { qv::cls("Logger").attr(QV_ID("_dev")) = pwd; }, py::arg("pwd"),
          "Stores pwd as the debug access value of all loggers. Returns None.\n"
          "The debug levels (9 and up) print only while it equals the access code.")
      .def("log", log, py::arg("level"), py::arg("head"), py::arg("msg"),
           "Prints \"[time prefix] \" + head + msg % args when level is at most the threshold. Returns "
           "None.\n"
           "The debug levels (9 and up) print only with debug access (enableDbg).");
  static std::vector<std::string> docs;  // the texts outlive the functions made from them
  for (const qv::LogLevel& l : qv::kLogLevels) {
    docs.push_back("Prints " + std::string(l.msgArg) + " % args with the head \"" + l.head +
                   "\" at level " + std::to_string(l.level) + " (see log). Returns None.");
  }
  size_t docIndex = 0;
  for (const qv::LogLevel& l : qv::kLogLevels) {
    py::object level = py::int_(l.level);
    py::object head = py::str(l.head);
    // self.log(level, head, msg, *args) through vectorcall: every log call of the drivers passes here,
    // most of them to be dropped by the level test at once.
    c.def(
        l.method,
        [level, head](py::object self, py::object msg, py::args args) {
          const size_t n = args.size();
          std::vector<PyObject*> argv{self.ptr(), level.ptr(), head.ptr(), msg.ptr()};
          for (size_t i = 0; i < n; ++i) argv.push_back(PyTuple_GET_ITEM(args.ptr(), static_cast<Py_ssize_t>(i)));
          PyObject* r = PyObject_VectorcallMethod(QV_ID("log").ptr(), argv.data(), argv.size(), nullptr);
          if (!r) throw py::error_already_set();
          return py::reinterpret_steal<py::object>(r);
        },
        py::arg(l.msgArg), docs[docIndex++].c_str());
  }
}

// Exercised by tests/tessaly/test_logging.py (ErrorHandler).
void bindErrorHandler(qv::ClassDef& c) {
  using namespace logging;
  // One Logger(0) made now serves every handler built without a logger.
  py::object defaultLogger = qv::cls("Logger")(0);
  c.def(
       "__init__",
       [](py::object self, py::object mode, py::object logger) {
         self.attr(QV_ID("_mode")) = kRaise;
         self.attr(QV_ID("maxStackLength")) = 100;
         self.attr(QV_ID("_logger")) = logger;
         self.attr(QV_ID("_errorStack")) = py::list();
         self.attr(QV_ID("mode")) = mode;
         self.attr(QV_ID("_lastErrorCode")) = 0;
         self.attr(QV_ID("_lastError")) = "";
         self.attr(QV_ID("clearLastError"))();
       },
       py::arg("mode") = "raise", py::arg("logger") = defaultLogger)
      .def_property("mode", getMode, setMode,
                    "Error mode: \"raise\" (re-raise handled errors) or \"lastError\" (only keep them).\n"
                    "An invalid value is passed to handleError.")
      .def_property(
          "logLevel", [](py::object self) { return self.attr(QV_ID("_logger")).attr(QV_ID("logLevel")); },
          setLogLevel, "The logger's threshold; a value the logger refuses is passed to handleError.")
      .def("handleError", handleError, py::arg("error"), py::arg("mode") = py::none(),
           py::arg("errInfo") = py::none(),
           "Logs the error's text and keeps it as last error and in the error list. Returns None.\n"
           "Re-raises error in the mode \"raise\" (mode None: the handler's own mode).")
      .def("clearLastError", clearLastError,
           "Resets the last error text to \"\" and its code to 0. Returns None.")
      .def("getErrorList", [](py::object self) { return self.attr(QV_ID("_errorStack")); },
           "Returns the list of the texts of the handled errors, oldest first (at most maxStackLength).")
      .def("getLastError", [](py::object self) { return self.attr(QV_ID("_lastError")); },
           "Returns the text of the last handled error, \"\" after clearLastError().")
      .def("getLastErrorCode", [](py::object self) { return self.attr(QV_ID("_lastErrorCode")); },
           "Returns the code of the last handled error: -1 without code, 0 after clearLastError().")
      .def_static(
          "getErrorMsg",
          [](py::object errCode) {
            return qv::add(py::str("IO-Link error code 0x"), qv::formatValue(errCode, "04X"));
          },
          py::arg("errCode"),
          "Returns the text \"IO-Link error code 0x\" followed by errCode as four upper-case hex digits.");
}

void initLogging(py::module_& m) {
  (void)m;
  {
    qv::ClassDef c("Logger", {}, "Varnix Logger class.");
    c.attr("_dev", py::object(py::none()));
    // The expected debug access code: a setting of the class, replaceable by the application.
    c.attr("_debugAccessCode", py::object(py::bytes("\x7e\x2d", 2)));
    c.order({"_dev",
             "_debugAccessCode",
             "__init__",
             "setPrefix",
             "setSecondsDecimals",
             "logLevel",
             "enableDbg",
             "log",
             "deprecated",
             "error",
             "warning",
             "info",
             "rw",
             "rwr",
             "rwv",
             "rwd",
             "debug",
             "debugExecute",
             "debugPeriodic",
             "debugSendRecv"});
    bindLogger(c);
    c.create();
  }
  {
    qv::ClassDef c("ErrorHandler", {}, "Varnix error handler.");
    c.order({"__init__", "mode", "logLevel", "handleError", "clearLastError", "getErrorList", "getLastError",
             "getLastErrorCode", "getErrorMsg"});
    bindErrorHandler(c);
    c.create();
  }
}

}  // namespace tessaly
