// setup.cpp — the vendor module's imports, the names it takes from the framework and the simulator,
// getModuleVersions, the device-driver list and the global statistics.
#include "vendors/init.hpp"

namespace vend {

namespace {

// Bound in this order; every one is required.
constexpr const char* kModules[] = {
    "textwrap", "struct",    "re",     "inspect",   "types",    "socket",
    "asyncio",  "functools", "json",   "time",      "datetime", "os",
    "io",       "platform",  "base64", "packaging", "pprint",   "case_insensitive_dict",
    "yaml",     "urllib3",   "serial"};

// Taken from the framework module, in this order.
constexpr const char* kFrameworkNames[] = {"Tessaly",
                                           "DrvEnum",
                                           "DrvStrEnum",
                                           "MultiDataFunc",
                                           "IoddBaseDriver",
                                           "UdpBaseDriver",
                                           "TcpListenerBaseDriver",
                                           "EthBaseDriver",
                                           "HttpBaseDriver",
                                           "SerialBaseDriver",
                                           "CommDriver",
                                           "IpCommDriver",
                                           "UsbCommDriver",
                                           "CommonMasterDriver",
                                           "IoddMasterDriver",
                                           "IpMasterDriver",
                                           "TcpMasterDriver",
                                           "UsbSerialMasterDriver",
                                           "CommonDrv",
                                           "UsbSerial",
                                           "Corvane",
                                           "IoddMasterBridge",
                                           "hybrid_method",
                                           "BleBaseDriver",
                                           "BleMasterDriver"};

// The device-driver classes, in the list's order.
constexpr const char* kDriverList[] = {"Sim",   "RirUsbSerial", "IfmUsbSerial", "Iq2UsbSerial", "RirIp",   "IfmIp",
                                       "TurckIp", "RestIp",     "Iq2Ip",        "ViVodIp",      "ViVodBle"};

py::object importModule(const char* name) {
  // `packaging` is bound by importing its submodule, as `import packaging.version` does.
  if (std::string(name) == "packaging") {
    qv::import("packaging.version");
    return qv::import("packaging");
  }
  return qv::import(name);
}

// `from .<module> import <name>`: a missing name is an ImportError, as Python's own import says.
py::object takeName(const py::object& module, const char* name) {
  if (!py::hasattr(module, name)) {
    qv::raiseBuiltin("ImportError",
                     qv::pformat("cannot import name '%s' from '%s'", name, module.attr(QV_ID("__name__"))));
  }
  return module.attr(name);
}

py::object getModuleVersions() {
  return qv::global("Tessaly").attr(QV_ID("getModuleVersions"))(
      py::make_tuple(qv::global("yaml"), qv::global("case_insensitive_dict")));
}

}  // namespace

void initImports(py::module_& m) {
  m.attr(QV_ID("urlencode")) = qv::importFrom("urllib.parse", "urlencode");
  m.attr(QV_ID("OrderedDict")) = qv::importFrom("collections", "OrderedDict");
  m.attr(QV_ID("IntEnum")) = qv::importFrom("enum", "IntEnum");
  for (const char* name : kModules) m.attr(name) = importModule(name);
  try {
    m.attr(QV_ID("bleak")) = qv::import("bleak");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    m.attr(QV_ID("bleak")) = py::none();
  }
  py::object framework = qv::sibling("_CorvaneBase");
  for (const char* name : kFrameworkNames) m.attr(name) = takeName(framework, name);
  m.attr(QV_ID("Sim")) = takeName(qv::sibling("_Mirelo"), "Sim");
  qv::def(m, "getModuleVersions", &getModuleVersions,
          "Returns the versions of the packages yaml and case_insensitive_dict that this module uses, one "
          "line \"name = version\" each.");
}

void initDriverList(py::module_& m) {
  py::list drivers;
  for (const char* name : kDriverList) drivers.append(m.attr(name));
  m.attr(QV_ID("driverlist")) = drivers;
  m.attr(QV_ID("IoddBaseDriver")).attr(QV_ID("globalStat")) =
      m.attr(QV_ID("Tessaly")).attr(QV_ID("Statistics"))(drivers);
}

}  // namespace vend
