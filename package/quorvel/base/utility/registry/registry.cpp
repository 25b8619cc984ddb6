// registry.cpp — declares DriverOptions and the process-wide driver registry CommonDriverManager: name,
// bases, docstring, class data and member order; the members come from the binders of registry.hpp.
#include "utility/registry/registry.hpp"

namespace tessaly {

void initRegistry(py::module_& m) {
  (void)m;
  {
    qv::ClassDef c(
        "DriverOptions", {reinterpret_cast<PyObject*>(&PyDict_Type)},
        "Manage driver options as a dictionary of driver names holding dictionaries of options.\n\n"
        "Driver names are case-insensitive; underscores are allowed for minus signs.");
    c.order({"__init__", "copy", "reset", "getValidNames", "_checkOptions", "_setOptions", "_getName",
             "__getitem__", "__setitem__"});
    bindDriverOptions(c);
    c.create();
  }
  {
    qv::ClassDef c("CommonDriverManager", {}, "Manager for commonly used drivers.");
    // The caller's driver object (its logger serves the registry's debug lines); set by the caller.
    c.attr("iodd", py::object(py::none()));
    c.order({"iodd", "__init__", "checkBaseDriverActive", "getBaseDrivers", "getBaseDriver", "addBaseDriver",
             "removeBaseDriver", "getIoddMaster", "getIoddMasters", "addIoddMaster", "removeIoddMaster",
             "getDriverAddresses", "getMasterAddresses", "getMasterDrivers", "getMasterDriver",
             "checkMasterDriver", "addMasterDriver", "removeMasterDriver", "getActiveDriverAddresses",
             "getActiveMasterAddresses", "getInactiveMasterAddresses", "getActiveMasterDrivers",
             "getActiveMasterDriver", "checkActiveMasterDriver", "addActiveMasterDriver",
             "removeActiveMasterDriver", "addPort", "getPorts", "checkActivePorts", "getPortDriver",
             "getPortDrivers", "removePort", "_getPort", "addConnectedDev", "getConnectedDev",
             "getConnectedDevs", "getConnectedDevPorts", "removeConnectedDev", "renameAddress",
             "_renameKey"});
    bindCommonDriverManager(c);
    c.create();
  }
}

}  // namespace tessaly
