// rir_ip_master.cpp — RirIpMasterDriver: construction, connect and disconnect, the connect telegram and
// its 60 s refresh, the transport seams onto the shared base driver, events, data storage, stream
// input and the printable form; and the RIR-IP master commands (factory reset, clock).
// Tests: tests/vendors/test_rir_ip_master.py.
#include "vendors/common/master_init.hpp"
#include "vendors/rir/master_parts.hpp"
#include "vendors/rir/rir.hpp"
#include "vendors/rir/rir_ip_telegram.hpp"

namespace vend::rir::ipmaster {

using namespace pybind11::literals;
using ::rir::Bytes;

constexpr double kRefreshSeconds = 60.0;

py::object base(py::handle self) {
  return self.attr(QV_ID("baseDrv"));
}

py::object masterStat(py::handle self) {
  return qv::callMethod(self, QV_ID("_getStat"), -1);
}

// ---------------------------------------------------------------- connect telegram and refresh

// `held`: the calling thread already holds the shared socket lock, so the telegram goes out within it
// and the time stamp is set without taking it again. No reply at all is no confirmation; any other
// failure of the exchange goes on.
bool sendConnect(py::handle self, bool held) {
  py::object baseDrv = base(self);
  py::tuple t;
  try {
    t = baseDrv.attr(QV_ID("_processRIR"))(qv::address(self), wire::toBytes(::rir::ip::connectTelegram()),
                                           masterStat(self), "raiseErr"_a = false, "noLock"_a = held);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_TimeoutError)) throw;
    return false;
  }
  bool accepted = false;
  if (!t[0].is_none()) {
    Bytes data = wire::bytesOf(t[0]);
    accepted = !data.empty() && data[0] == 0;
  }
  if (!accepted) return false;
  auto stamp = [&] { baseDrv.attr(QV_ID("lastConnTime"))[qv::address(self)] = qv::now(); };
  if (held) stamp();
  else qv::withHeld(self.attr(QV_ID("_commThreadLock")), stamp);
  return true;
}

void refresh(py::handle self, bool held) {
  py::object times = base(self).attr(QV_ID("lastConnTime"));
  double last = qv::getOr(times, qv::address(self), py::float_(0.0)).cast<double>();
  double dt = qv::now() - last;
  if (dt < kRefreshSeconds) return;
  qv::log("debug", "RIR-IP: %s: sending connection refresh (%.1f s)", qv::address(self), dt);
  sendConnect(self, held);
}

py::object _sendConnectCmd(py::object self) {
  return py::bool_(sendConnect(self, false));
}

py::object _checkRefreshConnection(py::object self) {
  refresh(self, false);
  return py::none();
}

// ---------------------------------------------------------------- construction and connection

