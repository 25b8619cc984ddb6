// disconnect.cpp — the default disconnect steps, the IP reconnect and the check that ends a reconnect.
#include <algorithm>
#include <cctype>

#include "framework/master/master.hpp"

namespace fw::master::disconnect {

using namespace pybind11::literals;

constexpr int kEventWaitTries = 7;
constexpr double kEventWaitSecs = 0.5;
constexpr double kRetrySleepSecs = 0.3;
constexpr double kPingTimeoutSecs = 0.5;
constexpr int kIpAttempts = 5;
constexpr int kLastTransportAttempt = 2;

py::object loggerOf(py::object iodd) {
  return qv::truthy(iodd) ? py::object(iodd.attr(QV_ID("_logger"))) : py::object(py::none());
}

// Errors of the transport that end the reconnect attempts at the third one.
py::tuple transportErrors() {
  py::object exc = qv::global("urllib3").attr(QV_ID("exceptions"));
  py::object socket = qv::import("socket");
  return py::make_tuple(qv::builtin("TimeoutError"), qv::builtin("OSError"), exc.attr(QV_ID("TimeoutError")),
                        exc.attr(QV_ID("LocationValueError")), exc.attr(QV_ID("RequestError")),
                        exc.attr(QV_ID("ConnectTimeoutError")), exc.attr(QV_ID("ReadTimeoutError")),
                        socket.attr(QV_ID("gaierror")), socket.attr(QV_ID("timeout")),
                        qv::import("json.decoder").attr(QV_ID("JSONDecodeError")));
}

enum class Ping { Answered, Silent, NotAllowed };

Ping pingOnce(py::object address, bool privileged) {
  py::object host = qv::global("icmplib").attr(QV_ID("ping"))(address, "count"_a = 1, "timeout"_a = kPingTimeoutSecs,
                                                       "privileged"_a = privileged);
  return qv::truthy(host.attr(QV_ID("is_alive"))) ? Ping::Answered : Ping::Silent;
}

// One echo request, unprivileged where the host allows it, else privileged where the process may.
// Many hosts allow neither to a user (Linux outside net.ipv4.ping_group_range): then no ping decides,
// and the master's own answer to the request that follows is the test.
Ping hostAnswers(py::object address) {
  py::object denied = qv::global("icmplib").attr(QV_ID("exceptions")).attr(QV_ID("SocketPermissionError"));
  for (bool privileged : {false, true}) {
    try {
      return pingOnce(address, privileged);
    } catch (py::error_already_set& e) {
      if (!qv::matches(e, denied)) throw;
    }
  }
  return Ping::NotAllowed;
}

// Waits (without the master's lock: the running callback needs it to finish) for a running pass of
// the event-check timer, at most 7 x 0.5 s, then stops the timer under the lock.
void stopEventChecking(py::object self) {
  for (int i = 0; i < kEventWaitTries; ++i) {
    if (!qv::truthy(self.attr(QV_ID("_eventTimerCbActive")))) break;
    qv::sleep(kEventWaitSecs);
  }
  qv::With held(self.attr(QV_ID("_threadLock")));
  self.attr(QV_ID("_stopEventTimer"))(true);
}

void setDisconnectPortMode(py::object self, py::object ports, py::object options, py::object defMode,
                           py::object iodd) {
  py::object mode = qv::getOr(options, py::str("disconnectPortMode"), defMode);
  if (mode.is_none()) return;
  try {
    if (py::isinstance<py::str>(mode)) mode = qv::cls("IoddMasterDriver.Mode").attr(QV_ID("fromStr"))(mode);
    self.attr(QV_ID("setPortModes"))(ports, mode);
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, qv::builtin("Exception"))) throw;
    py::object logger = loggerOf(iodd);
    if (!logger.is_none()) logger.attr(QV_ID("info"))("%s", py::str(e.value()));
  }
}

