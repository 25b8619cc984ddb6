// rest_ports.cpp — RestMasterDriver: port modes and port configuration on the port's "configuration"
// resource, with the device state from its "status" resource.
#include "vendors/rest/rest.hpp"

namespace vend::rest::ports {

using namespace pybind11::literals;

namespace {

py::object restMaster() {
  return qv::cls("RestMasterDriver");
}

py::object masterEnum(const char* enumName, const char* member) {
  return qv::global("IoddMasterDriver").attr(enumName).attr(member);
}

py::object configAdr(py::handle port) {
  return restMaster().attr(QV_ID("_getPortAdr"))(port) + py::str("configuration");
}

// The first key of `table` whose value equals `text`, else `fallback`.
py::object keyOf(py::handle table, py::handle text, py::handle fallback) {
  for (auto item : py::reinterpret_borrow<py::dict>(table))
    if (qv::compare(item.second, text, Py_EQ)) return py::reinterpret_borrow<py::object>(item.first);
  return py::reinterpret_borrow<py::object>(fallback);
}

py::object deviceState(py::handle statusInfo) {
  if (qv::compare(statusInfo, py::str("DEVICE_ONLINE"), Py_EQ)) return py::str("ok");
  if (qv::compare(statusInfo, py::str("NOT_AVAILABLE"), Py_EQ)) return py::str("not connected");
  if (qv::compare(statusInfo, py::str("COMMUNICATION_LOST"), Py_EQ)) return py::str("error");
  return py::reinterpret_borrow<py::object>(statusInfo);
}

bool isMode(py::handle value, const char* member) {
  return PyLong_Check(value.ptr()) && qv::compare(value, masterEnum("Mode", member), Py_EQ);
}

}  // namespace

py::object getModeVals(py::object self, py::object port, py::object, py::object cqModeOnly) {
  py::object none = py::none();
  py::object st = qv::callMethod(self, QV_ID("_getStat"), port);
  py::object cfg = qv::callMethod(self, QV_ID("_getTlg"), configAdr(port), st);
  if (!PyDict_Check(cfg.ptr()))
    qv::raiseBuiltin("TypeError", qv::pformat("%s, port %s: port configuration is no object", self.attr(QV_ID("address")), port));
  py::object mode = cfg[py::str("mode")];
  py::object modeCQ = mode, iolVer = none, dsCfg = none, inspLevel = none;
  for (auto item : py::reinterpret_borrow<py::dict>(self.attr(QV_ID("_modeCQmap")))) {
    py::object value = py::reinterpret_borrow<py::object>(item.second);
    if (PyTuple_Check(value.ptr())) {
      if (!qv::contains(value, mode)) continue;
      modeCQ = py::reinterpret_borrow<py::object>(item.first);
      if (qv::compare(mode, value[py::int_(py::len(value) - 1)], Py_EQ)) {
        dsCfg = masterEnum("DataStorageCfg", "DISABLED");
        iolVer = masterEnum("IolVersion", "IOL_11");
        inspLevel = masterEnum("InspectionLevel", "NO_CHECK");
      }
      break;
    }
    if (qv::compare(value, mode, Py_EQ)) {
      modeCQ = py::reinterpret_borrow<py::object>(item.first);
      break;
    }
  }
  py::object status;
  if (!isMode(modeCQ, "OPERATE")) {
    status = py::str("ok");
  } else if (qv::truthy(cqModeOnly)) {
    status = none;
  } else {
    py::object portStatus = qv::callMethod(self, QV_ID("_getPortStatus"), port);
    status = deviceState(portStatus[py::str("statusInfo")]);
  }
  py::object vid = qv::getOr(cfg, py::str("vendorId"), none);
  py::object did = qv::getOr(cfg, py::str("deviceId"), none);
  py::object dioStr = cfg[py::str("iqConfiguration")];
  py::object diomode = keyOf(self.attr(QV_ID("_modeDIOmap")), dioStr, dioStr);
  py::object dsmodeStr = qv::getOr(cfg, py::str("validationAndBackup"), none);
  py::object dsmode = keyOf(self.attr(QV_ID("_dsmodeMap")), dsmodeStr, none);
  if (inspLevel.is_none() && iolVer.is_none() && dsCfg.is_none() && !dsmode.is_none()) {
    bool statusOk = isMode(modeCQ, "OPERATE") && qv::compare(status, py::str("ok"), Py_EQ);
    py::tuple parsed = qv::callMethod(self, QV_ID("_parseDsMode"), dsmode, port, statusOk, none);
    inspLevel = parsed[0];
    iolVer = parsed[1];
    dsCfg = parsed[2];
  }
  return py::make_tuple(modeCQ, iolVer, dsCfg, inspLevel, vid, did, diomode, status);
}

py::object getPortConfig(py::object self, py::object port, py::object noLock, py::object cqModeOnly) {
  py::tuple v = qv::callMethod(self, QV_ID("_getModeVals"), port, noLock, cqModeOnly);
  py::object modeCQ = v[0];
  // A mode text outside the table is no enumeration member: it is reported as it came, never cached.
  bool activated = PyLong_Check(modeCQ.ptr()) && qv::truthy(modeCQ.attr(QV_ID("activated"))());
  if (activated && !v[3].is_none()) qv::callMethod(self, QV_ID("_setCachedInspLevel"), port, v[3], v[4], v[5]);
  py::dict record;
  record["modeCQ"] = modeCQ;
  record["modeDIO"] = v[6];
  record["iolRev"] = qv::compare(v[1], masterEnum("IolVersion", "IOL_11"), Py_EQ) ? "1.1" : "1.0";
  record["DS"] = v[2];
  record["inspLevel"] = v[3];
  record["vid"] = v[4];
  record["did"] = v[5];
  record["inBytes"] = py::none();
  record["outBytes"] = py::none();
  record["status"] = v[7];
  return std::move(record);
}

py::object getPortMode(py::object self, py::object port, py::object noLock) {
  py::object record = self.attr(QV_ID("getPortConfig"))(port, noLock, "cqModeOnly"_a = true);
  return record[py::str("modeCQ")];
}

namespace {

py::str printable(py::handle value) {
  py::object name = py::getattr(value, QV_ID("name"), py::none());
  return PyUnicode_Check(name.ptr()) ? py::str(name) : py::str(value);
}

}  // namespace

py::object setPortConfig(py::object self, py::object port, py::object pinCQ, py::object pinDIO, py::object,
                         py::object, py::object dsCfg, py::object iolVer, py::object inspLevel, py::object vid,
                         py::object did, py::object lastPort, py::object noLock) {
  py::object st = qv::callMethod(self, QV_ID("_getStat"), port);
  py::dict data;
  py::list vals;
  for (py::handle v : {pinCQ, iolVer, dsCfg, inspLevel, vid, did}) vals.append(v);
  size_t nones = 0;
  for (py::handle v : vals) nones += v.is_none() ? 1 : 0;
  if (nones != 6) {
    if (nones > 0) {
      py::tuple current = qv::callMethod(self, QV_ID("_getModeVals"), port, noLock);
      for (size_t i = 0; i < 6; ++i)
        if (vals[i].is_none()) vals[i] = current[i];
      pinCQ = vals[0];
      iolVer = vals[1];
      dsCfg = vals[2];
      inspLevel = vals[3];
      vid = vals[4];
      did = vals[5];
    }
    py::object modeCQ = qv::getOr(self.attr(QV_ID("_modeCQmap")), pinCQ, py::none());
    if (modeCQ.is_none()) qv::raiseT("NotSupportedError", py::none(), py::str("CQ mode ") + printable(pinCQ));
    if (PyTuple_Check(modeCQ.ptr())) {
      bool manual = qv::truthy(dsCfg) || qv::truthy(inspLevel) || qv::truthy(vid) || qv::truthy(did) ||
                    (qv::truthy(iolVer) && qv::compare(iolVer, masterEnum("IolVersion", "IOL_11"), Py_NE));
      modeCQ = modeCQ[py::int_(manual ? 0 : 1)];
    }
    data["mode"] = modeCQ;
    if (qv::compare(modeCQ, py::str("IOLINK_MANUAL"), Py_EQ)) {
      py::tuple backup = qv::callMethod(self, QV_ID("_cfgToBackupMode"), inspLevel, dsCfg, iolVer);
      data["validationAndBackup"] = self.attr(QV_ID("_dsmodeMap"))[backup[0]];
      if (qv::truthy(backup[1])) {
        data["vendorId"] = vid;
        data["deviceId"] = did;
      }
    }
  }
  if (!pinDIO.is_none()) {
    py::object modeDIO = qv::getOr(self.attr(QV_ID("_modeDIOmap")), pinDIO, py::none());
    if (modeDIO.is_none()) qv::raiseT("NotSupportedError", py::none(), py::str("DIO mode ") + printable(pinDIO));
    data["iqConfiguration"] = modeDIO;
  }
  try {
    qv::callMethod(self, QV_ID("_getTlg"), configAdr(port), st, data);
  } catch (py::error_already_set& e) {
    if (!e.matches(qv::T("RequestException"))) throw;
    if (qv::compare(py::getattr(e.value(), QV_ID("code"), py::none()), py::int_(702), Py_EQ)) {
      qv::whileHandling(e, [&] { qv::raiseT("NotSupportedError", "One or more settings are not appliccable"); });
    }
    throw;
  }
  qv::callMethod(self, QV_ID("_updatePortCfg"), port, pinCQ, pinDIO, lastPort, noLock);
  if (!inspLevel.is_none() && !vid.is_none() && !did.is_none())
    qv::callMethod(self, QV_ID("_setCachedInspLevel"), port, inspLevel, vid, did);
  return py::none();
}

}  // namespace vend::rest::ports

