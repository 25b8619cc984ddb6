// rir_usb_master.cpp — the RIR-USB family's own operations: the base driver's search by USB vendor
// ID, the master's port configuration with its mode and firmware gates, events, master information,
// stream stop, data storage and printable form, the commands object, the sensor status and the
// device driver. Tests: tests/vendors/test_rir_usb_master.py.
#include "framework/base_driver/family_open.hpp"
#include "vendors/rir/rir.hpp"
#include "vendors/rir/rir_usb.hpp"

namespace vend::rir::usb::ops {

using namespace pybind11::literals;

constexpr int kRirUsbVendorId = 0x2843;
constexpr double kPortConfigSettleSecs = 0.25;
constexpr std::uint8_t kStreamStop = 0x1F;

py::object masterEnum(const char* enumName) {
  return qv::global("IoddMasterDriver").attr(enumName);
}

py::str addressText(py::object self) {
  return py::str(self.attr(QV_ID("address")));
}

// ---------------------------------------------------------------- base driver

py::object baseInit(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  self.attr(QV_ID("_active")) = false;
  fw::base_driver::FamilyOpen opening(self);
  qv::global("SerialBaseDriver").attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering);
  self.attr(QV_ID("_version")) = "1.6.13";
  self.attr(QV_ID("_build")) = "0005";
  self.attr(QV_ID("_datum")) = "2024/11/21";
  self.attr(QV_ID("_active")) = true;
  qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers")).attr(QV_ID("addBaseDriver"))(self);
  return py::none();
}

py::object discover(py::object self, py::object address, py::object options, py::object match, py::object info,
                    py::object noLock) {
  return qv::callMethod(self, QV_ID("_getSerialMasters"), py::make_tuple(kRirUsbVendorId), 0, address, options,
                        match, info, noLock);
}

py::object discoveryBlink(py::object, py::object) {
  qv::raiseT("NotSupportedError");
}

py::object commInit(py::object self) {
  qv::global("UsbCommDriver").attr(QV_ID("__init__"))(self);
  qv::global("RirCommDriver").attr(QV_ID("__init__"))(self);
  return py::none();
}

// ---------------------------------------------------------------- port configuration

// "3.A.0" is 3.10.0: each part is one hexadecimal digit. Anything unreadable counts as older.
bool firmwareAtLeast320(py::object self) {
  py::object info = self.attr(QV_ID("_masterInfo"));
  if (!qv::truthy(info)) return false;
  try {
    py::object text = qv::getOr(info, py::str("Firmware Version"), py::none());
    if (!py::isinstance<py::str>(text) || !qv::truthy(text)) return false;
    py::list parts;
    for (py::handle part : text.attr(QV_ID("split"))(".")) parts.append(py::str(qv::builtin("int")(part, 16)));
    py::object version = qv::import("packaging.version").attr(QV_ID("Version"));
    py::object fw = version(py::str(".").attr(QV_ID("join"))(parts));
    return qv::compare(fw, version("3.2.0"), Py_GE);
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, qv::builtin("Exception"))) throw;
    return false;
  }
}

bool isOneOf(py::handle value, py::handle enumCls, std::initializer_list<const char*> members) {
  for (const char* m : members)
    if (qv::compare(value, enumCls.attr(m), Py_EQ)) return true;
  return false;
}

[[noreturn]] void refuse(py::object self, const char* what, py::object enumCls, py::object value) {
  py::object name = enumCls(value).attr(QV_ID("name"));
  qv::raiseT("NotSupportedError", qv::pformat("Setting %s \"%s\" not supported by this master: %s", what, name,
                                              addressText(self)));
}

void checkPortRequest(py::object self, py::object pinCQ, py::object dsCfg) {
  py::object mode = masterEnum("Mode");
  if (!pinCQ.is_none() && isOneOf(pinCQ, mode, {"OPERATE_FALLBACK", "PREOPERATE_FALLBACK", "FALLBACK"}))
    refuse(self, "mode", mode, pinCQ);
  if (dsCfg.is_none()) return;
  py::object ds = masterEnum("DataStorageCfg");
  const bool accepted = firmwareAtLeast320(self) ? isOneOf(dsCfg, ds, {"DISABLED", "DOWNLOAD", "UPLOAD_DOWNLOAD"})
                                                 : isOneOf(dsCfg, ds, {"DISABLED", "ENABLED"});
  if (!accepted) refuse(self, "data storage config", ds, dsCfg);
}