void disconnectDevices(py::object ports, py::object options) {
  py::list drivers(ports.attr(QV_ID("values"))());  // a device's disconnect removes its entry from `ports`
  for (py::handle drv : drivers) {
    py::object device = drv.attr(QV_ID("_connectediodd"));
    if (!device.is_none()) device.attr(QV_ID("disconnect"))();
    if (qv::truthy(drv.attr(QV_ID("connected"))())) drv.attr(QV_ID("disconnect"))(options);
  }
}

py::object infoValue(py::object info, const char* key) {
  return info.attr(QV_ID("get"))(key);
}

// A MAC address as its hex digits in lower case, whatever the separators.
std::string macDigits(py::object mac) {
  std::string text = py::str(mac), digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += static_cast<char>(std::tolower(c));
  }
  return digits;
}

py::object macOf(py::object info) {
  py::object mac = infoValue(info, "MAC Address");
  return qv::truthy(mac) ? mac : infoValue(info, "Mac Address");
}

[[noreturn]] void differentMaster(py::object self, const char* what, py::object known, py::object found) {
  qv::raiseT("DriverException", qv::pformat("Different master found at %s: %s %s instead of %s",
                                            self.attr(QV_ID("address")), what, found, known));
}

// Compares the identity that the master reports now with the one known from before; a value that
// one side does not report is not compared.
void checkIdentity(py::object self, py::object known, py::object info) {
  py::object mapping = qv::import("collections.abc").attr(QV_ID("Mapping"));
  if (!py::isinstance(info, mapping)) return;
  if (qv::truthy(known) && py::isinstance(known, mapping)) {
    for (const char* key : {"Vendor Name", "Vendor ID", "Product Code", "Serial Number"}) {
      py::object was = infoValue(known, key), now = infoValue(info, key);
      if (qv::truthy(was) && qv::truthy(now) && py::str(was).not_equal(py::str(now)))
        differentMaster(self, key, was, now);
    }
  }
  py::object now = macOf(info);
  if (!qv::truthy(now)) return;
  py::object was =
      qv::truthy(known) && py::isinstance(known, mapping) ? macOf(known) : py::object(py::none());
  if (!qv::truthy(was)) was = self.attr(QV_ID("mac"));
  if (qv::truthy(was) && macDigits(was) != macDigits(now)) differentMaster(self, "MAC address", was, now);
}

// A shallow copy of the cached master information, so that a getMasterInfo that updates the cache
// in place cannot change the identity that the reconnect compares with.
py::object snapshot(py::object info) {
  if (py::isinstance<py::dict>(info)) return qv::builtin("dict")(info);
  return info;
}

py::object _disconnectDefault(py::object self, py::object ports, py::object options, py::object check,
                              py::object iodd, py::object defMode) {
  if (!qv::truthy(iodd)) iodd = qv::T("CommonDriverManager").attr(QV_ID("iodd"));
  if (ports.is_none()) stopEventChecking(self);
  if (qv::truthy(self.attr(QV_ID("isStreamingActive"))(ports))) {
    py::object logger = loggerOf(iodd);
    if (!logger.is_none()) {
      logger.attr(QV_ID("warning"))("%s: Disconnecting while streaming active. Stopping it.", self.attr(QV_ID("address")));
    }
    self.attr(QV_ID("streamProcessDataStop"))(ports);
  }
  if (qv::truthy(options) && !qv::truthy(check)) setDisconnectPortMode(self, ports, options, defMode, iodd);
  return py::none();
}

py::object _disconnectMaster(py::object self, py::object options, py::object force,
                             py::object removeDriverOrigin, py::object checkOnly) {
  py::object address = self.attr(QV_ID("address"));
  if (!qv::truthy(qv::commonDrivers().attr(QV_ID("checkActiveMasterDriver"))(address))) {
    // not (or no longer) registered: nothing to remove, but the master is down
    if (!qv::truthy(checkOnly)) self.attr(QV_ID("_connected")) = false;
    return py::none();
  }
  py::object ports = qv::commonDrivers().attr(QV_ID("getPorts"))(address);
  if (qv::truthy(ports)) {
    if (!qv::truthy(force)) {
      qv::raiseT("VarnixException", py::str("Master has active connections to devices: ") + py::str(address) +
                                        py::str(". Use force to disconnect anyway."));
    }
    if (!qv::truthy(checkOnly)) disconnectDevices(ports, options);
  }
  if (qv::truthy(checkOnly)) return py::none();
  self.attr(QV_ID("_connected")) = false;
  if (!qv::truthy(removeDriverOrigin)) qv::commonDrivers().attr(QV_ID("removeActiveMasterDriver"))(address, force);
  return py::none();
}

