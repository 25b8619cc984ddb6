// exceptions.cpp — the exception classes of the system: the tree under VarnixException and the two
// NotImplementedError classes, each declared with its constructor.
#include "utility/init.hpp"
#include "utility/setup/pyutil.hpp"

namespace tessaly {

namespace exceptions {

// Each constructor ends in the constructor of a class above it, found by name at the time of the call.
void initAs(const char* base, py::handle self, py::object message) {
  qv::global(base).attr(QV_ID("__init__"))(self, message);
}

void initAs(const char* base, py::handle self, py::object message, py::object code) {
  qv::global(base).attr(QV_ID("__init__"))(self, message, code);
}

// A class whose constructor takes `message` and passes it on unchanged.
void messageClass(const char* name, const char* base, const char* doc, const char* initBase) {
  std::string target = initBase;
  qv::ClassDef(name, {qv::global(base)}, doc)
      .order({"__init__"})
      .def(
          "__init__",
          [target](py::object self, py::object message) { initAs(target.c_str(), self, message); },
          py::arg("message"))
      .create();
}

// A class whose constructor takes no argument and passes a fixed text on.
void fixedClass(const char* name, const char* base, const char* doc, const char* initBase, const char* text) {
  std::string target = initBase;
  std::string fixed = text;
  qv::ClassDef(name, {qv::global(base)}, doc)
      .order({"__init__"})
      .def("__init__", [target, fixed](py::object self) { initAs(target.c_str(), self, py::str(fixed)); })
      .create();
}

// A class whose constructor builds its message from its arguments with `build`.
template <typename F, typename... Extra>
void builtClass(const char* name, const char* base, const char* doc, F&& init, const Extra&... extra) {
  qv::ClassDef(name, {qv::global(base)}, doc)
      .order({"__init__"})
      .def("__init__", std::forward<F>(init), extra...)
      .create();
}

void varnixException() {
  qv::ClassDef("VarnixException", {PyExc_Exception}, "Base class for Varnix exceptions")
      .order({"__init__"})
      .def(
          "__init__",
          [](py::object self, py::object message, py::object code) {
            self.attr(QV_ID("message")) = message;
            if (PyLong_Check(code.ptr())) self.attr(QV_ID("code")) = code;
            py::handle(PyExc_Exception).attr(QV_ID("__init__"))(self, message);
          },
          py::arg("message"), py::arg("code") = -1)
      .create();
}

// IOLinkException(message, code): either the error (a code or its two bytes) and an error-text
// source, or a text (any non-number) and the code or the source to find the code by.
void ioLinkException() {
  builtClass(
      "IOLinkException", "VarnixException", "IO-Link exception",
      [](py::object self, py::object message, py::object code) {
        py::object text = message;
        py::object errCode = code;
        if (PyLong_Check(message.ptr()) || PyList_Check(message.ptr()) || PyTuple_Check(message.ptr())) {
          errCode =
              PyLong_Check(message.ptr())
                  ? message
                  : qv::add(py::object(message[py::int_(0)]) * py::object(py::int_(256)), message[py::int_(1)]);
          py::object source = code;
          text = qv::truthy(source) ? source.attr(QV_ID("_getErrorText"))(errCode)
                                    : qv::global("ErrorHandler").attr(QV_ID("getErrorMsg"))(errCode);
        } else if (!PyLong_Check(code.ptr())) {
          try {
            errCode = code.attr(QV_ID("_getError"))(message);
          } catch (py::error_already_set& e) {
            if (!e.matches(qv::global("VarnixException"))) throw;
            errCode = py::int_(-1);
          }
        }
        initAs("VarnixException", self, text, errCode);
      },
      py::arg("message"), py::arg("code"));
}

void notSupportedError() {
  builtClass(
      "NotSupportedError", "DriverException", "Not supported exception",
      [](py::object self, py::object message, py::object name) {
        py::object text = message;
        if (!qv::truthy(message)) {
          std::string standard = "Not supported by this master";
          text = py::str(standard);
          if (qv::truthy(name)) text = qv::pformat("\"%s\" is n%s", py::str(name), standard.substr(1));
        }
        initAs("DriverException", self, text);
      },
      py::arg("message") = py::none(), py::arg("name") = py::none());
}

void masterExceptions() {
  builtClass(
      "MasterException", "DriverException", "Varnix master exception",
      [](py::object self, py::object address, py::object bytesdata) {
        initAs("DriverException", self,
               qv::pformat("Master Error (%s): %s", py::str(address), bytesdata.attr(QV_ID("hex"))(".")));
      },
      py::arg("address"), py::arg("bytesdata"));
}

void malfunctionException() {
  builtClass(
      "MasterMalfunctionException", "DriverException", "Master malfunction exception",
      [](py::object self, py::object masterDrv) {
        py::object driver = masterDrv.attr(QV_ID("driverName"))();
        py::object product = masterDrv.attr(QV_ID("_masterInfo")).attr(QV_ID("get"))("Product Name");
        initAs("DriverException", self,
               qv::pformat("%s: master malfunction detected: \"%s\" (%s). Please restart the master.", driver,
                           product, masterDrv.attr(QV_ID("address"))));
      },
      py::arg("masterDrv"));
}

// message + fixed suffix, with Python's + (a non-str message raises the interpreter's TypeError).
void suffixClass(const char* name, const char* base, const char* doc, const char* initBase,
                 const char* suffix) {
  std::string target = initBase;
  std::string tail = suffix;
  builtClass(
      name, base, doc,
      [target, tail](py::object self, py::object message) {
        initAs(target.c_str(), self, qv::add(message, py::str(tail)));
      },
      py::arg("message"));
}

// A message that falls back to a fixed text when it is falsy.
void defaultedClass(const char* name, const char* base, const char* doc, const char* initBase,
                    const char* text) {
  std::string target = initBase;
  std::string standard = text;
  builtClass(
      name, base, doc,
      [target, standard](py::object self, py::object message) {
        initAs(target.c_str(), self, qv::truthy(message) ? message : py::object(py::str(standard)));
      },
      py::arg("message") = "");
}

}  // namespace exceptions

// Declares every exception class with its one member, __init__. Exercised by
// tests/tessaly/test_exceptions.py.
void initExceptions(py::module_& m) {
  (void)m;
  using namespace exceptions;
  qv::ClassDef("NotImplementedAbstract", {PyExc_NotImplementedError}, "Not implemented abstract exception")
      .order({"__init__"})
      .def("__init__",
           [](py::object self) {
             py::handle(PyExc_NotImplementedError).attr(QV_ID("__init__"))(self, "Abstract not implemented");
           })
      .create();
  qv::ClassDef("NotImplementedYet", {PyExc_NotImplementedError}, "Not implemented yet exception")
      .order({"__init__"})
      .def(
          "__init__",
          [](py::object self, py::object message) {
            py::object text = qv::truthy(message) ? message : py::object(py::str("Not implemented yet"));
            py::handle(PyExc_NotImplementedError).attr(QV_ID("__init__"))(self, text);
          },
          py::arg("message") = "")
      .create();
  varnixException();
  messageClass("NonConformIoddException", "VarnixException", "Non conform IODD exception", "VarnixException");
  messageClass("IoddCollectionException", "VarnixException", "IoddCollection exception", "VarnixException");
  messageClass("DriverException", "VarnixException", "Varnix driver exception", "VarnixException");
  messageClass("InvalidDataException", "DriverException", "Invalid data received exception",
               "DriverException");
  messageClass("CouldNotOpenMasterException", "DriverException", "Could not open master driver exception",
               "DriverException");
  suffixClass("InvalidCallException", "DriverException", "Invalid driver call exception", "DriverException",
              " Please send us traceback for analyse.");
  masterExceptions();
  fixedClass("NotConnectedException", "VarnixException", "Not connected exception", "VarnixException",
             "not connected");
  fixedClass("MasterNotConnectedException", "NotConnectedException", "Master not connected exception",
             "VarnixException", "Master not connected");
  notSupportedError();
  fixedClass("CommunicationFailedError", "DriverException", "Communication failed exception",
             "DriverException", "Communication failed");
  malfunctionException();
  messageClass("CommException", "DriverException", "Communication exception", "DriverException");
  builtClass(
      "RequestException", "DriverException", "Request exception",
      [](py::object self, py::object message, py::object code) {
        initAs("VarnixException", self, message, code);
      },
      py::arg("message"), py::arg("code") = 0);
  builtClass(
      "PermissionDeniedException", "RequestException", "Permission denied exception",
      [](py::object self, py::object message, py::object code) {
        initAs("RequestException", self, message, code);
      },
      py::arg("message"), py::arg("code"));
  ioLinkException();
  builtClass(
      "InvalidIoddException", "VarnixException", "Invalid IODD exception",
      [](py::object self, py::object fn) {
        initAs("VarnixException", self, qv::pformat("Not a valid IODD: \"%s\"", py::str(fn)));
      },
      py::arg("fn"));
  fixedClass("NotSupportedBySimDeviceException", "VarnixException",
             "Function not supported by simulation device exception", "VarnixException",
             "Function not supported by simulation device");
  defaultedClass("SimNotPluggedinException", "VarnixException",
                 "Simulation device or master not plugged in exception", "VarnixException",
                 "Simulation device or master not plugged in");
  fixedClass("NotSimulatorException", "VarnixException", "Not simulator exception", "VarnixException",
             "not simulator");
  suffixClass("NotAvailableException", "VarnixException",
              "Operation not available exception, check port config", "VarnixException", " not active");
  fixedClass("NoIoLinkException", "NotAvailableException", "IO-Link not active exception",
             "NotAvailableException", "IO-Link");
  messageClass("IndexUnavailableException", "VarnixException", "Index unavailable exception.",
               "VarnixException");
  messageClass("TTimeException", "VarnixException", "TTime exception.", "VarnixException");
  messageClass("RecordFieldException", "VarnixException", "Record field exception.", "VarnixException");
  messageClass("BlockParameterException", "VarnixException", "Block parameter exception", "VarnixException");
  fixedClass("BlockParameterNotAllowedException", "BlockParameterException",
             "Block parameter command not allowed exception", "BlockParameterException",
             "Block parameter command not allowed");
  fixedClass("BlockParameterAlreadyActiveException", "BlockParameterException",
             "Block parameter already active exception", "BlockParameterException",
             "Block parameter already active");
  fixedClass("BlockParameterWritingNotActiveException", "BlockParameterException",
             "Block parameter writing not active exception", "BlockParameterException",
             "Block parameter writing not active");
  fixedClass("BlockParameterReadingNotActiveException", "BlockParameterException",
             "Block parameter reading not active exception", "BlockParameterException",
             "Block parameter reading not active");
  // The simulator refuses with these where a plain list access or int() would have failed, so that
  // callers catching either class see the refusal.
  const std::pair<const char*, PyObject*> alsoBuiltin[] = {
      {"DriverIndexError", PyExc_IndexError},
      {"DriverValueError", PyExc_ValueError},
      {"DriverTypeError", PyExc_TypeError},
      {"DriverOverflowError", PyExc_OverflowError},
  };
  for (const auto& [name, builtin] : alsoBuiltin) {
    qv::ClassDef(name, {qv::global("DriverException"), py::handle(builtin)},
                 "Varnix driver exception that is also the interpreter's error of the same case")
        .order({"__init__"})
        .def(
            "__init__", [](py::object self, py::object message) { initAs("DriverException", self, message); },
            py::arg("message"))
        .create();
  }
}

}  // namespace tessaly