py::object setPortConfig(py::object self, py::object port, py::object pinCQ, py::object pinDIO, py::object inBytes,
                         py::object outBytes, py::object dsCfg, py::object iolVer, py::object inspLevel,
                         py::object vid, py::object did, py::object lastPort, py::object noLock, py::object check) {
  checkPortRequest(self, pinCQ, dsCfg);
  qv::global("RirMasterDriver")
      .attr(QV_ID("setPortConfig"))(self, port, pinCQ, pinDIO, inBytes, outBytes, dsCfg, iolVer, inspLevel, vid,
                                    did, lastPort, noLock, check);
  qv::sleep(kPortConfigSettleSecs);
  if (pinCQ.is_none()) return py::none();
  py::object mode = qv::callMethod(self, QV_ID("getPortMode"), port, noLock);
  if (qv::compare(mode, pinCQ, Py_NE)) {
    py::object wanted = masterEnum("Mode")(pinCQ);
    qv::raiseT("DriverException", qv::pformat("Could not set mode %s to %s", mode, wanted));
  }
  return py::none();
}

py::object _activatePorts(py::object self, py::object ports, py::object options, py::object noLock) {
  return qv::callMethod(self, QV_ID("_activatePortsEx"), ports, options, "auto", noLock);
}

// ---------------------------------------------------------------- events, information, stream

// Served from the buffers after the due poll; `timeout` is not waited for.
py::object readEvent(py::object self, py::object port, py::object) {
  py::tuple got = qv::callMethod(self, QV_ID("_readEventBuffer"), port);
  return qv::callMethod(self, QV_ID("_processDioEvent"), got[0], got[1]);
}

py::object getStatusEventAvailable(py::object self, py::object port) {
  return qv::callMethod(self, QV_ID("_getStatusEventAvailableFromBuffer"), port);
}

py::object getMasterInfo(py::object self, py::object noLock) {
  if (!qv::truthy(self.attr(QV_ID("handle")))) return py::none();
  py::tuple got = self.attr(QV_ID("_processRIR"))(wire::toBytes(::rir::usb::infoRequest()),
                                                  qv::stat(self, py::int_(-1)), "retPort"_a = true,
                                                  "noLock"_a = noLock);
  return qv::global("RirIpBaseDriver").attr(QV_ID("_getMasterInfo"))(got[0], self.attr(QV_ID("address")));
}

py::object streamProcessDataStopCmd(py::object self) {
  std::uint8_t port = static_cast<std::uint8_t>(wire::field(self.attr(QV_ID("_pdPort")), 8));
  qv::callMethod(self, QV_ID("_sendTMGdata"), wire::toBytes(::rir::request(kStreamStop, port)));
  return py::none();
}

py::object getLostDeviceInfo(py::object self, py::object port) {
  return py::bool_(qv::truthy(qv::getOr(self.attr(QV_ID("_lostDevice")), port, py::bool_(false))));
}

// ---------------------------------------------------------------- data storage

// Generation 3 masters lay the image out differently; the information is read fresh for each transfer.
bool firmwareGeneration3(py::object self) {
  py::object info = qv::callMethod(self, QV_ID("getMasterInfo"));
  if (info.is_none()) qv::raiseT("MasterNotConnectedException");
  py::object text = py::str(qv::getOr(info, py::str("Firmware Version"), py::str("")));
  return qv::truthy(text.attr(QV_ID("startswith"))("3."));
}

// Holds the lock with event polling suspended, both restored on every way out.
template <typename F>
py::object transfer(py::object self, F&& f) {
  return qv::withThreadLock(self, [&] {
    qv::callMethod(self, QV_ID("disableEventChecking"));
    struct Resume {
      py::object self;
      ~Resume() {
        try {
          qv::callMethod(self, QV_ID("enableEventChecking"));
        } catch (py::error_already_set& e) {
          e.discard_as_unraisable("resuming event checking");
        }
      }
    } resume{self};
    return f();
  });
}

py::object getDataStorage(py::object self, py::object port, py::object iodd) {
  const bool v3 = firmwareGeneration3(self);
  py::tuple got = transfer(self, [&] {
    // The upload's request goes out on its own: late answers on the line are not its chunks.
    dropLeftovers(self);
    return qv::callMethod(self, QV_ID("_readDataStorage"), port, iodd);
  });
  return self.attr(QV_ID("_processDataStorageData"))(got[0], got[1], v3);
}