py::object init(py::object self, py::object baseDrv, py::object addr, py::object options, py::object connect) {
  qv::global("RirMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, addr, options, connect, 0);
  qv::global("IpMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, addr, options, connect);
  py::object times = baseDrv.attr(QV_ID("lastConnTime"));
  times[qv::address(self)] = qv::now();
  py::object cls = qv::global("RirIpMasterDriver");
  if (py::type::of(self).is(cls)) {
    self.attr(QV_ID("webVersion")) = 2.0;
    self.attr(QV_ID("commands")) = cls.attr(QV_ID("RirIpMasterCommands"))(self);
  }
  master_init::FirstConnect how;
  how.by = master_init::ConnectedBy::Flag;
  // No master object for the address: its datagrams are no longer taken.
  how.onFailure = [&] { times.attr(QV_ID("pop"))(qv::address(self), py::none()); };
  master_init::connectAsAsked(self, options, connect, how);
  return py::none();
}

py::object connected(py::object self) {
  return self.attr(QV_ID("_connected"));
}

py::object connect(py::object self, py::object options, py::object check, py::object activatePorts) {
  if (qv::truthy(qv::callMethod(self, QV_ID("connected"))))
    qv::raiseT("DriverException", qv::pformat("Master %s already connected.", qv::address(self)));
  double t0 = qv::now();
  base(self).attr(QV_ID("_readBuffer")).attr(QV_ID("pop"))(qv::address(self), py::none());
  if (!qv::truthy(qv::callMethod(self, QV_ID("_sendConnectCmd")))) qv::raiseT("DriverException", "Failed to connect");
  if (!qv::truthy(qv::callMethod(self, QV_ID("getMasterInfo"))))
    qv::raiseT("DriverException", qv::pformat("Balluff master not found at %s", qv::address(self)));
  bool probe = qv::truthy(check);
  if (!probe) {
    if (qv::compare(self.attr(QV_ID("numPorts")), py::int_(0), Py_EQ)) {
      qv::callMethod(self, QV_ID("_getNumPorts"), options);
      qv::callMethod(self, QV_ID("_readPortModes"));
    }
    if (qv::truthy(activatePorts)) qv::callMethod(self, QV_ID("_activatePorts"), py::none(), options);
  }
  qv::commonDrivers().attr(QV_ID("addActiveMasterDriver"))(qv::address(self), self);
  if (!probe) qv::callMethod(self, QV_ID("_connectStat"), qv::now() - t0);
  self.attr(QV_ID("_connected")) = true;
  if (!probe) qv::withThreadLock(self, [&] { qv::callMethod(self, QV_ID("_setupEventTimer")); });
  return py::none();
}

py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check) {
  bool wasConnected = qv::truthy(qv::callMethod(self, QV_ID("connected")));
  if (!wasConnected && !qv::truthy(removeDriverOrigin))
    qv::raiseT("DriverException", qv::pformat("Master %s already disconnected.", qv::address(self)));
  py::object core = qv::global("IoddMasterDriver");
  core.attr(QV_ID("_disconnectMaster"))(self, options, force, "checkOnly"_a = true);
  qv::callMethod(self, QV_ID("_disconnectDefault"), py::none(), options, check);
  qv::withThreadLock(self, [&] {
    base(self).attr(QV_ID("_pdStreamBuffer")).attr(QV_ID("pop"))(qv::address(self), py::none());
  });
  self.attr(QV_ID("_connected")) = false;
  core.attr(QV_ID("_disconnectMaster"))(self, options, force, removeDriverOrigin);
  if (!wasConnected) return py::none();
  try {
    base(self).attr(QV_ID("_processRIR"))(qv::address(self),
                   wire::toBytes(::rir::request(::rir::ip::kDisconnect, 0)), masterStat(self), "raiseErr"_a = false);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    if (!qv::T("CommonDriverManager").attr(QV_ID("iodd")).is_none())
      qv::log("debug", "RIR-IP: failed to disconnect (error %s)", e.value());
  }
  return py::none();
}

// ---------------------------------------------------------------- master operations

py::object getMasterInfo(py::object self) {
  py::object info = qv::callMethod(base(self), QV_ID("getMasterInfo"), qv::address(self), masterStat(self));
  self.attr(QV_ID("_masterInfo")) = info;
  return self.attr(QV_ID("_masterInfo"));
}

py::object readEvent(py::object self, py::object port, py::object) {
  py::tuple got = qv::callMethod(base(self), QV_ID("readEvent"), qv::address(self), port);
  return qv::callMethod(self, QV_ID("_processDioEvent"), got[0], got[1]);
}

py::object getStatusEventAvailable(py::object self, py::object port) {
  return qv::callMethod(base(self), QV_ID("getStatusEventAvailable"), qv::address(self), port,
                        self.attr(QV_ID("numPorts")));
}

py::object disableEventChecking(py::object self) {
  py::object b = base(self);
  b.attr(QV_ID("_eventCheckDisabled")) = py::object(b.attr(QV_ID("_eventCheckDisabled"))) + py::int_(1);
  return py::none();
}

py::object enableEventChecking(py::object self) {
  py::object b = base(self);
  b.attr(QV_ID("_eventCheckDisabled")) = py::object(b.attr(QV_ID("_eventCheckDisabled"))) - py::int_(1);
  return py::none();
}

py::object getIoddMasterBridge(py::object self) {
  py::object retries = self.attr(QV_ID("_retries"));
  py::object found = py::none();
  for (long long n = 0; n < qv::index(retries); ++n) {
    found = qv::callMethod(base(self), QV_ID("discover"), qv::address(self));
    if (qv::truthy(found)) return found;
  }
  qv::raiseT("DriverException",
             qv::pformat("Failed to get master for %s. Please increase connectRetries parameter (actual: %s)",
                         qv::address(self), retries));
}

py::object streamProcessDataStopCmd(py::object self) {
  py::object port = self.attr(QV_ID("_pdPort"));
  if (port.is_none()) qv::raiseT("DriverException", qv::pformat("No stream was started on %s", qv::address(self)));
  return qv::callMethod(base(self), QV_ID("_streamProcessDataStopCmd"), qv::address(self), port);
}

py::object _activatePorts(py::object self, py::object ports, py::object options, py::object noLock) {
  return qv::callMethod(self, QV_ID("_activatePortsEx"), ports, options, "auto", noLock);
}

// ---------------------------------------------------------------- data storage

// A transfer holds the shared socket lock and keeps the event polls off from first telegram to last.
template <typename F>
auto transfer(py::handle self, F&& f) -> decltype(f()) {
  qv::With held(self.attr(QV_ID("_commThreadLock")));
  qv::callMethod(self, QV_ID("disableEventChecking"));
  struct Enable {
    py::handle self;
    ~Enable() {
      try {
        qv::callMethod(self, QV_ID("enableEventChecking"));
      } catch (py::error_already_set& e) {
        e.discard_as_unraisable("switching RIR-IP event checking on again");
      }
    }
  } enable{self};
  return f();
}

py::object getDataStorage(py::object self, py::object port, py::object iodd) {
  py::tuple read = transfer(self, [&] {
    // The upload's request goes out without an exchange of its own: what the master sent before it
    // (the answers of a read that gave up) must not be taken for its chunks.
    dropLeftoversOf(base(self), qv::address(self));
    return py::tuple(qv::callMethod(self, QV_ID("_readDataStorage"), port, iodd));
  });
  return qv::global("RirMasterDriver").attr(QV_ID("_processDataStorageData"))(read[0], read[1]);
}

py::object setDataStorage(py::object self, py::object port, py::object vid, py::object did, py::object chksum,
                          py::object indexList, py::object dsdata, py::object ds0, py::object iodd) {
  py::object image = qv::global("RirMasterDriver")
                         .attr(QV_ID("_genDataStorageData"))(vid, did, chksum, indexList, dsdata, ds0);
  transfer(self, [&] { return qv::callMethod(self, QV_ID("_writeDataStorage"), port, image, iodd); });
  return py::none();
}

py::object _setDataStorageChunk(py::object self, py::object port, py::object cnt, py::object data, py::object stat,
                                py::object iodd) {
  py::object telegram = qv::global("RirMasterDriver").attr(QV_ID("_genDataStorageChunk"))(port, cnt, data);
  py::tuple t = self.attr(QV_ID("_processRIR"))(telegram, stat, "iodd"_a = iodd, "noLock"_a = true);
  return t[0];
}

// ---------------------------------------------------------------- transport seams

py::object _processTMGmsg(py::object, py::object ret, py::object confCode, py::object) {
  return qv::global("RirIpBaseDriver").attr(QV_ID("_processTMGmsg"))(ret, confCode, true);
}

py::object _processRIR(py::object self, py::object data, py::object stat, py::object confCode, py::object wait,
                       py::object raiseErr, py::object errStr, py::object iodd, py::object, py::object noLock) {
  refresh(self, qv::truthy(noLock));
  return qv::callMethod(base(self), QV_ID("_processRIR"), qv::address(self), data, stat, confCode, wait, raiseErr, errStr,
                        iodd, true, noLock);
}

py::object _sendTMGdata(py::object self, py::object data, py::object wait) {
  return qv::callMethod(base(self), QV_ID("_sendTMGdata"), qv::address(self), data, wait);
}

py::object _recvRIR(py::object self, py::object stat, py::object readStream) {
  py::tuple got = qv::callMethod(base(self), QV_ID("_recvRIR"), qv::address(self), stat, readStream);
  return got[0];
}

py::object _hasData(py::object self) {
  py::object q = qv::callMethod(self, QV_ID("getStreamBuffer"));
  py::object data;
  if (!q.is_none() && !qv::truthy(q.attr(QV_ID("empty"))())) {
    data = q.attr(QV_ID("get_nowait"))();
  } else {
    py::object b = base(self);
    if (b.attr(QV_ID("_udp")).is_none()) qv::raiseT("MasterNotConnectedException");
    qv::callMethod(b, QV_ID("setUdpTimeout"), 0.0);
    try {
      py::object stat = qv::callMethod(self, QV_ID("_getStat"), self.attr(QV_ID("_pdPort")));
      data = self.attr(QV_ID("_recvRIR"))(stat, "readStream"_a = true);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_BlockingIOError)) {
        qv::callMethod(b, QV_ID("setUdpTimeout"));
        throw;
      }
      data = py::bytes();
    }
    qv::callMethod(b, QV_ID("setUdpTimeout"));
  }
  return py::make_tuple(py::len(data), data);
}

