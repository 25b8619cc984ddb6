// devices.cpp — the simulated devices on a simulated master: created, registered at a port,
// listed and removed for good, and the lowest free port.
// Tests: tests/simulator/test_sim_master_driver_devices.py.
#include "simulator/master_core/core.hpp"
#include "simulator/master_driver/driver.hpp"

namespace sim::driver::devices {

namespace {

// The master and port at which a device driver is registered, if it is registered anywhere in the
// simulation of `self`.
std::optional<std::pair<py::object, py::object>> registeredAt(py::handle self, py::handle simdrv) {
  py::list masters = self.attr(QV_ID("baseDrv")).attr(QV_ID("getSimMasterDrivers"))();
  masters.insert(0, self);
  for (py::handle master : masters) {
    py::object core = py::getattr(master, QV_ID("core"), py::none());
    if (core.is_none()) continue;
    for (auto item : py::dict(core.attr(QV_ID("_simDeviceDrivers"))))
      if (item.second.is(simdrv))
        return std::make_pair(py::reinterpret_borrow<py::object>(master),
                              py::reinterpret_borrow<py::object>(item.first));
  }
  return std::nullopt;
}

// A device enters one port of one master only: one that is registered or plugged in anywhere is
// refused, so no second entry can outlive its unplugging.
void refuseRegisteredDevice(py::handle self, py::handle simdrv) {
  if (auto where = registeredAt(self, simdrv)) {
    qv::raiseT("DriverException", qv::pformat("Simulation device already registered: %s port %s",
                                              where->first.attr(QV_ID("address")), where->second));
  }
  if (qv::truthy(simdrv.attr(QV_ID("pluggedin"))())) {
    py::object master = simdrv.attr(QV_ID("master"));
    py::object address = master.is_none() ? py::none() : py::object(master.attr(QV_ID("address")));
    qv::raiseT("DriverException",
               qv::pformat("Simulation device already plugged in: %s port %s. Unplug first.", address,
                           simdrv.attr(QV_ID("port"))));
  }
}

// The base name of the device's IODD file, "<no IODD>" without one.
py::object ioddName(py::handle simdrv) {
  py::object file = simdrv.attr(QV_ID("iodd")).attr(QV_ID("ioddFile"));
  if (!qv::truthy(file)) return py::str("<no IODD>");
  return qv::global("os").attr(QV_ID("path")).attr(QV_ID("basename"))(file);
}

}  // namespace

py::object getSimDevicePorts(py::object self, py::object onlyConnected) {
  return coreOf(self).attr(QV_ID("getSimDevicePorts"))(onlyConnected);
}

py::object getSimDevices(py::object self, py::object ports, py::object onlyConnected, py::object onlyActive,
                         py::object unlist, py::object raiseException) {
  return coreOf(self).attr(QV_ID("getSimDevices"))(ports, onlyConnected, onlyActive, unlist, raiseException);
}

py::object createSimDevice(py::object self, py::object port, py::object iodd) {
  self.attr(QV_ID("checkValid"))();
  py::object core = coreOf(self);
  py::object address = self.attr(QV_ID("address"));
  if (py::dict(core.attr(QV_ID("_simDeviceDrivers"))).contains(port))
    qv::raiseT("DriverException",
               qv::pformat("Simulation master already connected: %s port %s", address, port));
  if (!(port < core.attr(QV_ID("numPorts"))))
    qv::raiseT("DriverException", qv::pformat("Simulation master has no port %s: %s", port, address));
  return qv::global("Sim")(self, port, iodd);
}

py::object addSimDevice(py::object self, py::object simdrv, py::object port) {
  self.attr(QV_ID("checkValid"))();
  if (port.is_none()) port = simdrv.attr(QV_ID("port"));
  py::object core = coreOf(self);
  py::dict drivers = core.attr(QV_ID("_simDeviceDrivers"));
  if (drivers.contains(port))
    qv::raiseT("DriverException", qv::pformat("Simulation device at port %s already connected", port));
  py::object numPorts = self.attr(QV_ID("numPorts"));
  if (port < py::int_(0) || !(port < numPorts)) {
    py::object first = self.attr(QV_ID("baseDrv")).attr(QV_ID("portNumbering"));
    qv::raiseT("DriverException", qv::pformat("Port out of range: %s (valid: %s..%s)", first + port, first,
                                              first + numPorts - py::int_(1)));
  }
  refuseRegisteredDevice(self, simdrv);
  drivers[port] = simdrv;
  core.attr(QV_ID("_simDevices"))[port] = simdrv.attr(QV_ID("iodd"));
  py::object deviceCore = simdrv.attr(QV_ID("core"));
  simdrv.attr(QV_ID("master")) = self;
  deviceCore.attr(QV_ID("master")) = self;
  simdrv.attr(QV_ID("port")) = port;
  deviceCore.attr(QV_ID("port")) = port;
  return py::none();
}

py::object removeSimDevice(py::object self, py::object simdrv, py::object force) {
  self.attr(QV_ID("checkValid"))();
  if (!qv::truthy(simdrv.attr(QV_ID("pluggedin"))()) || !py::object(simdrv.attr(QV_ID("master"))).is(self))
    qv::raiseT("VarnixException", py::str("Simulation device is not attached to this master"));
  py::object deviceCore = simdrv.attr(QV_ID("core"));
  deviceCore.attr(QV_ID("_checkActiveConnection"))(force);
  py::object address = self.attr(QV_ID("address"));
  if (qv::truthy(simdrv.attr(QV_ID("connected"))())) {
    py::object dev = commonDrivers().attr(QV_ID("getConnectedDev"))(py::make_tuple(address, simdrv.attr(QV_ID("port"))));
    if (!dev.is_none()) dev.attr(QV_ID("disconnect"))();
    if (qv::truthy(simdrv.attr(QV_ID("connected"))())) simdrv.attr(QV_ID("disconnect"))();
  }
  coreOf(self).attr(QV_ID("_unplugSimDevice"))(simdrv);
  deviceCore.attr(QV_ID("_valid")) = false;
  logIfCaller("info", "Removed simulation device \"%s\" at master \"%s\".", ioddName(simdrv), address);
  return py::none();
}

py::object getSimNewPort(py::object self) {
  return coreOf(self).attr(QV_ID("getSimNewPort"))();
}

}  // namespace sim::driver::devices

