// globals.cpp — module globals of _CorvaneBase: imports, platform flag, IS_DARWIN, hybrid_method.
// Tests: tests/framework/test_module_load.py, tests/framework/test_hybrid_method.py.
#include "framework/init.hpp"
#include "framework/setup/hybrid_method.hpp"

namespace fw::globals {

// One module global taken from an import: `import module as global` (attr null) or
// `from module import attr`.
struct Import {
  const char* global;
  const char* module;
  const char* attr;
};

// The standard modules every framework subsystem relies on, in the order they are bound.
constexpr Import kStandard[] = {
    {"IntEnum", "enum", "IntEnum"},      {"Enum", "enum", "Enum"},
    {"deque", "collections", "deque"},   {"ElementTree", "xml.etree.ElementTree", nullptr},
    {"math", "math", nullptr},           {"ctypes", "ctypes", nullptr},
    {"inspect", "inspect", nullptr},     {"types", "types", nullptr},
    {"socket", "socket", nullptr},       {"os", "os", nullptr},
    {"json", "json", nullptr},           {"time", "time", nullptr},
    {"datetime", "datetime", nullptr},   {"threading", "threading", nullptr},
    {"ipaddress", "ipaddress", nullptr}, {"shutil", "shutil", nullptr},
    {"tempfile", "tempfile", nullptr},   {"csv", "csv", nullptr},
    {"traceback", "traceback", nullptr}, {"warnings", "warnings", nullptr},
    {"struct", "struct", nullptr},       {"queue", "queue", nullptr},
    {"asyncio", "asyncio", nullptr},     {"functools", "functools", nullptr},
};

// Packages the framework cannot work without (icmplib follows: its ping submodule is imported).
constexpr Import kMandatory[] = {
    {"isodate", "isodate", nullptr}, {"psutil", "psutil", nullptr}, {"bitstring", "bitstring", nullptr},
    {"urllib3", "urllib3", nullptr}, {"getmac", "getmac", nullptr},
};

// `import a.b.c`: runs the import of the whole dotted path and gives the top-level package.
py::object importTop(const char* dotted) {
  return qv::builtin("__import__")(dotted);
}

// `import a.b.c as x`: the module at the end of the dotted path.
py::object importModule(const char* dotted) {
  return qv::import("importlib").attr(QV_ID("import_module"))(dotted);
}

// `from module import name`, with the interpreter's error for a name the module lacks.
void bind(py::module_& m, const Import& row) {
  m.attr(row.global) = row.attr ? qv::importFrom(row.module, row.attr) : importModule(row.module);
}

bool isImportError(const py::error_already_set& e) {
  return qv::matches(e, PyExc_ImportError);
}

// The Bluetooth LE package is optional: a missing one leaves BleakScanner None and the names after
// the one that failed unbound.
void importBleak(py::module_& m) {
  try {
    m.attr(QV_ID("BleakScanner")) = qv::importFrom("bleak", "BleakScanner");
    m.attr(QV_ID("BleakClient")) = qv::importFrom("bleak", "BleakClient");
    m.attr(QV_ID("BleakError")) = qv::importFrom("bleak.exc", "BleakError");
  } catch (py::error_already_set& e) {
    if (!isImportError(e)) throw;
    m.attr(QV_ID("BleakScanner")) = py::none();
  }
  // Older versions of the package lack this class.
  try {
    m.attr(QV_ID("BleakBluetoothNotAvailableError")) =
        qv::importFrom("bleak.exc", "BleakBluetoothNotAvailableError");
  } catch (py::error_already_set& e) {
    if (!isImportError(e)) throw;
    m.attr(QV_ID("BleakBluetoothNotAvailableError")) = py::none();
  }
}

// Plotting is optional: silent when the package is absent, a warning when it is present but broken.
void importMatplotlib(py::module_& m) {
  try {
    m.attr(QV_ID("matplotlib")) = importTop("matplotlib");
    m.attr(QV_ID("plt")) = importModule("matplotlib.pyplot");
    m.attr(QV_ID("FuncAnimation")) = qv::importFrom("matplotlib.animation", "FuncAnimation");
    m.attr(QV_ID("Figure")) = qv::importFrom("matplotlib.figure", "Figure");
    m.attr(QV_ID("FuncFormatter")) = qv::importFrom("matplotlib.ticker", "FuncFormatter");
  } catch (py::error_already_set& e) {
    if (!isImportError(e)) throw;
    m.attr(QV_ID("matplotlib")) = py::none();
    m.attr(QV_ID("plt")) = py::none();
    if (!qv::matches(e, PyExc_ModuleNotFoundError)) {
      py::str text = py::str(e.value());
      m.attr(QV_ID("warnings")).attr(QV_ID("warn"))(py::str("Failed to import matplotlib: ") + text);
    }
  }
}

// The serial port lister is optional: without it `serial` stays unbound.
void importSerial(py::module_& m) {
  try {
    m.attr(QV_ID("serial")) = importTop("serial.tools.list_ports");
  } catch (py::error_already_set& e) {
    if (!isImportError(e)) throw;
  }
}

bool systemIs(const py::module_& m, const char* name) {
  return m.attr(QV_ID("platform")).attr(QV_ID("system"))().equal(py::str(name));
}

}  // namespace fw::globals

namespace fw {

void initModuleGlobals(py::module_& m) {
  using namespace globals;
  m.attr(QV_ID("sys")) = importTop("sys");
  m.attr(QV_ID("platform")) = importTop("platform");
  // The Bluetooth LE stack on Windows needs the multi-threaded COM apartment, set before it loads.
  if (systemIs(m, "Windows")) m.attr(QV_ID("sys")).attr(QV_ID("coinit_flags")) = 0;
  for (const Import& row : kStandard) bind(m, row);
  importBleak(m);
  for (const Import& row : kMandatory) bind(m, row);
  m.attr(QV_ID("icmplib")) = importTop("icmplib.ping");
  importMatplotlib(m);
  importSerial(m);
  m.attr(QV_ID("Tessaly")) = qv::sibling("Tessaly");
  m.attr(QV_ID("IS_DARWIN")) = py::bool_(systemIs(m, "Darwin"));
  defineHybridMethod(m);
}

}  // namespace fw