py::object repr(py::object self) {
  bool locked = qv::truthy(self.attr(QV_ID("_threadLock")).attr(QV_ID("locked"))());
  py::dict out;
  if (!qv::truthy(qv::callMethod(self, QV_ID("isValid")))) {
    out["IoddMasterDriver"] = "invalid";
    return qv::jsonDumps(out);
  }
  if (!locked && !qv::truthy(self.attr(QV_ID("_masterInfo")))) qv::callMethod(self, QV_ID("getMasterInfo"));
  py::object modes = self.attr(QV_ID("_portModes"));
  py::object ports = modes;
  if (qv::truthy(modes)) {
    py::list texts;
    for (py::handle m : modes) texts.append(py::str(m));
    ports = texts;
  }
  py::object undef = qv::T("undefIfNone");
  py::dict inner;
  inner["address"] = qv::address(self);
  inner["driverInfo"] = undef(qv::callMethod(self, QV_ID("getDriverInfo")));
  inner["masterInfo"] = undef(self.attr(QV_ID("_masterInfo")));
  inner["portInfo"] = undef(ports);
  inner["connected"] = qv::callMethod(self, QV_ID("connected"));
  out["IoddMasterDriver"] = inner;
  return qv::jsonDumps(out);
}

// ---------------------------------------------------------------- master commands