py::object setDataStorage(py::object self, py::object port, py::object vid, py::object did, py::object chksum,
                          py::object indexList, py::object dsdata, py::object ds0, py::object iodd) {
  const bool v3 = firmwareGeneration3(self);
  py::object image = self.attr(QV_ID("_genDataStorageData"))(vid, did, chksum, indexList, dsdata, ds0, v3);
  transfer(self, [&] { return qv::callMethod(self, QV_ID("_writeDataStorage"), port, image, iodd); });
  return py::none();
}

py::object _setDataStorageChunk(py::object self, py::object port, py::object cnt, py::object data, py::object stat,
                                py::object iodd) {
  py::object telegram = self.attr(QV_ID("_genDataStorageChunk"))(port, cnt, data);
  if ((qv::index(cnt) & 0x80) == 0) {
    qv::callMethod(self, QV_ID("_sendTMGdata"), telegram);
    return py::none();
  }
  py::tuple got = self.attr(QV_ID("_processRIR"))(telegram, stat, "iodd"_a = iodd, "retPort"_a = true,
                                                  "noLock"_a = true);
  return got[0];
}

// ---------------------------------------------------------------- printable form

py::object undefIfNone(py::object value) {
  return qv::T("undefIfNone")(value);
}

py::object repr(py::object self) {
  const bool locked = qv::truthy(self.attr(QV_ID("_threadLock")).attr(QV_ID("locked"))());
  py::dict data;
  if (!qv::truthy(qv::callMethod(self, QV_ID("isValid")))) {
    data["IoddMasterDriver"] = "invalid";
    return qv::jsonDumps(data);
  }
  py::object info = py::none();
  if (!locked) {
    try {
      info = qv::callMethod(self, QV_ID("getMasterInfo"));
    } catch (py::error_already_set& e) {
      if (!qv::matches(e, qv::builtin("Exception"))) throw;
      info = py::str(e.value());
    }
  }
  py::object modes = self.attr(QV_ID("_portModes"));
  py::object ports = modes;
  if (qv::truthy(modes)) {
    py::list names;
    for (py::handle m : modes) names.append(py::str(m));
    ports = names;
  }
  py::dict inner;
  inner["address"] = undefIfNone(self.attr(QV_ID("address")));
  inner["driverInfo"] = undefIfNone(qv::callMethod(self, QV_ID("getDriverInfo")));
  inner["masterInfo"] = undefIfNone(info);
  inner["portInfo"] = undefIfNone(ports);
  inner["connected"] = qv::callMethod(self, QV_ID("connected"));
  data["IoddMasterDriver"] = inner;
  return qv::jsonDumps(data);
}

// ---------------------------------------------------------------- commands, sensor status, device

py::object commandsInit(py::object self, py::object master) {
  qv::T("MasterCommands").attr(QV_ID("__init__"))(self, master);
  return py::none();
}

// The master's transparent mode would hand its serial port to another program; not offered here.
py::object setTransparentMode(py::object, py::object, py::object, py::object, py::object, py::object, py::object,
                              py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("DriverException", "Transparent-Mode yet not supported");
}

py::object sensorStatusRepr(py::object self) {
  static const std::pair<int, const char*> kNames[] = {
      {0, "connection lost"}, {1, "connected"}, {2, "preoperate"}, {16, "wrong sensor"}};
  const long long value = qv::index(self);
  for (const auto& [v, text] : kNames)
    if (v == value) return py::str(text);
  return py::str("unknown");
}

py::object deviceSetWriteProcessDataValid(py::object self, py::object pdValid) {
  return qv::callMethod(self.attr(QV_ID("master")), QV_ID("setWriteProcessDataValid"), self.attr(QV_ID("port")),
                        pdValid);
}

}  // namespace vend::rir::usb::ops