namespace sim::driver {

// SimMasterDriver's simulated devices.
// Tests: tests/simulator/test_sim_master_driver_devices.py.
void bindSimMasterDriverDevices(qv::ClassDef& c) {
  namespace op = devices;
  py::object none = py::none();
  c
      .def("getSimDevicePorts", op::getSimDevicePorts, py::arg("onlyConnected") = none,
           "Returns the list of the ports that hold a simulated device; with onlyConnected True or\n"
           "False, only those whose device's connection state matches it.")
      .def("getSimDevices", op::getSimDevices, py::arg("ports") = none, py::arg("onlyConnected") = none,
           py::arg("onlyActive") = none, py::arg("unlist") = true, py::arg("raiseException") = true,
           "Returns the caller objects of the simulated devices in ports as SimMasterCore.getSimDevices\n"
           "does: a list, or the object alone for one port. Raises DriverException for a selected port\n"
           "without a device while raiseException is true.")
      .def("createSimDevice", op::createSimDevice, py::arg("port"), py::arg("iodd"),
           "Creates a simulated device (Sim) for the IODD iodd at the port of this master and returns\n"
           "it. Raises DriverException when the master is invalid, the port holds a device already or\n"
           "is not on the master.")
      .def("addSimDevice", op::addSimDevice, py::arg("simdrv"), py::arg("port") = none,
           "Registers the simulated device driver simdrv at port (None: its own port) of this master;\n"
           "returns None. Raises DriverException when the master is invalid, the port is taken or out\n"
           "of range, or the device is registered or plugged in elsewhere.")
      .def("removeSimDevice", op::removeSimDevice, py::arg("simdrv"), py::arg("force") = false,
           "Removes the simulated device driver simdrv from this master, disconnecting it first, and\n"
           "invalidates it; returns None. Raises VarnixException when it is not plugged into this\n"
           "master or is connected and force is false, DriverException when the master is invalid.")
      .def("getSimNewPort", op::getSimNewPort,
           "Returns the lowest port number that holds no simulated device and is not held open by the\n"
           "driver manager. Raises DriverException when every port is taken.");
}

}  // namespace sim::driver
