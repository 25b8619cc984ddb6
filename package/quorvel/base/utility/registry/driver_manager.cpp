// driver_manager.cpp — CommonDriverManager: the process-wide registry of base drivers, master
// drivers, connected masters, open ports and the caller's master and device objects.
//
// Drivers call back into the registry from the operations it calls on them (close, disconnect), so
// every walk goes over a copy. The registry takes no lock: a lock held across a driver's disconnect
// could deadlock against that driver's own threads.
// Tests: tests/tessaly/test_driver_registry.py.
#include "utility/registry/registry.hpp"
#include "utility/setup/pyutil.hpp"

#include <optional>

namespace tessaly {

namespace driver_manager {

using qv::pformat;

[[noreturn]] void refuse(py::str message) {
  qv::raiseT("DriverException", message);
}

// One of the registry's tables by name, e.g. table(self, "_ports"): self._ports.
py::object table(py::handle self, const char* name) {
  return self.attr(qv::interned(name));
}

// Debug lines only while the caller has set CommonDriverManager.iodd; nothing that only serves a
// line is evaluated otherwise.
bool logging() {
  return qv::truthy(qv::T("CommonDriverManager").attr(QV_ID("iodd")));
}

py::object driverName(py::handle drv) {
  return drv.attr(QV_ID("driverName"))();
}

py::object familyOf(py::handle drv) {
  return drv.attr(QV_ID("getBaseDriverType"))();
}

// seq[i]
py::object at(py::handle seq, int i) {
  return seq[py::int_(i)];
}

// del dict[key]: the interpreter's KeyError when it is gone.
void drop(py::handle dict, py::handle key) {
  dict.attr(QV_ID("__delitem__"))(key);
}

// The first occurrence of address in the family's list: the interpreter's ValueError when it is gone.
void removeAddress(py::handle lists, py::handle family, py::handle address) {
  lists[family].attr(QV_ID("remove"))(address);
}

void forget(py::handle dict, py::handle key) {
  dict.attr(QV_ID("pop"))(key, py::none());
}

using Failure = std::optional<py::error_already_set>;

// One step of a removal. A forced removal takes every step even when one fails (a master out of reach
// refuses its devices' clean-up), so nothing stays connected or registered; the first failure is
// raised once it is done. Without force the failure ends the removal at once.
template <typename F>
void tearing(py::handle force, Failure& failed, F&& step) {
  if (!qv::truthy(force)) {
    step();
    return;
  }
  try {
    step();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    if (!failed) failed = std::move(e);
  }
}

// ---------------------------------------------------------------------------------------------
// Base drivers and the caller's master objects

void initManager(py::object self) {
  for (const char* name : {"_drivers", "_addresses", "_masters", "_openAddresses", "_openMasters", "_ports",
                           "_ioddmasters", "_openDevs"})
    self.attr(qv::interned(name)) = py::dict();
}

py::object getBaseDriver(py::object self, py::object drvType) {
  py::object drv = table(self, "_drivers").attr(QV_ID("get"))(drvType);
  if (drv.is_none()) refuse(pformat("No driver registered for %s.", driverName(drvType)));
  return drv;
}

void addBaseDriver(py::object self, py::object drv) {
  py::object drvType = py::type::of(drv);
  if (qv::contains(table(self, "_drivers"), drvType))
    refuse(pformat("Driver already registered: %s.", driverName(drv)));
  table(self, "_drivers")[drvType] = drv;
  table(self, "_addresses")[drvType] = py::list();
  table(self, "_openAddresses")[drvType] = py::list();
  table(self, "_ioddmasters")[drvType] = py::dict();
  if (logging()) qv::log("debug", "Opened base driver \"%s\".", driverName(drv));
}

void removeBaseDriver(py::object self, py::object drvType, py::object force) {
  py::object drv = self.attr(QV_ID("getBaseDriver"))(drvType);
  py::object addresses = table(self, "_addresses")[drvType];
  if (qv::truthy(table(self, "_openAddresses")[drvType]) && !qv::truthy(force))
    refuse(pformat("Cannot remove active driver %s.", driverName(drv)));
  Failure failed;
  for (py::handle address : qv::copyList(addresses)) {
    Failure own;
    tearing(force, own, [&] { self.attr(QV_ID("removeMasterDriver"))(address, force); });
    // a master still registered was refused, not torn down: the family stays
    if (own && qv::contains(table(self, "_masters"), address)) throw std::move(*own);
    if (own && !failed) failed = std::move(own);
  }
  for (const char* name : {"_addresses", "_openAddresses", "_ioddmasters", "_drivers"})
    tearing(force, failed, [&] { drop(table(self, name), drvType); });
  // Unregistered already, so the driver's close() does not call back.
  if (qv::truthy(drv.attr(QV_ID("_active")))) tearing(force, failed, [&] { drv.attr(QV_ID("close"))(); });
  if (logging()) qv::log("debug", "Closed base driver \"%s\".", driverName(drv));
  if (failed) throw std::move(*failed);
}

py::object getIoddMaster(py::object self, py::object baseType, py::object address) {
  py::object masters = table(self, "_ioddmasters").attr(QV_ID("get"))(baseType);
  if (!qv::truthy(masters)) return py::none();
  return masters.attr(QV_ID("get"))(address);
}

py::list getIoddMasters(py::object self) {
  py::list all;
  for (py::handle masters : table(self, "_ioddmasters").attr(QV_ID("values"))())
    for (py::handle m : masters.attr(QV_ID("values"))()) all.append(m);
  return all;
}

void addIoddMaster(py::object self, py::object master) {
  py::object baseType = familyOf(master.attr(QV_ID("_master")));
  py::object address = master.attr(QV_ID("address"));
  if (!self.attr(QV_ID("getIoddMaster"))(baseType, address).is_none())
    refuse(pformat("Master already registered for %s.", address));
  table(self, "_ioddmasters")[baseType][address] = master;
}

void removeIoddMaster(py::object self, py::object master) {
  py::object baseType = familyOf(master.attr(QV_ID("_master")));
  py::object address = master.attr(QV_ID("address"));
  if (self.attr(QV_ID("getIoddMaster"))(baseType, address).is_none())
    refuse(pformat("No master registered for %s.", address));
  table(self, "_ioddmasters")[baseType].attr(QV_ID("__delitem__"))(address);
}

// ---------------------------------------------------------------------------------------------
// Master drivers and connected masters

py::object storedOrNewList(py::object self, const char* name, py::object drvType) {
  return table(self, name).attr(QV_ID("get"))(drvType, py::list());
}

py::object getMasterDriver(py::object self, py::object address) {
  py::object drv = table(self, "_masters").attr(QV_ID("get"))(address);
  if (drv.is_none()) refuse(pformat("No master registered for %s.", address));
  return drv;
}

void addMasterDriver(py::object self, py::object address, py::object drv) {
  if (qv::contains(table(self, "_masters"), address))
    refuse(pformat("Master already registered for %s.", address));
  table(self, "_addresses")[familyOf(drv)].attr(QV_ID("append"))(address);
  table(self, "_masters")[address] = drv;
}

void removeMasterDriver(py::object self, py::object address, py::object force) {
  py::object drv = self.attr(QV_ID("getMasterDriver"))(address);
  // A master that reports a link goes through the connected removal, which refuses one never
  // registered as connected rather than drop it with its link open. One registered as connected goes
  // through it too, so that a master that lost its link leaves no connected entries behind.
  Failure failed;
  // One never registered as connected is refused as it stands; one that is, is torn down.
  if (qv::contains(table(self, "_openMasters"), address))
    tearing(force, failed, [&] { self.attr(QV_ID("removeActiveMasterDriver"))(address, force); });
  else if (qv::truthy(drv.attr(QV_ID("connected"))()))
    self.attr(QV_ID("removeActiveMasterDriver"))(address, force);
  tearing(force, failed, [&] { drop(table(self, "_masters"), address); });
  tearing(force, failed, [&] { removeAddress(table(self, "_addresses"), familyOf(drv), address); });
  if (logging()) qv::log("debug", "%s master \"%s\" removed", driverName(drv), address);
  if (failed) throw std::move(*failed);
}

py::object getActiveMasterDriver(py::object self, py::object address) {
  py::object drv = table(self, "_openMasters").attr(QV_ID("get"))(address);
  if (drv.is_none()) refuse(pformat("No active master registered for %s.", address));
  return drv;
}

// The product text and serial suffix of the "connected" line, from the master's information.
void logConnected(py::object drv, py::object address) {
  py::object info = drv.attr(QV_ID("_masterInfo"));
  if (!qv::truthy(info)) info = drv.attr(QV_ID("getMasterInfo"))();
  py::object name = info.attr(QV_ID("get"))("Product Name");
  py::object product = qv::truthy(name) ? name : info.attr(QV_ID("get"))("Product Code");
  py::object number = info.attr(QV_ID("get"))("Serial Number");
  py::object serial = qv::truthy(number) ? py::object(pformat(", S/N: %s", number)) : py::str("");
  qv::log("debug", "%s master connected to \"%s\": %s%s", driverName(drv), address, product, serial);
}

void addActiveMasterDriver(py::object self, py::object address, py::object drv) {
  if (qv::contains(table(self, "_openMasters"), address))
    refuse(pformat("Active master already registered for %s.", address));
  table(self, "_openAddresses")[familyOf(drv)].attr(QV_ID("append"))(address);
  table(self, "_openMasters")[address] = drv;
  table(self, "_ports")[address] = py::dict();
  if (logging()) logConnected(drv, address);
}

void removeActiveMasterDriver(py::object self, py::object address, py::object force) {
  py::object drv = self.attr(QV_ID("getActiveMasterDriver"))(address);
  py::object ports = table(self, "_ports").attr(QV_ID("get"))(address);
  Failure failed;
  if (qv::truthy(ports)) {
    if (!qv::truthy(force)) refuse(pformat("Cannot remove active master %s.", address));
    for (py::handle port : qv::copyList(ports)) {
      Failure own;
      tearing(force, own, [&] { self.attr(QV_ID("removePort"))(address, port, force); });
      if (!own) continue;
      // A port whose driver failed to let go is dropped all the same: the master's own disconnect
      // would meet it again, and the whole table goes below.
      forget(ports, port);
      if (!failed) failed = std::move(own);
    }
  }
  if (qv::truthy(drv.attr(QV_ID("connected"))())) {
    if (!qv::truthy(force)) refuse(pformat("Cannot remove active master %s.", address));
    tearing(force, failed, [&] {
      drv.attr(QV_ID("disconnect"))(py::none(), force, py::arg("removeDriverOrigin") = true);
    });
  }
  // A port's disconnect may take its master down from the master's own side (a vi-Vod device whose
  // stream stop finds the link closed): its connected entries are gone then, not removed twice.
  if (table(self, "_openMasters").attr(QV_ID("get"))(address).is(drv)) {
    tearing(force, failed, [&] { drop(table(self, "_ports"), address); });
    tearing(force, failed, [&] { drop(table(self, "_openMasters"), address); });
    tearing(force, failed, [&] { removeAddress(table(self, "_openAddresses"), familyOf(drv), address); });
  }
  if (logging()) qv::log("debug", "%s master \"%s\" disconnected", driverName(drv), address);
  if (failed) throw std::move(*failed);
}

py::list getInactiveMasterAddresses(py::object self) {
  py::object open = table(self, "_openMasters");
  py::list inactive;
  for (py::handle address : table(self, "_masters"))
    if (!qv::contains(open, address)) inactive.append(address);
  return inactive;
}

// ---------------------------------------------------------------------------------------------
// Ports and the caller's device objects

py::object checkActivePorts(py::object self, py::object address, py::object port) {
  py::object ports = table(self, "_ports").attr(QV_ID("get"))(address);
  if (!qv::truthy(ports)) return ports;
  return py::bool_(qv::contains(ports, port));
}

py::tuple getPort(py::object self, py::object address, py::object port) {
  py::object ports = table(self, "_ports").attr(QV_ID("get"))(address);
  if (!qv::truthy(ports)) refuse(pformat("Cannot access port for inactive %s.", address));
  if (!qv::contains(ports, port)) refuse(pformat("Port %s not available for %s.", port, address));
  return py::make_tuple(ports, ports[port]);
}

void addPort(py::object self, py::object address, py::object port, py::object drv) {
  if (qv::truthy(self.attr(QV_ID("checkActivePorts"))(address, port)))
    refuse(pformat("Master %s has already active port %s.", address, port));
  table(self, "_ports")[address][port] = drv;
}

py::list getPortDrivers(py::object self, py::object address) {
  if (qv::truthy(address))
    return qv::copyList(table(self, "_ports").attr(QV_ID("get"))(address, py::dict()).attr(QV_ID("values"))());
  py::list all;
  for (py::handle ports : table(self, "_ports").attr(QV_ID("values"))())
    for (py::handle drv : ports.attr(QV_ID("values"))()) all.append(drv);
  return all;
}

// force None: the port's own driver is leaving (its disconnect), so it is not asked. The caller's
// device entries are the caller's: it removes them on its own disconnect, also after a forced removal.
void removePort(py::object self, py::object address, py::object port, py::object force) {
  py::tuple found = self.attr(QV_ID("_getPort"))(address, port);
  py::object ports = found[0];
  py::object drv = found[1];
  if (!force.is_none() && qv::truthy(drv.attr(QV_ID("connected"))())) {
    if (!qv::truthy(force)) refuse(pformat("Cannot remove active master %s.", address));
    // Removes its own entry on the way; when it fails the entry stays, unless it went first.
    drv.attr(QV_ID("disconnect"))();
  }
  forget(ports, port);
}

py::list getConnectedDevPorts(py::object self, py::object address) {
  py::object keys = table(self, "_openDevs");
  if (!qv::truthy(address)) return qv::copyList(keys);
  py::list ports;
  for (py::handle key : keys)
    if (at(key, 0).equal(address)) ports.append(at(key, 1));
  return ports;
}

// ---------------------------------------------------------------------------------------------
// Renaming a master address

void renameKey(py::object adict, py::object old, py::object newKey) {
  if (!qv::contains(adict, old)) return;
  adict[newKey] = adict[old];
  adict.attr(QV_ID("__delitem__"))(old);
}

// Whether another master is registered, or connected, under this address. The caller's own objects
// left under it do not count: the moved entries take their place.
bool addressInUse(py::object self, py::object address) {
  for (const char* name : {"_masters", "_openMasters", "_ports"})
    if (qv::contains(table(self, name), address)) return true;
  return false;
}

void moveInLists(py::handle lists, py::handle oldAddr, py::handle newAddr) {
  for (py::handle lst : qv::copyList(lists.attr(QV_ID("values"))())) {
    if (!qv::contains(lst, oldAddr)) continue;
    lst.attr(QV_ID("remove"))(oldAddr);
    if (!qv::contains(lst, newAddr)) lst.attr(QV_ID("append"))(newAddr);
  }
}

void renameAddress(py::object self, py::object oldAddr, py::object newAddr) {
  if (oldAddr.equal(newAddr)) return;
  py::object portLst = table(self, "_ports")[oldAddr];  // KeyError: not a connected master
  // Moving onto another master's address would take over its entries: its ports and registration
  // lost, and its own removal later taking this master's.
  if (addressInUse(self, newAddr)) refuse(pformat("Master already registered for %s.", newAddr));
  for (py::handle drv : qv::copyList(portLst.attr(QV_ID("values"))())) {
    py::object dev = drv.attr(QV_ID("_connectediodd"));
    if (!qv::truthy(dev)) continue;
    dev.attr(QV_ID("_port")) = py::make_tuple(newAddr, at(dev.attr(QV_ID("_port")), 1));
    dev.attr(QV_ID("_device")).attr(QV_ID("_address")) = newAddr;
  }
  py::object move = self.attr(QV_ID("_renameKey"));
  for (const char* name : {"_masters", "_openMasters", "_ports"}) move(table(self, name), oldAddr, newAddr);
  for (py::handle masters : qv::copyList(table(self, "_ioddmasters").attr(QV_ID("values"))()))
    move(masters, oldAddr, newAddr);
  py::object devs = table(self, "_openDevs");
  for (py::handle key : qv::copyList(devs))
    if (at(key, 0).equal(oldAddr)) move(devs, key, py::make_tuple(newAddr, at(key, 1)));
  moveInLists(table(self, "_addresses"), oldAddr, newAddr);
  moveInLists(table(self, "_openAddresses"), oldAddr, newAddr);
}

}  // namespace driver_manager

// Exercised by tests/tessaly/test_driver_registry.py.
void bindCommonDriverManager(qv::ClassDef& c) {
  using namespace driver_manager;
  c.def("__init__", initManager)
      .def(
          "checkBaseDriverActive",
          [](py::object self, py::object drvType) { return qv::contains(table(self, "_drivers"), drvType); },
          py::arg("drvType"),
          "Returns True when a base driver of the class drvType is registered, else False.")
      .def("getBaseDrivers", [](py::object self) { return table(self, "_drivers").attr(QV_ID("values"))(); },
           "Returns a view of the registered base drivers.")
      .def("getBaseDriver", getBaseDriver, py::arg("drvType"),
           "Returns the registered base driver of the class drvType.\n"
           "Raises DriverException when there is none.")
      .def("addBaseDriver", addBaseDriver, py::arg("drv"),
           "Registers the base driver drv under its class, with empty address lists.\n"
           "Raises DriverException when one of that class is registered already.")
      .def("removeBaseDriver", removeBaseDriver, py::arg("drvType"), py::arg("force") = false,
           "Unregisters the base driver of the class drvType and its masters, then closes it if still "
           "active.\n"
           "Raises DriverException when it is not registered, or has connected masters and force is "
           "false.")
      .def("getIoddMaster", getIoddMaster, py::arg("baseType"), py::arg("address"),
           "Returns the caller's master object registered for the family baseType and address, or None.")
      .def("getIoddMasters", getIoddMasters, "Returns a list of all registered caller master objects.")
      .def("addIoddMaster", addIoddMaster, py::arg("master"),
           "Registers the caller's master object under its driver's family and its address.\n"
           "Raises DriverException when one is registered there already.")
      .def("removeIoddMaster", removeIoddMaster, py::arg("master"),
           "Unregisters the caller's master object.\n"
           "Raises DriverException when none is registered for its family and address.")
      .def(
          "getDriverAddresses",
          [](py::object self, py::object drvType) { return storedOrNewList(self, "_addresses", drvType); },
          py::arg("drvType"),
          "Returns the list of master addresses registered for the base driver class drvType (empty when "
          "none).")
      .def("getMasterAddresses", [](py::object self) { return qv::copyList(table(self, "_masters")); },
           "Returns a list of the addresses of all registered master drivers.")
      .def("getMasterDrivers",
           [](py::object self) { return qv::copyList(table(self, "_masters").attr(QV_ID("values"))()); },
           "Returns a list of all registered master drivers.")
      .def("getMasterDriver", getMasterDriver, py::arg("address"),
           "Returns the master driver registered for address.\n"
           "Raises DriverException when there is none.")
      .def(
          "checkMasterDriver",
          [](py::object self, py::object address) { return qv::contains(table(self, "_masters"), address); },
          py::arg("address"), "Returns True when a master driver is registered for address, else False.")
      .def("addMasterDriver", addMasterDriver, py::arg("address"), py::arg("drv"),
           "Registers the master driver drv for address under its family.\n"
           "Raises DriverException when one is registered for address already.")
      .def("removeMasterDriver", removeMasterDriver, py::arg("address"), py::arg("force") = false,
           "Unregisters the master driver of address, first as connected master when it is connected.\n"
           "Raises DriverException when none is registered, or it is connected and force is false.")
      .def(
          "getActiveDriverAddresses",
          [](py::object self, py::object drvType) {
            return storedOrNewList(self, "_openAddresses", drvType);
          },
          py::arg("drvType"),
          "Returns the list of connected master addresses of the base driver class drvType (empty when "
          "none).")
      .def("getActiveMasterAddresses", [](py::object self) { return qv::copyList(table(self, "_openMasters")); },
           "Returns a list of the addresses of all connected masters.")
      .def("getInactiveMasterAddresses", getInactiveMasterAddresses,
           "Returns a list of the addresses of registered master drivers that are not connected.")
      .def("getActiveMasterDrivers",
           [](py::object self) { return qv::copyList(table(self, "_openMasters").attr(QV_ID("values"))()); },
           "Returns a list of the master drivers of all connected masters.")
      .def("getActiveMasterDriver", getActiveMasterDriver, py::arg("address"),
           "Returns the connected master driver of address.\n"
           "Raises DriverException when none is registered as connected.")
      .def(
          "checkActiveMasterDriver",
          [](py::object self, py::object address) {
            return qv::contains(table(self, "_openMasters"), address);
          },
          py::arg("address"), "Returns True when a connected master is registered for address, else False.")
      .def("addActiveMasterDriver", addActiveMasterDriver, py::arg("address"), py::arg("drv"),
           "Registers the master driver drv as connected for address, with an empty port table.\n"
           "Raises DriverException when one is registered as connected there already.")
      .def("removeActiveMasterDriver", removeActiveMasterDriver, py::arg("address"), py::arg("force") = false,
           "Unregisters the connected master of address; with force, removes its ports and disconnects "
           "it.\n"
           "Raises DriverException when none is registered, or it has open ports or a link and force is "
           "false.")
      .def("addPort", addPort, py::arg("address"), py::arg("port"), py::arg("drv"),
           "Registers the device driver drv for port of the connected master address.\n"
           "Raises DriverException when that port is registered already.")
      .def(
          "getPorts",
          [](py::object self, py::object address) {
            return table(self, "_ports").attr(QV_ID("get"))(address, py::dict());
          },
          py::arg("address"),
          "Returns the dict of port number to device driver of the master address (empty when not "
          "connected).")
      .def("checkActivePorts", checkActivePorts, py::arg("address"), py::arg("port"),
           "Returns whether port is registered for the master address (bool), or the master's empty or "
           "missing\n"
           "port table (empty dict or None) when it has no open port.")
      .def(
          "getPortDriver",
          [](py::object self, py::object address, py::object port) {
            return py::object(py::tuple(self.attr(QV_ID("_getPort"))(address, port))[1]);
          },
          py::arg("address"), py::arg("port"),
          "Returns the device driver registered for port of the master address.\n"
          "Raises DriverException when the master has no open ports or not that port.")
      .def("getPortDrivers", getPortDrivers, py::arg("address") = py::none(),
           "Returns a list of the device drivers of the open ports of address, or of all masters when "
           "address is\n"
           "None.")
      .def("removePort", removePort, py::arg("address"), py::arg("port"), py::arg("force") = false,
           "Remove an open port.\n\nforce (bool or None)")
      .def("_getPort", getPort, py::arg("address"), py::arg("port"))
      .def(
          "addConnectedDev",
          [](py::object self, py::object aName, py::object aDev) { table(self, "_openDevs")[aName] = aDev; },
          py::arg("aName"), py::arg("aDev"), "Add a connected device.\n\naName: tuple of address, port")
      .def(
          "getConnectedDev",
          [](py::object self, py::object aName) {
            return table(self, "_openDevs").attr(QV_ID("get"))(aName);
          },
          py::arg("aName"),
          "Returns the caller's device object registered under aName (address, port), or None.")
      .def("getConnectedDevs",
           [](py::object self) { return qv::copyList(table(self, "_openDevs").attr(QV_ID("values"))()); },
           "Returns a list of all registered caller device objects.")
      .def("getConnectedDevPorts", getConnectedDevPorts, py::arg("address") = py::none(),
           "Returns the list of (address, port) keys of the registered device objects, or with an "
           "address the\n"
           "list of their ports on that master.")
      .def(
          "removeConnectedDev",
          [](py::object self, py::object aName) { return table(self, "_openDevs").attr(QV_ID("pop"))(aName); },
          py::arg("aName"),
          "Unregisters the device object under aName and returns it.\n"
          "Raises KeyError when none is registered there.")
      .def("renameAddress", renameAddress, py::arg("oldAddr"), py::arg("newAddr"), "Rename master address")
      .def_static("_renameKey", renameKey, py::arg("adict"), py::arg("old"), py::arg("new"));
}

}  // namespace tessaly
