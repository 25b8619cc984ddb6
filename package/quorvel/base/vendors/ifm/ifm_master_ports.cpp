// ifm_master_ports.cpp — IfmMasterDriver's port side: port mode and device status, port
// configuration, port count detection, the activation hooks, and ISDU read and write.
// Tests: tests/vendors/test_ifm_master_ports.py.
#include "vendors/ifm/ifm.hpp"

#include <string>

namespace vend::ifm::ports {

using namespace pybind11::literals;

py::object ifmMaster() {
  return qv::global("IfmMasterDriver");
}

py::object masterEnum(const char* name) {
  return qv::global("IoddMasterDriver").attr(qv::interned(name));
}

std::string text(py::handle o) {
  return py::str(o).cast<std::string>();
}

py::str item(py::object port, const char* name, bool device = false) {
  py::object base = ifmMaster().attr(device ? QV_ID("_getDevAdr") : QV_ID("_getPortAdr"))(port);
  return py::str(text(base) + name);
}

py::object statOf(py::object self, py::object port) {
  return qv::callMethod(self, QV_ID("_getStat"), port);
}

py::object toInt(py::handle v) {
  return qv::builtin("int")(v);
}

// ---------------------------------------------------------------------------------------------
// Port mode and device status

py::object getPortMode(py::object self, py::object port, py::object noLock) {
  py::object value = self.attr(QV_ID("_getTlgValue"))(item(port, "mode/getdata"), statOf(self, port),
                                                      "noLock"_a = noLock);
  py::object n = toInt(value);
  static const char* const kModes[] = {"INACTIVE", "SIO_INPUT", "SIO_OUTPUT", "OPERATE"};
  long long v = n.cast<long long>();
  if (v >= 0 && v <= 3) return masterEnum("Mode").attr(kModes[v]);
  return n;
}

py::object getPortStatus(py::object self, py::object port, py::object noLock) {
  py::object value = self.attr(QV_ID("_getTlgValueWithNoneCode"))(item(port, "status/getdata", true),
                                                                  statOf(self, port), 503, "noLock"_a = noLock);
  py::object status = qv::global("IfmCommDriver").attr(QV_ID("PortStatus"));
  if (value.is_none()) return status.attr(QV_ID("NOT_CONNECTED"));
  return status(toInt(value));
}

// ---------------------------------------------------------------------------------------------
// Port configuration

py::object getDsMode(py::object self, py::object port, py::object base, py::object stat, py::object noLock,
                     py::object statusOk) {
  py::object value = toInt(self.attr(QV_ID("_getTlgValue"))(py::str(text(base) + "validation_datastorage_mode/getdata"),
                                                            stat, "noLock"_a = noLock));
  if (qv::compare(value, py::int_(0), Py_EQ) && statusOk.is_none())
    statusOk = qv::callMethod(qv::callMethod(self, QV_ID("_getPortStatus"), port, noLock), QV_ID("active"));
  return self.attr(QV_ID("_parseDsMode"))(value, port, statusOk, "noLock"_a = noLock);
}

py::object dioFromMaster(py::object n) {
  py::object dio = masterEnum("DioMode");
  if (qv::compare(n, py::int_(1), Py_EQ)) return dio.attr(QV_ID("INPUT"));
  if (qv::compare(n, py::int_(2), Py_EQ)) return dio.attr(QV_ID("OUTPUT"));
  return n;
}

py::dict getPortConfig(py::object self, py::object port, py::object noLock) {
  py::object stat = statOf(self, port);
  py::object base = ifmMaster().attr(QV_ID("_getPortAdr"))(port);
  py::str status("ok");
  py::object mode = qv::callMethod(self, QV_ID("getPortMode"), port, noLock);
  py::object none = py::none();
  py::object insp = none, iolRev = none, ds = none, vid = none, did = none;
  if (qv::compare(mode, masterEnum("Mode").attr(QV_ID("OPERATE")), Py_EQ)) {
    py::object st = qv::callMethod(self, QV_ID("_getPortStatus"), port, noLock);
    py::object ps = qv::global("IfmCommDriver").attr(QV_ID("PortStatus"));
    if (qv::compare(st, ps.attr(QV_ID("COMM_ERROR")), Py_EQ)) status = py::str("error");
    if (qv::compare(st, ps.attr(QV_ID("NOT_CONNECTED")), Py_EQ)) status = py::str("not connected");
    py::tuple triple = qv::callMethod(self, QV_ID("_getDsMode"), port, base, stat, noLock,
                                      qv::callMethod(st, QV_ID("active")));
    insp = triple[0];
    ds = triple[2];
    iolRev = py::str(qv::compare(triple[1], masterEnum("IolVersion").attr(QV_ID("IOL_11")), Py_EQ) ? "1.1" : "1.0");
    vid = toInt(self.attr(QV_ID("_getTlgValue"))(py::str(text(base) + "validation_vendorid/getdata"), stat,
                                                 "noLock"_a = noLock));
    did = toInt(self.attr(QV_ID("_getTlgValue"))(py::str(text(base) + "validation_deviceid/getdata"), stat,
                                                 "noLock"_a = noLock));
  }
  self.attr(QV_ID("_portModes"))[port] = mode;
  py::object pin2 = self.attr(QV_ID("_getTlgValueNotExist"))(py::str(text(base) + "pin2mode/getdata"), stat,
                                                             "noLock"_a = noLock);
  py::object dio = masterEnum("DioMode").attr(QV_ID("INPUT"));
  if (!pin2.is_none()) {
    dio = dioFromMaster(toInt(pin2));
    self.attr(QV_ID("_dioModes"))[port] = dio;
  }
  qv::callMethod(self, QV_ID("_setCachedInspLevel"), port, insp, vid, did);
  py::dict record;
  record["modeCQ"] = mode;
  record["modeDIO"] = dio;
  record["iolRev"] = iolRev;
  record["DS"] = ds;
  record["inspLevel"] = insp;
  record["vid"] = vid;
  record["did"] = did;
  record["inBytes"] = none;
  record["outBytes"] = none;
  record["status"] = status;
  return record;
}

// The C/Q mode as the master numbers it; NotSupportedError for a mode an ifm port cannot take.
py::int_ cqToMaster(py::object pinCQ) {
  static const char* const kModes[] = {"INACTIVE", "SIO_INPUT", "SIO_OUTPUT", "OPERATE"};
  py::object mode = masterEnum("Mode");
  for (int i = 0; i < 4; ++i)
    if (qv::compare(pinCQ, mode.attr(kModes[i]), Py_EQ)) return py::int_(i);
  py::object name = py::getattr(pinCQ, QV_ID("name"), py::str(pinCQ));
  qv::raiseT("NotSupportedError", py::str("ifm not supporting this port mode: ") + py::str(name));
}

bool isActivated(py::object mode) {
  if (!py::hasattr(mode, QV_ID("activated"))) return false;  // a number outside the four modes
  return qv::truthy(qv::callMethod(mode, QV_ID("activated")));
}

void writeIds(py::object self, const std::string& base, py::object stat, py::object vid, py::object did,
              py::object noLock) {
  if (!vid.is_none())
    self.attr(QV_ID("_setTlgValue"))(py::str(base + "validation_vendorid"), stat, vid, "noLock"_a = noLock);
  if (!did.is_none())
    self.attr(QV_ID("_setTlgValue"))(py::str(base + "validation_deviceid"), stat, did, "noLock"_a = noLock);
}

py::object setPortConfig(py::object self, py::object port, py::object pinCQ, py::object pinDIO, py::object,
                         py::object, py::object dsCfg, py::object iolVer, py::object inspLevel, py::object vid,
                         py::object did, py::object lastPort, py::object noLock, py::object) {
  py::object stat = statOf(self, port);
  std::string base = text(ifmMaster().attr(QV_ID("_getPortAdr"))(port));
  py::object dio = masterEnum("DioMode");
  if (!pinDIO.is_none()) {
    int n = 0;
    if (qv::compare(pinDIO, dio.attr(QV_ID("INPUT")), Py_EQ)) n = 1;
    else if (qv::compare(pinDIO, dio.attr(QV_ID("OUTPUT")), Py_EQ)) n = 2;
    else qv::raiseT("NotSupportedError", "ifm only supports DI/DO for DIO port mode");
    bool written = qv::truthy(self.attr(QV_ID("_setTlgValueNotExist"))(py::str(base + "pin2mode"), stat, n,
                                                                        "noLock"_a = noLock));
    if (!written && n != 1) qv::raiseT("NotSupportedError", "This ifm master only supports DI for DIO port");
    // the cache follows the master at once, also when the settings after it are skipped below
    self.attr(QV_ID("_dioModes"))[port] = pinDIO;
  }
  if (!pinCQ.is_none()) {
    py::int_ n = cqToMaster(pinCQ);
    self.attr(QV_ID("_setTlgValue"))(py::str(base + "mode"), stat, n, "noLock"_a = noLock);
    self.attr(QV_ID("_portModes"))[port] = pinCQ;
    self.attr(QV_ID("_portsActivated"))[port] = py::bool_(isActivated(pinCQ));
  }
  bool validation = !vid.is_none() || !did.is_none() || !inspLevel.is_none() || !iolVer.is_none() ||
                    !dsCfg.is_none();
  if (validation) {
    if (pinCQ.is_none()) pinCQ = qv::callMethod(self, QV_ID("getPortMode"), port, noLock);
    if (!isActivated(pinCQ)) {
      qv::log("warning", "ifm %s port %s is not active: some port config settings are ignored",
              self.attr(QV_ID("address")), port);
      return py::none();
    }
  }
  bool idsFirst = false;
  if (!inspLevel.is_none() || !iolVer.is_none() || !dsCfg.is_none()) {
    if (inspLevel.is_none() || iolVer.is_none() || dsCfg.is_none()) {
      py::tuple cur = qv::callMethod(self, QV_ID("_getDsMode"), port, py::str(base), stat, noLock);
      if (inspLevel.is_none()) inspLevel = cur[0];
      if (iolVer.is_none()) iolVer = cur[1];
      if (dsCfg.is_none()) dsCfg = cur[2];
    }
    py::tuple mode = qv::callMethod(self, QV_ID("_cfgToBackupMode"), inspLevel, dsCfg, iolVer);
    idsFirst = qv::truthy(mode[1]);
    if (idsFirst) writeIds(self, base, stat, vid, did, noLock);
    self.attr(QV_ID("_setTlgValue"))(py::str(base + "validation_datastorage_mode"), stat, mode[0],
                                     "noLock"_a = noLock);
  }
  if (!idsFirst) writeIds(self, base, stat, vid, did, noLock);
  qv::callMethod(self, QV_ID("_updatePortCfg"), port, pinCQ, pinDIO, lastPort, noLock, true);
  qv::callMethod(self, QV_ID("_setCachedInspLevel"), port, inspLevel, vid, did);
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Port count

py::object getNumPorts(py::object self, py::object) {
  constexpr int kMaxPorts = 16;
  py::list modes = self.attr(QV_ID("_portModes"));
  py::list dios = self.attr(QV_ID("_dioModes"));
  py::list insp = self.attr(QV_ID("_inspLevels"));
  int count = -1;
  for (int port = 0; port < kMaxPorts && count < 0; ++port) {
    if (static_cast<int>(modes.size()) <= port) {
      modes.append(py::none());
      dios.append(py::none());
      insp.append(py::none());
    }
    try {
      qv::callMethod(self, QV_ID("getPortConfig"), port);
    } catch (py::error_already_set& e) {
      if (!qv::matchesT(e, "DriverException")) throw;
      count = port;
      for (py::list l : {modes, dios, insp}) l.attr(QV_ID("pop"))();
    }
  }
  // every probe answered: the count stays as known, so a first connect finds no believable count
  if (count < 0) count = py::cast<int>(self.attr(QV_ID("numPorts")));
  qv::log("debug", "%s: %s ports detected", self.attr(QV_ID("address")), count);
  if (count == 0) qv::raiseT("MasterMalfunctionException", self);
  if (!qv::compare(self.attr(QV_ID("numPorts")), py::int_(count), Py_EQ)) {
    self.attr(QV_ID("numPorts")) = count;
    py::list status;
    for (int i = 0; i < count; ++i) status.append(0);
    self.attr(QV_ID("_status")) = status;
  }
  py::list activated;
  for (py::handle m : modes) activated.append(py::bool_(isActivated(py::reinterpret_borrow<py::object>(m))));
  self.attr(QV_ID("_portsActivated")) = activated;
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Activation hooks

py::object readPortModes(py::object) {
  return py::none();
}

py::object isPortActive(py::object self, py::object port, py::object noLock) {
  py::object stat = statOf(self, port);
  py::object status = qv::callMethod(self, QV_ID("_getPortStatus"), port, noLock);
  py::bool_ active(qv::truthy(qv::callMethod(status, QV_ID("active"))));
  py::object did = self.attr(QV_ID("_getTlgValueNotAvail"))(item(port, "deviceid/getdata", true), stat,
                                                           "noLock"_a = noLock);
  return py::make_tuple(active, did, py::str(status));
}

py::object getMasterCycleTime(py::object self, py::object port, py::object noLock) {
  return self.attr(QV_ID("_getTlgValueNotAvail"))(item(port, "mastercycletime_actual/getdata"), statOf(self, port),
                                                  "noLock"_a = noLock);
}

py::object checkAndReactivateIolinkMode(py::object self, py::object port, py::object, py::object, py::object,
                                        py::object checkConn, py::object noLock) {
  for (int n = 0; n < 2; ++n) {
    py::object status = qv::callMethod(self, QV_ID("_getPortStatus"), port, noLock);
    bool up = true;
    if (qv::truthy(checkConn)) up = !qv::callMethod(self, QV_ID("_getMasterCycleTime"), port, noLock).is_none();
    if (qv::truthy(qv::callMethod(status, QV_ID("active"))) && up) return py::int_(n);
  }
  return py::int_(0);
}

py::object activatePorts(py::object self, py::object ports, py::object options, py::object noLock) {
  return qv::callMethod(self, QV_ID("_activatePortsEx"), ports, options, "auto", noLock);
}

py::object isWrongDevice(py::object, py::object iodd) {
  py::object wrong = qv::callMethod(iodd, QV_ID("_checkInspectionLevelWrongDev"));
  if (!qv::truthy(wrong)) return wrong;
  return py::bool_(!qv::truthy(qv::callMethod(iodd, QV_ID("_checkLostDev"))));
}

// ---------------------------------------------------------------------------------------------
// ISDU

// The members as text: index and sub-index in their printable form, unchecked (the master judges them).
py::str isduData(py::object index, py::object subIdx) {
  return qv::pformat("\"index\":%s,\"subindex\":%s", index, subIdx);
}

py::object read(py::object self, py::object port, py::object index, py::object subIdx, py::object stat,
                py::object iodd, py::object noLock) {
  if (!qv::truthy(stat)) stat = statOf(self, port);
  py::object value = qv::callMethodKw(self, QV_ID("_getTlgValue"), {QV_ID("iodd"), QV_ID("noLock")},
                                       item(port, "iolreadacyclic", true), stat, isduData(index, subIdx), iodd, noLock);
  return hexData(value);
}

py::object write(py::object self, py::object port, py::object index, py::object subIdx, py::object data,
                 py::object stat, py::object iodd) {
  if (!qv::truthy(stat)) stat = statOf(self, port);
  py::str body = qv::pformat("%s,\"value\":\"%s\"", isduData(index, subIdx), data.attr(QV_ID("hex"))());
  try {
    qv::callMethodKw(self, QV_ID("_getTlg"), {QV_ID("iodd")}, item(port, "iolwriteacyclic", true), stat, body,
                     iodd);
  } catch (py::error_already_set& e) {
    if (!qv::matchesT(e, "RequestException")) throw;
    return e.value().attr(QV_ID("code"));
  }
  return py::int_(0);
}

}  // namespace vend::ifm::ports

namespace vend::ifm {

void bindIfmMasterPorts(qv::ClassDef& c) {
  namespace op = ports;
  using py::arg;
  py::object none = py::none();
  c.def("isWrongDevice", op::isWrongDevice, arg("iodd"),
        "Tells whether the device of `iodd` fails its port's inspection level (vendor/device id check) "
        "while it is not lost; returns the check's result (false when it passes).")
      .def("getPortMode", op::getPortMode, arg("port"), arg("noLock") = false,
           "Reads the C/Q mode of `port`; returns the Mode member (INACTIVE, SIO_INPUT, SIO_OUTPUT, "
           "OPERATE), or the master's number for another mode.\nRaises RequestException when the master "
           "refuses.")
      .def("getPortConfig", op::getPortConfig, arg("port"), arg("noLock") = false,
           "Reads the configuration of `port` and updates the cached modes; returns a dict with \"modeCQ\", "
           "\"modeDIO\", \"iolRev\", \"DS\", \"inspLevel\", \"vid\", \"did\", \"inBytes\", \"outBytes\" "
           "(None) and \"status\" (\"ok\", \"error\", \"not connected\"); the validation entries only in "
           "OPERATE mode, else None.\nRaises RequestException when the master refuses.")
      .def("setPortConfig", op::setPortConfig, arg("port"), arg("pinCQ") = none, arg("pinDIO") = none,
           arg("inBytes") = 32, arg("outBytes") = 32, arg("dsCfg") = vend::masterEnum("DataStorageCfg", "DISABLED"),
           arg("iolVer") = vend::masterEnum("IolVersion", "IOL_11"),
           arg("inspLevel") = vend::masterEnum("InspectionLevel", "NO_CHECK"), arg("vid") = 0, arg("did") = 0,
           arg("lastPort") = true, arg("noLock") = false, arg("check") = true,
           "Writes the given settings of `port` (None: unchanged): C/Q and pin-2 mode, and validation (data "
           "storage, IO-Link revision, inspection level, vendor and device id), which an inactive port "
           "ignores with a warning; returns None. `inBytes`, `outBytes` and `check` are not used.\nRaises "
           "NotSupportedError for a C/Q mode or pin-2 mode the master lacks, RequestException when the "
           "master refuses.")
      .def("read", op::read, arg("port"), arg("index"), arg("subIdx") = 0, arg("stat") = none, arg("iodd") = none,
           arg("noLock") = false,
           "Reads ISDU `index`/`subIdx` of the device on `port`; returns the bytes.\nRaises IOLinkException "
           "with the device's error code when the device refuses, RequestException for another refusal of "
           "the master, ValueError for a value that is not hexadecimal.")
      .def("write", op::write, arg("port"), arg("index"), arg("subIdx"), arg("data"), arg("stat"),
           arg("iodd") = none,
           "Writes `data` (bytes) to ISDU `index`/`subIdx` of the device on `port`; returns 0, or the "
           "master's answer code when it refuses.\nRaises IOLinkException with the device's error code when "
           "the device refuses.")
      .def("_readPortModes", op::readPortModes)
      .def("_getNumPorts", op::getNumPorts, arg("options") = none)
      .def("_getDsMode", op::getDsMode, arg("port"), arg("base"), arg("stat"), arg("noLock") = false,
           arg("statusOk") = none)
      .def("_isPortActive", op::isPortActive, arg("port"), arg("noLock") = false)
      .def("_getMasterCycleTime", op::getMasterCycleTime, arg("port"), arg("noLock") = false)
      .def("_getPortStatus", op::getPortStatus, arg("port"), arg("noLock") = false)
      .def("_checkAndReactivateIolinkMode", op::checkAndReactivateIolinkMode, arg("port"), arg("portMode"),
           arg("dsCfg") = vend::masterEnum("DataStorageCfg", "DISABLED"), arg("outBytes") = 32,
           arg("checkConn") = false, arg("noLock") = false)
      .def("_activatePorts", op::activatePorts, arg("ports") = none, arg("options") = none, arg("noLock") = false);
}

}  // namespace vend::ifm