namespace vend::rest {

void bindRestMasterPorts(qv::ClassDef& c) {
  namespace op = ports;
  using py::arg;
  py::object none = py::none();
  c.def("getPortMode", op::getPortMode, arg("port"), arg("noLock") = false,
        "Reads the pin 4 (C/Q) mode of `port`; returns the Mode member, or the master's mode text when no "
        "member matches.\n"
        "Raises RequestException or IOLinkException when the master answers with an error.")
      .def("getPortConfig", op::getPortConfig, arg("port"), arg("noLock") = false, arg("cqModeOnly") = false,
           "Reads the configuration of `port`; returns a dict of modeCQ, modeDIO, iolRev, DS, inspLevel, "
           "vid, did, inBytes and outBytes (None) and status (\"ok\", \"not connected\", \"error\"; None "
           "with cqModeOnly).\n"
           "Raises TypeError when the configuration is no object; RequestException or "
           "IOLinkException when the master answers with an error.")
      .def("setPortConfig", op::setPortConfig, arg("port"), arg("pinCQ") = none, arg("pinDIO") = none,
           arg("inBytes") = 32, arg("outBytes") = 32, arg("dsCfg") = qv::masterEnum("DataStorageCfg", "DISABLED"),
           arg("iolVer") = qv::masterEnum("IolVersion", "IOL_11"),
           arg("inspLevel") = qv::masterEnum("InspectionLevel", "NO_CHECK"), arg("vid") = 0, arg("did") = 0,
           arg("lastPort") = true, arg("noLock") = false,
           "Writes the configuration of `port` (pin 4 and pin 2 modes, data storage, IO-Link revision, "
           "validation); None keeps the current value, inBytes and outBytes are not used. Returns None.\n"
           "Raises NotSupportedError for a mode the master lacks or settings it refuses (code 702); "
           "RequestException or IOLinkException when the master answers with an error.")
      .def("_getModeVals", op::getModeVals, arg("port"), arg("noLock") = false, arg("cqModeOnly") = false);
}

}  // namespace vend::rest
