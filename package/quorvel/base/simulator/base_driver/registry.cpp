// registry.cpp — the simulation base driver's registry of simulated masters with discovery, and its
// registry of unplugged simulated devices.
// Tests: tests/simulator/test_sim_base_driver.py.
#include "simulator/base_driver/base.hpp"
#include "simulator/master_core/core.hpp"

namespace sim::base::registry {

namespace {

py::dict masters(py::handle self) {
  return self.attr(QV_ID("_simMasterDrivers"));
}

py::list unplugged(py::handle self) {
  return self.attr(QV_ID("_simUnassignedDeviceDrivers"));
}

py::list unpluggedIodds(py::handle self) {
  return self.attr(QV_ID("_simUnassignedDevices"));
}

[[noreturn]] void notFound(py::handle address) {
  qv::raiseT("VarnixException", qv::pformat("Simulation master \"%s\" not found.", address));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Simulated masters

py::object _checkAddress(py::object self, py::object address) {
  if (masters(self).contains(address))
    qv::raiseT("VarnixException", py::str("Simulation master is already existing: ") + py::str(address));
  return py::none();
}

py::object isSimMasterDriver(py::object self, py::object address) {
  return py::bool_(masters(self).contains(address));
}

py::object getSimMasterAddresses(py::object self) {
  return py::list(masters(self));
}

py::object getSimMasterDrivers(py::object self, py::object address) {
  py::dict registry = masters(self);
  if (address.is_none()) return py::list(registry.attr(QV_ID("values"))());
  py::object addresses = py::isinstance<py::str>(address) ? py::object(py::make_tuple(address)) : address;
  py::list found;
  for (py::handle a : addresses) {
    if (!registry.contains(a)) notFound(a);
    found.append(registry[a]);
  }
  if (py::len(found) == 1) return found[0];
  return std::move(found);
}

py::object createSimMasterDriver(py::object self, py::object address, py::object numPorts,
                                 py::object masterEventMode, py::object options) {
  self.attr(QV_ID("_checkAddress"))(address);
  py::object master = qv::global("SimMasterDriver")(self, address, options, false, numPorts, masterEventMode);
  self.attr(QV_ID("addSimMasterDriver"))(master);
  return master;
}

py::object addSimMasterDriver(py::object self, py::object master) {
  py::object address = master.attr(QV_ID("address"));
  self.attr(QV_ID("_checkAddress"))(address);
  masters(self)[address] = master;
  return py::none();
}

py::object getMaster(py::object self, py::object target, py::object options, py::object connect) {
  py::object address = qv::global("IoddBaseDriver").attr(QV_ID("_targetToAddress"))(target);
  // Only a text names one master: looked up by None the registry would answer with the list of all
  // masters, by a list with several.
  if (!py::isinstance<py::str>(address))
    qv::raiseT("CouldNotOpenMasterException",
               qv::pformat("Simulation master target has to be an address or a master bridge: %r", target));
  py::object master;
  try {
    master = self.attr(QV_ID("getSimMasterDrivers"))(address);
  } catch (py::error_already_set& e) {
    if (!e.matches(qv::T("VarnixException"))) throw;
    qv::raiseT("CouldNotOpenMasterException", py::str(e.value()));
  }
  if (qv::truthy(connect)) master.attr(QV_ID("connect"))(options);
  return master;
}

py::object discover(py::object self, py::object address, py::object, py::object) {
  double start = qv::now();
  py::list chosen;
  bool one = qv::truthy(address);
  if (!one)
    chosen = py::list(masters(self).attr(QV_ID("values"))());
  else if (qv::truthy(self.attr(QV_ID("isSimMasterDriver"))(address)))
    chosen.append(masters(self)[address]);
  py::list records;
  for (py::handle master : chosen) records.append(master.attr(QV_ID("getIoddMasterBridge"))());
  double elapsed = qv::now() - start;
  // the discovery statistics of this driver family, under the driver's lock
  qv::withThreadLock(self, [&] {
    py::object stat = self.attr(QV_ID("_getStat"))(self.attr(QV_ID("driverName"))());
    stat.attr(one ? "discoveryAddrDuration" : "discoveryAllDuration").attr(QV_ID("add"))(elapsed);
  });
  if (one && py::len(records) == 1) return records[0];
  return std::move(records);
}

py::object discoveryBlink(py::object, py::object) {
  qv::raiseT("DriverException", py::str("Simulator does not support discovery blinking"));
}

py::object removeSimMasterDriver(py::object self, py::object address, py::object force) {
  py::dict registry = masters(self);
  if (!registry.contains(address))
    qv::raiseT("VarnixException", py::str("Simulation master not found: ") + py::str(address));
  py::object master = registry[address];
  py::object devices = master.attr(QV_ID("getSimDevices"))();
  if (qv::truthy(devices) && !qv::truthy(force))
    qv::raiseT("VarnixException", py::str("Simulation master has attached devices: ") + py::str(address) +
                                      py::str(". Use force to remove also the devices."));
  // no stream timer outlives its master
  py::object core = master.attr(QV_ID("core"));
  if (qv::truthy(core.attr(QV_ID("_pdStreamTimer")))) core.attr(QV_ID("streamProcessDataStopCmd"))();
  for (py::handle iodd : devices) master.attr(QV_ID("removeSimDevice"))(iodd.attr(QV_ID("_simdrv")), force);
  if (qv::truthy(master.attr(QV_ID("connected"))())) {
    master.attr(QV_ID("disconnect"))(py::none(), force);
    master.attr(QV_ID("core")).attr(QV_ID("_connected")) = false;
  }
  if (qv::truthy(master.attr(QV_ID("pluggedin"))())) master.attr(QV_ID("unplug"))();
  py::object masterAddress = master.attr(QV_ID("address"));
  registry.attr(QV_ID("__delitem__"))(masterAddress);
  py::object drivers = commonDrivers();
  py::object appMaster = drivers.attr(QV_ID("getIoddMaster"))(py::type::of(self), masterAddress);
  if (!appMaster.is_none()) drivers.attr(QV_ID("removeIoddMaster"))(appMaster);
  master.attr(QV_ID("core")).attr(QV_ID("_valid")) = false;
  // A start on another thread may have stored a timer after the stop above; from here on every
  // start refuses and ends its own.
  sim::core::io::endStoredStream(core);
  drivers.attr(QV_ID("removeMasterDriver"))(address, force);
  if (qv::truthy(caller())) qv::log("info", "Removed simulation master \"%s\".", address);
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Unplugged simulated devices

py::object addUnpluggedSimDevice(py::object self, py::object simdrv) {
  if (qv::contains(unplugged(self), simdrv))
    qv::raiseT("DriverException", py::str("Simulation device already registered"));
  // Read before either list changes: an object without one (None) is refused by its AttributeError
  // instead of staying listed, where every later close() would fail on it.
  py::object iodd = simdrv.attr(QV_ID("iodd"));
  unplugged(self).append(simdrv);
  unpluggedIodds(self).append(iodd);
  return py::none();
}

py::object getUnpluggedSimDevices(py::object self, py::object onlyConnected) {
  py::list all = unpluggedIodds(self);
  if (onlyConnected.is_none()) return qv::builtin("list")(all);
  bool wanted = qv::truthy(onlyConnected);
  py::list chosen;
  for (py::handle iodd : all)
    if (qv::truthy(iodd.attr(QV_ID("_simdrv")).attr(QV_ID("connected"))()) == wanted) chosen.append(iodd);
  return std::move(chosen);
}

// The connection check and the forced disconnect come first; a device that is not listed is then
// refused by the registry and stays valid.
py::object removeUnpluggedSimDevice(py::object self, py::object simdrv, py::object force) {
  simdrv.attr(QV_ID("core")).attr(QV_ID("_checkActiveConnection"))(force);
  if (qv::truthy(simdrv.attr(QV_ID("connected"))())) simdrv.attr(QV_ID("disconnect"))();
  self.attr(QV_ID("_deleteUnpluggedSimDevice"))(simdrv);
  simdrv.attr(QV_ID("core")).attr(QV_ID("_valid")) = false;
  return py::none();
}

// Both lists lose the entry at the driver's own position, so they stay parallel also when two
// devices share one caller object.
py::object _deleteUnpluggedSimDevice(py::object self, py::object sim) {
  py::list drivers = unplugged(self);
  if (!qv::contains(drivers, sim)) qv::raiseT("DriverException", py::str("Simulation device not found"));
  py::object index = drivers.attr(QV_ID("index"))(sim);
  unpluggedIodds(self).attr(QV_ID("__delitem__"))(index);
  drivers.attr(QV_ID("__delitem__"))(index);
  return py::none();
}

}  // namespace sim::base::registry

namespace sim::base {

// SimBaseDriver's simulated masters with discovery, and its unplugged simulated devices.
// Tests: tests/simulator/test_sim_base_driver.py.
void bindSimBaseDriverRegistry(qv::ClassDef& c) {
  namespace op = registry;
  py::object none = py::none();
  c
      .def("getMaster", op::getMaster, py::arg("target"), py::arg("options") = none,
           py::arg("connect") = false,
           "Get master at the specified target: returns the registered simulated master whose address\n"
           "is target (an address text or a master bridge), connected with options when connect is\n"
           "true. Raises CouldNotOpenMasterException when target names no registered simulated master.")
      .def("discover", op::discover, py::arg("address") = none, py::arg("options") = none,
           py::arg("match") = none,
           "Discover masters: returns the master bridge of the simulated master at address, or the list\n"
           "of the bridges of all simulated masters when address is empty (an empty list for an unknown\n"
           "address).")
      .def("discoveryBlink", op::discoveryBlink, py::arg("target"),
           "Always raises DriverException: the simulator does not support discovery blinking.")
      .def("isSimMasterDriver", op::isSimMasterDriver, py::arg("address"),
           "Returns True when a simulated master with this address is registered.")
      .def("addUnpluggedSimDevice", op::addUnpluggedSimDevice, py::arg("simdrv"),
           "Registers a simulated device driver that sits in no master port; returns None. Raises\n"
           "DriverException for a device driver that is registered already, AttributeError for an\n"
           "object without iodd.")
      .def("getUnpluggedSimDevices", op::getUnpluggedSimDevices, py::arg("onlyConnected") = none,
           "Returns a new list of the caller objects of the unplugged simulated devices; with\n"
           "onlyConnected True or False, only those whose connection state matches it.")
      .def("removeUnpluggedSimDevice", op::removeUnpluggedSimDevice, py::arg("simdrv"),
           py::arg("force") = false,
           "Removes an unplugged simulated device, disconnecting it first, and invalidates it; returns\n"
           "None. Raises DriverException when it is not registered, VarnixException when it is\n"
           "connected and force is false.")
      .def("getSimMasterAddresses", op::getSimMasterAddresses,
           "Returns the list of the addresses of the registered simulated masters.")
      .def("getSimMasterDrivers", op::getSimMasterDrivers, py::arg("address") = none,
           "Returns the list of all simulated masters for address None, else the master of each address\n"
           "given (one text or several): the master itself when one is found, a list otherwise. Raises\n"
           "VarnixException for an address that no simulated master has.")
      .def("createSimMasterDriver", op::createSimMasterDriver, py::arg("address"), py::arg("numPorts"),
           py::arg("masterEventMode") = none, py::arg("options") = none,
           "Creates a simulated master (SimMasterDriver) with numPorts ports at address, registers it\n"
           "and returns it. Raises ValueError when masterEventMode is not \"RIR\", \"IFM\" or \"STD\" (also\n"
           "when left None), VarnixException when the address is taken or is not a non-empty text.")
      .def("addSimMasterDriver", op::addSimMasterDriver, py::arg("master"),
           "Registers a simulated master under its address; returns None. Raises VarnixException when a\n"
           "simulated master with that address is registered already.")
      .def("removeSimMasterDriver", op::removeSimMasterDriver, py::arg("address"), py::arg("force") = false,
           "Removes the simulated master at address: stops its stream, removes its devices,\n"
           "disconnects, unplugs, unregisters and invalidates it; returns None. Raises VarnixException\n"
           "when the address is unknown, or the master has devices and force is false.")
      .def("_checkAddress", op::_checkAddress, py::arg("address"))
      .def("_deleteUnpluggedSimDevice", op::_deleteUnpluggedSimDevice, py::arg("sim"));
}

}  // namespace sim::base