py::object commandsInit(py::object self, py::object master) {
  qv::global("IoddMasterDriver").attr(QV_ID("IpMasterCommands")).attr(QV_ID("__init__"))(self, master);
  self.attr(QV_ID("_stat")) = qv::callMethod(master, QV_ID("_getStat"), -1);
  return py::none();
}

// The word a factory reset is confirmed with, compared exactly.
constexpr const char* kFactoryResetWord = "vantu";

py::object factoryReset(py::object self, py::object password) {
  if (!py::isinstance<py::str>(password) || qv::compare(password, py::str(kFactoryResetWord), Py_NE))
    qv::raiseT("DriverException", "Invalid factory reset password");
  py::object master = self.attr(QV_ID("_master"));
  py::object mac = master.attr(QV_ID("_masterInfo"))[py::str("MAC Address")];
  py::str digits = py::str(mac).attr(QV_ID("replace"))(":", "");
  // A text beyond ASCII is refused by the interpreter's own conversion, at its first such character.
  if (!PyUnicode_IS_ASCII(digits.ptr())) py::type::of(py::bytes()).attr(QV_ID("fromhex"))(digits);
  Bytes bytes;
  try {
    bytes = ::rir::ip::macBytes(digits.cast<std::string>());
  } catch (const ::rir::TelegramError& e) {
    qv::raiseBuiltin("ValueError", e.what());
  }
  Bytes request = ::rir::ip::factoryReset(bytes);
  py::object answer = qv::callMethod(master.attr(QV_ID("baseDrv")), QV_ID("_sendRIR"), master.attr(QV_ID("address")),
                                     wire::toBytes(request), self.attr(QV_ID("_stat")));
  py::tuple t = checkTelegram(answer, py::int_(::rir::ip::kFactoryReset), true);
  if (t[0].is_none()) wire::raiseRefused(master.attr(QV_ID("address")), request, t[1], py::none());
  return py::none();
}

// Local calendar time counted as if it were UTC, as the masters keep their clock.
py::object setRTC(py::object self) {
  py::object datetime = qv::import("datetime").attr(QV_ID("datetime"));
  py::object delta = datetime.attr(QV_ID("now"))() - datetime(1970, 1, 1);
  auto seconds = static_cast<std::uint64_t>(qv::index(qv::builtin("int")(delta.attr(QV_ID("total_seconds"))())));
  py::object master = self.attr(QV_ID("_master"));
  bool msbFirst = !qv::compare(master.attr(QV_ID("webVersion")), py::float_(2.0), Py_LT);
  qv::callMethod(master.attr(QV_ID("baseDrv")), QV_ID("_processRIR"), master.attr(QV_ID("address")),
                 wire::toBytes(::rir::ip::clockTelegram(seconds, msbFirst)), self.attr(QV_ID("_stat")));
  return py::none();
}

}  // namespace vend::rir::ipmaster

