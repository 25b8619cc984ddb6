// ports.cpp — a simulated master's port configuration, device listing, ISDU and BLOB forwarding,
// event flags and data-storage sets.
// Tests: tests/simulator/test_sim_master_core_ports.py.
#include "simulator/master_core/core.hpp"
#include "simulator/master_core/port_rules.hpp"

namespace sim::core::ports {

namespace {

py::object portEntry(py::handle self, const char* list, py::handle p) {
  return self.attr(list)[p];
}

void setPortEntry(py::handle self, const char* list, py::handle p, py::handle value) {
  self.attr(list)[p] = value;
}

// Value of an enum argument of setPortConfig as a member of its enum (a member stays itself).
py::object member(const char* enumName, py::object value) {
  return value.is_none() ? value : masterAttr(enumName)(value);
}

py::tuple freePortRecord(py::handle self, py::handle p) {
  return py::make_tuple(self, self.attr(QV_ID("address")), p, self.attr(QV_ID("productName")), self.attr(QV_ID("productCode")));
}

// Whether getDevices answers the option "newPort" with a free port: for no selection, and for one
// that is not itself a port holding a device (a list never is).
bool answersNewPort(py::handle self, py::handle ports) {
  return ports.is_none() || !qv::contains(self.attr(QV_ID("getSimDevicePorts"))(), ports);
}

// Switches every selected port that is not activated to `portMode`.
void activatePorts(py::handle self, py::handle ports, py::handle portMode) {
  forEachPort(self, ports, py::none(), [&](size_t, py::int_ p) {
    if (!qv::truthy(self.attr(QV_ID("getPortMode"))(p).attr(QV_ID("activated"))())) self.attr(QV_ID("setPortConfig"))(p, portMode);
  });
}

py::tuple deviceRecord(py::handle self, py::handle iodd, py::handle identIndexes) {
  py::object ident = iodd.attr(QV_ID("_readDeviceIdentification"))(identIndexes);
  py::object page1 = iodd.attr(QV_ID("_readPage1"))();
  return py::make_tuple(self, self.attr(QV_ID("address")), iodd.attr(QV_ID("_simdrv")).attr(QV_ID("port")),
                        self.attr(QV_ID("productName")), self.attr(QV_ID("productCode")), ident, page1);
}

// The device driver of a port for an ISDU access; IOLinkException 1 when the port has no IO-Link.
py::object isduTarget(py::handle self, py::handle port, py::handle iodd) {
  qv::callMethod(self, QV_ID("checkValid"));
  // a port the master does not have holds no device: no IO-Link there either
  py::int_ p = portNumber(port);
  if (!(py::int_(0) < self.attr(QV_ID("hasIolink"))(p))) qv::raiseT("IOLinkException", 1, iodd);
  return self.attr(QV_ID("_getSimDev"))(p);
}

// The caller object of the device at a port, for the BLOB channel; DriverException for a port
// without one, also one the master does not have.
py::object blobTarget(py::handle self, py::handle port) {
  self.attr(QV_ID("checkValid"))();
  return self.attr(QV_ID("getSimDevices"))(port);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Device listing

py::object getDevices(py::object self, py::object, py::object ports, py::object options) {
  py::list records;
  if (!qv::truthy(self.attr(QV_ID("_pluggedin")))) return std::move(records);
  py::object get = (options.is_none() ? py::object(py::dict()) : options).attr(QV_ID("get"));
  py::object onlyConnected = get("onlyConnected", py::none());
  py::object onlyActive = get("onlyActive", true);
  py::object identIndexes = get("identIndexes", py::none());
  bool activate = !get("activatePorts", "on").equal(py::str("off"));
  py::object portMode = masterAttr("Mode").attr(QV_ID("fromStr"))(get("portMode", "operate"));
  if (qv::truthy(get("newPort", false)) && answersNewPort(self, ports)) {
    // The selection as given: the caller asked for that port.
    records.append(freePortRecord(self, ports.is_none() ? self.attr(QV_ID("getSimNewPort"))() : ports));
    return std::move(records);
  }
  if (activate) activatePorts(self, ports, portMode);
  py::object devices = self.attr(QV_ID("getSimDevices"))(ports, onlyConnected, onlyActive, false, false);
  for (py::handle iodd : devices) records.append(deviceRecord(self, iodd, identIndexes));
  return std::move(records);
}

py::object getDeviceInfo(py::object self, py::object ports, py::object identIndexes, py::object) {
  py::dict devices = self.attr(QV_ID("_simDevices"));
  py::list infos;
  // a port the master does not have holds no device: an empty entry, as a free port gives
  for (py::handle selected : self.attr(QV_ID("_parsePorts"))(ports, py::none())) {
    py::int_ p = portNumber(selected);
    if (devices.contains(p))
      infos.append(devices[p].attr(QV_ID("_dev")).attr(QV_ID("getDeviceInfo"))(identIndexes));
    else
      infos.append(py::dict());
  }
  if (py::len(infos) == 1 && !py::isinstance<py::list>(ports)) return infos[0];
  return std::move(infos);
}

// ---------------------------------------------------------------------------------------------
// Port configuration

py::object getPortMode(py::object self, py::object port, py::object) {
  py::int_ p = core::port(self, port);
  py::object mode = portEntry(self, "_cfgPortMode", p);
  setPortEntry(self, "_portModes", p, mode);
  return mode;
}

py::object getPortConfig(py::object self, py::object port) {
  py::int_ p = portNumber(port);
  if (!(p < self.attr(QV_ID("numPorts"))) && !(p < py::int_(0))) return py::dict();
  p = core::port(self, p);
  setPortEntry(self, "_dioModes", p, portEntry(self, "_cfgDioMode", p));
  setPortEntry(self, "_inspLevels", p, portEntry(self, "_cfgInspLevel", p));
  py::dict cfg;
  cfg["modeCQ"] = self.attr(QV_ID("getPortMode"))(p);
  cfg["modeDIO"] = portEntry(self, "_cfgDioMode", p);
  cfg["iolRev"] = revisionText(py::int_(portEntry(self, "_cfgIolRev", p)).cast<long long>());
  cfg["DS"] = portEntry(self, "_cfgDsMode", p);
  cfg["inspLevel"] = portEntry(self, "_cfgInspLevel", p);
  cfg["vid"] = portEntry(self, "_cfgVid", p);
  cfg["did"] = portEntry(self, "_cfgDid", p);
  cfg["inBytes"] = portEntry(self, "_cfgPdInBytes", p);
  cfg["outBytes"] = portEntry(self, "_cfgPdOutBytes", p);
  cfg["status"] = "ok";
  return std::move(cfg);
}

namespace {

bool portHasIolink(py::handle self, py::handle p) {
  return py::int_(0) < self.attr(QV_ID("hasIolink"))(p);
}

// Stores the values given (not None) into the port's configuration lists and caches.
void storeConfig(py::handle self, py::handle p, py::handle pinCQ, py::handle pinDIO, py::handle inBytes,
                 py::handle outBytes, py::handle dsCfg, py::handle iolVer, py::handle inspLevel,
                 py::handle vid, py::handle did) {
  auto store = [&](py::handle value, std::initializer_list<const char*> lists) {
    if (value.is_none()) return;
    for (const char* list : lists) setPortEntry(self, list, p, value);
  };
  store(dsCfg, {"_cfgDsMode"});
  store(iolVer, {"_cfgIolRev"});
  store(inspLevel, {"_inspLevels", "_cfgInspLevel"});
  store(vid, {"_cfgVid"});
  store(did, {"_cfgDid"});
  store(pinDIO, {"_dioModes", "_cfgDioMode"});
  if (!pinCQ.is_none()) {
    store(pinCQ, {"_portModes", "_cfgPortMode"});
    setPortEntry(self, "_iolMode", p, masterAttr("_hasIolink")(pinCQ));
  }
  store(inBytes, {"_cfgPdInBytes"});
  store(outBytes, {"_cfgPdOutBytes"});
}

}  // namespace

py::object setPortConfig(py::object self, py::object port, py::object pinCQ, py::object pinDIO,
                         py::object inBytes, py::object outBytes, py::object dsCfg, py::object iolVer,
                         py::object inspLevel, py::object vid, py::object did, py::object, py::object) {
  self.attr(QV_ID("checkValid"))();
  py::int_ p = core::port(self, port);
  if (inspLevel.is_none()) inspLevel = portEntry(self, "_cfgInspLevel", p);
  if (vid.is_none()) vid = portEntry(self, "_cfgVid", p);
  if (did.is_none()) did = portEntry(self, "_cfgDid", p);
  masterAttr("checkValidationCfg")(inspLevel, vid, did);
  pinCQ = member("Mode", pinCQ);
  pinDIO = member("DioMode", pinDIO);
  dsCfg = member("DataStorageCfg", dsCfg);
  iolVer = member("IolVersion", iolVer);
  inspLevel = member("InspectionLevel", inspLevel);
  bool hadIolink = portHasIolink(self, p);
  storeConfig(self, p, pinCQ, pinDIO, inBytes, outBytes, dsCfg, iolVer, inspLevel, vid, did);

  py::object event = py::none();
  py::object drv = py::none();
  bool fetched = false;
  IdentityCheck check{qv::truthy(self.attr(QV_ID("_useRirEvents"))()),
                      !inspLevel.equal(masterAttr("InspectionLevel").attr(QV_ID("NO_CHECK"))),
                      hadIolink,
                      false,
                      true,
                      true};
  if (check.checked) {
    check.hasIolink = portHasIolink(self, p);
    if (!check.hadIolink && check.hasIolink) {
      drv = self.attr(QV_ID("_getSimDrv"))(p);
      fetched = true;
      py::object devCore = drv.attr(QV_ID("core"));
      check.vendorMatches = !vid.not_equal(devCore.attr(QV_ID("vendorId")));
      check.deviceMatches = !did.not_equal(devCore.attr(QV_ID("deviceId")));
    }
    if (std::optional<int> code = idMismatchEvent(check)) event = py::int_(*code);
  }
  if (!pinCQ.is_none() && qv::truthy(pinCQ.attr(QV_ID("activated"))())) {
    if (!fetched) drv = self.attr(QV_ID("_getSimDrv"))(p);
    if (!drv.is_none()) {
      py::object devCore = drv.attr(QV_ID("core"));
      setPortEntry(self, "_cfgPdInBytes", p, devCore.attr(QV_ID("pdInByteLength")));
      setPortEntry(self, "_cfgPdOutBytes", p, devCore.attr(QV_ID("pdOutByteLength")));
    }
  }
  return py::make_tuple(event, p, inspLevel, vid, did);
}

py::object _getDsConfig(py::object self, py::object port) {
  return portEntry(self, "_cfgDsMode", core::port(self, port));
}

py::object _isDsEnabled(py::object self, py::object port) {
  return py::bool_(py::int_(0) < py::int_(self.attr(QV_ID("_getDsConfig"))(port)));
}

py::object _isDsInvalid(py::object self, py::object dsCfg, py::object port) {
  if (!qv::truthy(dsCfg.attr(QV_ID("hasUpOrDownload"))())) return py::bool_(false);
  return py::bool_(portEntry(self, "_dataStorage", core::port(self, port)).is_none());
}

// ---------------------------------------------------------------------------------------------
// ISDU and BLOB

py::object read(py::object self, py::object port, py::object index, py::object subIdx, py::object,
                py::object iodd, py::object) {
  return isduTarget(self, port, iodd).attr(QV_ID("read"))(index, subIdx);
}

py::object write(py::object self, py::object port, py::object index, py::object subIdx, py::object data,
                 py::object, py::object iodd) {
  return isduTarget(self, port, iodd).attr(QV_ID("write"))(index, subIdx, data);
}

py::object setBlobRead(py::object self, py::object port, py::object bid, py::object data) {
  blobTarget(self, port).attr(QV_ID("setBlobRead"))(bid, data);
  return py::none();
}

py::object getBlobWritten(py::object self, py::object port, py::object bid) {
  return blobTarget(self, port).attr(QV_ID("getBlobWritten"))(bid);
}

// ---------------------------------------------------------------------------------------------
// Events and data storage

py::object readEvent(py::object, py::object, py::object) {
  qv::raiseT("NotSupportedBySimDeviceException");
}

py::object getStatusEventAvailable(py::object self, py::object port) {
  if (port.is_none()) {
    py::list flags;
    py::object single = self.attr(QV_ID("getStatusEventAvailable"));
    long long n = self.attr(QV_ID("numPorts")).cast<long long>();
    for (long long p = 0; p < n; ++p) flags.append(single(p));
    return std::move(flags);
  }
  return portEntry(self, "evPdOutStatus", core::port(self, port))[py::int_(0)];
}

py::object getStatusPdInvalid(py::object self, py::object port) {
  // only a port listed with a device asks it; any other (beyond the master too) is invalid
  if (!qv::contains(self.attr(QV_ID("getSimDevicePorts"))(), port)) return py::bool_(true);
  return self.attr(QV_ID("_getSimDev"))(port).attr(QV_ID("getStatusPdInvalid"))();
}

py::object getDataStorage(py::object self, py::object port, py::object) {
  self.attr(QV_ID("checkValid"))();
  py::object stored = portEntry(self, "_dataStorage", core::port(self, port));
  if (!stored.is_none()) return stored;
  return py::make_tuple(0, 0, 0, py::list(), py::dict(), 0);
}

py::object setDataStorage(py::object self, py::object port, py::object vid, py::object did, py::object chksum,
                          py::object indexList, py::object dsdata, py::object ds0, py::object) {
  self.attr(QV_ID("checkValid"))();
  setPortEntry(self, "_dataStorage", core::port(self, port),
               py::make_tuple(vid, did, chksum, indexList, dsdata, ds0));
  return py::none();
}

}  // namespace sim::core::ports

namespace sim::core {

// SimMasterCore's port configuration, device listing, ISDU and BLOB forwarding, event flags, data storage.
// Tests: tests/simulator/test_sim_master_core_ports.py.
void bindSimMasterCorePorts(qv::ClassDef& c) {
  namespace op = ports;
  py::object none = py::none();
  py::object dsDisabled = masterAttr("DataStorageCfg").attr(QV_ID("DISABLED"));
  py::object iol11 = masterAttr("IolVersion").attr(QV_ID("IOL_11"));
  py::object noCheck = masterAttr("InspectionLevel").attr(QV_ID("NO_CHECK"));
  py::object identIndexes = qv::builtin("range")(16, 25);
  c
      .def("getDevices", op::getDevices, py::arg("maxNum") = 0, py::arg("ports") = none,
           py::arg("options") = none,
           "Returns the list of device records (master, address, port, product name, product code,\n"
           "identification, page 1) of the simulated devices in ports (None: all), after switching\n"
           "inactive selected ports to the options' portMode unless activatePorts is \"off\"; with the\n"
           "option newPort, a one-entry list with the record (master, address, port, product name,\n"
           "product code) of the lowest free port when ports is None, else of ports as given, unless\n"
           "ports is one port that holds a device. An empty list while the master is unplugged.")
      .def("getDeviceInfo", op::getDeviceInfo, py::arg("ports") = none,
           py::arg("identIndexes") = identIndexes, py::arg("logger") = none,
           "Returns the device information dict of the simulated device in each selected port (an empty\n"
           "dict for a port without one): the dict alone for one port given as an int, else a list.")
      .def("getPortMode", op::getPortMode, py::arg("port"), py::arg("noLock") = false,
           "Get port mode (pin 4) of the port as configured and cache it; returns the Mode member.\n"
           "Raises DriverException (also an IndexError) for a port not on the master.")
      .def("getPortConfig", op::getPortConfig, py::arg("port"),
           "Returns the configuration dict of the port: modeCQ, modeDIO, iolRev (as text, \"1.1\"), DS,\n"
           "inspLevel, vid, did, inBytes, outBytes and status \"ok\"; an empty dict for a port at or\n"
           "beyond numPorts. Raises DriverException (also an IndexError) for a port not on the master.")
      .def("setPortConfig", op::setPortConfig, py::arg("port"), py::arg("pinCQ") = none,
           py::arg("pinDIO") = none, py::arg("inBytes") = 32, py::arg("outBytes") = 32,
           py::arg("dsCfg") = dsDisabled, py::arg("iolVer") = iol11, py::arg("inspLevel") = noCheck,
           py::arg("vid") = 0, py::arg("did") = 0, py::arg("lastPort") = true, py::arg("noLock") = false,
           "Stores the configuration values given (not None) for the port; a port mode that activates\n"
           "the port takes the device's process data lengths. Returns (event, port, inspLevel, vid,\n"
           "did): event is the vendor or device ID mismatch code when the port gains IO-Link with a\n"
           "wrong device under validation, else None. Raises DriverException when invalid, or (also an\n"
           "IndexError) for a port not on the master, ValueError for an invalid validation setting.")
      .def("read", op::read, py::arg("port"), py::arg("index"), py::arg("subIdx") = 0, py::arg("stat") = none,
           py::arg("iodd") = none, py::arg("noLock") = false,
           "Reads ISDU index/sub-index from the simulated device on the port (through its device\n"
           "driver); returns the bytes. Raises IOLinkException 1 when the port has no IO-Link,\n"
           "DriverException when invalid, and what the device driver's read raises (IOLinkException\n"
           "with the device's refusal).")
      .def("write", op::write, py::arg("port"), py::arg("index"), py::arg("subIdx"), py::arg("data"),
           py::arg("stat"), py::arg("iodd") = none,
           "Writes data to ISDU index/sub-index of the simulated device on the port (through its device\n"
           "driver); returns 0. Raises IOLinkException 1 when the port has no IO-Link, DriverException\n"
           "when invalid, and what the device driver's write raises (IOLinkException with the device's\n"
           "refusal).")
      .def("setBlobRead", op::setBlobRead, py::arg("port"), py::arg("bid"), py::arg("data"),
           "Sets the data that the BLOB channel bid of the simulated device on the port gives to\n"
           "readers; returns None. Raises DriverException when invalid or the port holds no simulated\n"
           "device.")
      .def("getBlobWritten", op::getBlobWritten, py::arg("port"), py::arg("bid"),
           "Returns the data written to the BLOB channel bid of the simulated device on the port.\n"
           "Raises DriverException when invalid or the port holds no simulated device.")
      .def("readEvent", op::readEvent, py::arg("port") = none, py::arg("timeout") = 0,
           "Always raises NotSupportedBySimDeviceException: the master core reads no events.")
      .def("getStatusEventAvailable", op::getStatusEventAvailable, py::arg("port") = none,
           "Returns the event-available flag of the port, or for port None the list of the flags of all\n"
           "ports. Raises DriverException (also an IndexError) for a port not on the master.")
      .def("getStatusPdInvalid", op::getStatusPdInvalid, py::arg("port"),
           "Returns True when the port holds no simulated device, else the device's\n"
           "process-data-invalid flag.")
      .def("getDataStorage", op::getDataStorage, py::arg("port"), py::arg("iodd") = none,
           "Returns the data storage set of the port, (vid, did, chksum, indexList, dsdata, ds0), or\n"
           "(0, 0, 0, [], {}, 0) while none is stored. Raises DriverException when invalid, or (also an\n"
           "IndexError) for a port not on the master.")
      .def("setDataStorage", op::setDataStorage, py::arg("port"), py::arg("vid"), py::arg("did"),
           py::arg("chksum"), py::arg("indexList"), py::arg("dsdata"), py::arg("ds0"), py::arg("iodd") = none,
           "Stores the data storage set (vid, did, chksum, indexList, dsdata, ds0) of the port; returns\n"
           "None. Raises DriverException when invalid, or (also an IndexError) for a port not on the\n"
           "master.")
      .def("_isDsEnabled", op::_isDsEnabled, py::arg("port"))
      .def("_isDsInvalid", op::_isDsInvalid, py::arg("dsCfg"), py::arg("port"))
      .def("_getDsConfig", op::_getDsConfig, py::arg("port"));
}

}  // namespace sim::core