namespace vend::rir {

using py::arg;

void bindRirUsbSerialBaseDriver(qv::ClassDef& c) {
  namespace op = usb::ops;
  py::object none = py::none();
  c.def("__init__", op::baseInit, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .def("discover", op::discover, arg("address") = none, arg("options") = none, arg("match") = none,
           arg("info") = none, arg("noLock") = false,
           "Looks for RIR masters among the host's serial ports by their USB vendor ID; returns a list of "
           "IoddMasterBridge, or the one bridge when `address` matched exactly one port.")
      .def("discoveryBlink", op::discoveryBlink, arg("target"),
           "Not available for RIR-USB masters: raises NotSupportedError.");
}

void bindRirUsbCommDriver(qv::ClassDef& c) {
  c.def("__init__", usb::ops::commInit);
}

void bindRirUsbMasterCommands(qv::ClassDef& c) {
  namespace op = usb::ops;
  c.def("__init__", op::commandsInit, arg("master"))
      .def("setTransparentMode", op::setTransparentMode, arg("tPowerDown1") = 0, arg("tRecover1") = 0,
           arg("initiateWakeup") = false, arg("tWakeup") = 0, arg("transmissionFlags") = 1, arg("baudrate") = 38400,
           arg("tMinWait") = 1000, arg("tWaitReturn") = 0, arg("tPowerDown2") = 0, arg("startPattern") = "",
           arg("returnPattern") = "",
           "Not available yet: raises DriverException.");
}

void bindSensorStatus(qv::ClassDef& c) {
  c.def("__repr__", usb::ops::sensorStatusRepr);
}

void bindRirUsbSerialMasterDriver(qv::ClassDef& c) {
  namespace op = usb::ops;
  py::object none = py::none();
  py::object dsDisabled = vend::masterEnum("DataStorageCfg", "DISABLED");
  py::object iol11 = vend::masterEnum("IolVersion", "IOL_11");
  py::object noCheck = vend::masterEnum("InspectionLevel", "NO_CHECK");
  c.def("setPortConfig", op::setPortConfig, arg("port"), arg("pinCQ") = none, arg("pinDIO") = none,
        arg("inBytes") = 32, arg("outBytes") = 32, arg("dsCfg") = dsDisabled, arg("iolVer") = iol11,
        arg("inspLevel") = noCheck, arg("vid") = 0, arg("did") = 0, arg("lastPort") = true, arg("noLock") = false,
        arg("check") = true,
        "Writes the configuration of `port` as RirMasterDriver.setPortConfig does, then checks that the "
        "master took the new pin 4 mode; returns None.\n"
        "Raises NotSupportedError for a fallback mode or a data-storage setting the firmware lacks, "
        "DriverException when the mode was not taken.")
      .def("readEvent", op::readEvent, arg("port") = none, arg("timeout") = 0,
           "Takes the next buffered event (of `port`, or of any port) after polling the master when due; "
           "returns (port, event, is pin 2), or (None, None, False) when there is none.")
      .def("getStatusEventAvailable", op::getStatusEventAvailable, arg("port") = none,
           "Tells whether events are buffered: a bool for `port`, or a list of bools for every port.")
      .def("getMasterInfo", op::getMasterInfo, arg("noLock") = false,
           "Asks the master for its identity; returns a dict of Address, Vendor ID, Device ID, Vendor "
           "Name, Product Name, Product Code, Firmware Version and Stack Version, or None while the serial "
           "port is closed.\n"
           "Raises MasterException for an answer too short to hold them.")
      .def("getDataStorage", op::getDataStorage, arg("port"), arg("iodd") = none,
           "Uploads the data-storage content of `port` (layout by firmware generation), with event "
           "checking paused; returns (vid, did, chksum, index list, data dict, None), or "
           "(0, 0, 0, [], {}, 0) when empty.\n"
           "Raises MasterNotConnectedException without master information, DriverException for a missing "
           "chunk or a malformed image.")
      .def("setDataStorage", op::setDataStorage, arg("port"), arg("vid"), arg("did"), arg("chksum"),
           arg("indexList"), arg("dsdata"), arg("ds0"), arg("iodd") = none,
           "Builds the data-storage image (layout by firmware generation) and downloads it in chunks to "
           "`port`, with event checking paused; returns None.\n"
           "Raises MasterNotConnectedException without master information, DriverException when a chunk "
           "fails.")
      .def("streamProcessDataStopCmd", op::streamProcessDataStopCmd,
           "Sends the stop of the PD stream of the streaming port; returns None.")
      .def("getLostDeviceInfo", op::getLostDeviceInfo, arg("port"),
           "Returns True when the device on `port` was reported lost.")
      .def("_activatePorts", op::_activatePorts, arg("ports") = none, arg("options") = none, arg("noLock") = false)
      .def("_setDataStorageChunk", op::_setDataStorageChunk, arg("port"), arg("cnt"), arg("data"), arg("stat"),
           arg("iodd") = none)
      .def("__repr__", op::repr);
  usb::bindRirUsbLink(c);
}

void bindRirUsbSerial(qv::ClassDef& c) {
  c.def("setWriteProcessDataValid", usb::ops::deviceSetWriteProcessDataValid, arg("pdValid"),
        "Marks the PD out of this device's port valid or invalid through its master; returns the master's "
        "result byte.");
}

}  // namespace vend::rir