namespace vend::rir {

void bindRirIpMasterCommands(qv::ClassDef& c) {
  namespace op = ipmaster;
  using py::arg;
  c.def("__init__", op::commandsInit, arg("master"))
      .def("factoryReset", op::factoryReset, arg("password"),
           "Resets the master to its factory settings, confirmed with `password`; returns None.\n"
           "Raises DriverException for a wrong password or when the master refuses, ValueError for a "
           "master information without a valid MAC address.")
      .def("setRTC", op::setRTC,
           "Sets the master's real-time clock to the host's local time; returns None. Raises "
           "DriverException when the master refuses.");
}

void bindRirIpMasterDriver(qv::ClassDef& c) {
  namespace op = ipmaster;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .def("connect", op::connect, arg("options") = none, arg("check") = false, arg("activatePorts") = true,
           "Connects the master: connect telegram, master information, port count and modes, port "
           "activation (unless `activatePorts` is false) and the event timer; with `check`, only probes "
           "the master. Returns None.\n"
           "Raises DriverException when already connected or when the master refuses the connection.")
      .def("connected", op::connected,
           "Returns True while the master is connected.")
      .def("disconnect", op::disconnect, arg("options") = none, arg("force") = false,
           arg("removeDriverOrigin") = false, arg("check") = false,
           "Disconnects the master: releases its ports, drops its stream buffer, unregisters it and sends "
           "the disconnect telegram; returns None.\n"
           "Raises DriverException when it is not connected (unless `removeDriverOrigin`).")
      .def("getMasterInfo", op::getMasterInfo,
           "Asks the master for its identity, caches and returns it: a dict of Address, Vendor ID, Device "
           "ID, Vendor Name, Product Name, Product Code, Firmware Version and Stack Version.")
      .def("getDataStorage", op::getDataStorage, arg("port"), arg("iodd") = none,
           "Uploads the data-storage content of `port` from the master, with event checking paused; "
           "returns (vid, did, chksum, index list, data dict, None), or (0, 0, 0, [], {}, 0) when empty.\n"
           "Raises DriverException for a missing chunk or a malformed image.")
      .def("setDataStorage", op::setDataStorage, arg("port"), arg("vid"), arg("did"), arg("chksum"),
           arg("indexList"), arg("dsdata"), arg("ds0"), arg("iodd") = none,
           "Builds the data-storage image from the arguments and downloads it in chunks to `port`, with "
           "event checking paused; returns None.\n"
           "Raises DriverException when the master refuses or a chunk fails.")
      .def("readEvent", op::readEvent, arg("port") = none, arg("timeout") = 0,
           "Takes the next buffered event of this master (of `port`, or of any port); returns (port, "
           "event, is pin 2), or (None, None, False) when there is none.")
      .def("getStatusEventAvailable", op::getStatusEventAvailable, arg("port") = none,
           "Tells whether events of this master are buffered: a bool for `port`, or a list of bools for "
           "every port.")
      .def("disableEventChecking", op::disableEventChecking,
           "Pauses the event poll of the base driver (counted: each call needs one enableEventChecking); "
           "returns None.")
      .def("enableEventChecking", op::enableEventChecking,
           "Undoes one disableEventChecking; returns None. The polls resume once the calls of both "
           "balance; an enable without a matching disable keeps them off until one more disable.")
      .def("getIoddMasterBridge", op::getIoddMasterBridge,
           "Discovers this master at its address, up to connectRetries times; returns its "
           "IoddMasterBridge.\n"
           "Raises DriverException when it is not found.")
      .def("streamProcessDataStopCmd", op::streamProcessDataStopCmd,
           "Sends the stop of the PD stream of the streaming port; returns None. Raises DriverException "
           "when no stream was started.")
      .def("_activatePorts", op::_activatePorts, arg("ports") = none, arg("options") = none, arg("noLock") = false)
      .def("_setDataStorageChunk", op::_setDataStorageChunk, arg("port"), arg("cnt"), arg("data"), arg("stat"),
           arg("iodd") = none)
      .def("_hasData", op::_hasData)
      .def("_checkRefreshConnection", op::_checkRefreshConnection)
      .def("_sendConnectCmd", op::_sendConnectCmd)
      .def("_processTMGmsg", op::_processTMGmsg, arg("ret"), arg("confCode"), arg("retPort") = none)
      .def("_processRIR", op::_processRIR, arg("data"), arg("stat"), arg("confCode") = none, arg("wait") = 0.001,
           arg("raiseErr") = true, arg("errStr") = none, arg("iodd") = none, arg("retPort") = none,
           arg("noLock") = false)
      .def("_sendTMGdata", op::_sendTMGdata, arg("data"), arg("wait") = 0)
      .def("_recvRIR", op::_recvRIR, arg("stat"), arg("readStream") = false)
      .def("__repr__", op::repr);
}

}  // namespace vend::rir