py::object reconnect(py::object self, py::object) {
  const bool isTcp = py::isinstance(self, qv::global("TcpMasterDriver"));
  const bool isUdp = py::isinstance(self.attr(QV_ID("baseDrv")), qv::global("UdpBaseDriver"));
  const int attempts = isTcp || isUdp ? kIpAttempts : 1;
  py::object original = self.attr(QV_ID("_masterInfo"));
  py::object known = snapshot(original);
  py::object info = py::none();
  for (int n = 0; n < attempts; ++n) {
    try {
      if (hostAnswers(self.attr(QV_ID("address"))) != Ping::Silent) {
        if (isTcp) self.attr(QV_ID("tcpReconnect"))();
        info = self.attr(QV_ID("getMasterInfo"))();
        break;
      }
      qv::sleep(kRetrySleepSecs);
    } catch (py::error_already_set& e) {
      if (qv::matchesT(e, "CommException")) {
        qv::sleep(kRetrySleepSecs);
      } else if (qv::matches(e, transportErrors())) {
        if (n == kLastTransportAttempt) break;
      } else {
        throw;
      }
    }
  }
  // The check compares with the master known before the reconnect, also when getMasterInfo has
  // refreshed the cache meanwhile; on a mismatch that identity stays cached.
  py::object refreshed = self.attr(QV_ID("_masterInfo"));
  const bool changed = !refreshed.is(original) || refreshed.not_equal(known);
  if (changed) self.attr(QV_ID("_masterInfo")) = known;
  self.attr(QV_ID("_reconnectCheck"))(info);
  if (changed) self.attr(QV_ID("_masterInfo")) = refreshed;
  return py::none();
}

py::object _reconnectCheck(py::object self, py::object info) {
  py::object known = self.attr(QV_ID("_masterInfo"));
  if (qv::truthy(info)) {
    checkIdentity(self, known, info);
    return py::none();
  }
  py::str detail("");
  if (qv::truthy(known)) {
    py::object code = infoValue(known, "Product Code");
    detail = qv::pformat(" - %s %s%s", infoValue(known, "Vendor Name"), infoValue(known, "Product Name"),
                         qv::truthy(code) ? py::object(qv::pformat(" (%s)", code)) : py::object(py::str("")));
  }
  qv::raiseT("DriverException", py::str("Master not found: ") + py::str(self.attr(QV_ID("address"))) + detail);
}

py::object _checkRefreshConnection(py::object) {
  return py::none();
}

}  // namespace fw::master::disconnect

namespace fw::master {

// Tests: tests/framework/test_master_disconnect.py.
void bindIoddMasterDriverDisconnect(qv::ClassDef& c) {
  namespace op = disconnect;
  py::object none = py::none();
  c.def("reconnect", op::reconnect, py::arg("options") = none,
        "Looks for the master again (IP masters: several tries, TCP masters "
        "reopen the link) and reads its\n"
        "information. Returns None. Raises DriverException when the master is "
        "not found or is another master.")
      .def("_reconnectCheck", op::_reconnectCheck, py::arg("info"))
      .def("_checkRefreshConnection", op::_checkRefreshConnection, "Check and refresh connection if needed")
      .def("_disconnectDefault", op::_disconnectDefault, py::arg("ports"), py::arg("options") = none,
           py::arg("check") = false, py::arg("iodd") = none, py::arg("defMode") = none,
           "Default disconnect actions to be called within disconnect.")
      .def("_disconnectMaster", op::_disconnectMaster, py::arg("options") = none, py::arg("force") = false,
           py::arg("removeDriverOrigin") = false, py::arg("checkOnly") = false);
}

}  // namespace fw::master
