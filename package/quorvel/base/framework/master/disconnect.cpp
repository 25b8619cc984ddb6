// disconnect.cpp — the default disconnect steps, the IP reconnect and the check that ends a reconnect.
#include <string>

#include "framework/master/master.hpp"

namespace fw::master::disconnect {

using namespace pybind11::literals;

constexpr int kEventWaitTries = 7;
constexpr double kEventWaitSecs = 0.5;
constexpr double kRetrySleepSecs = 0.3;
constexpr double kPingTimeoutSecs = 0.5;
constexpr int kIpAttempts = 5;
constexpr int kLastTransportAttempt = 2;

// The logger formats its message with %: a text whose '%' makes that fail is logged as it stands, each
// '%' doubled. Any other failure, or a second one, propagates.
void logInfoText(py::object logger, py::str text) {
  try {
    logger.attr(QV_ID("info"))(text);
  } catch (py::error_already_set& e) {
    bool formatFailed = e.matches(PyExc_TypeError) || e.matches(PyExc_ValueError);
    if (!formatFailed || !qv::contains(text, py::str("%"))) throw;
    logger.attr(QV_ID("info"))(text.attr(QV_ID("replace"))("%", "%%"));
  }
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

// The host of an address that may carry a port ("127.0.0.1:33255", "[fe80::1]:80"): the ping goes to
// the host, not to the text with the port, which no host answers.
py::object hostPart(py::object address) {
  if (!py::isinstance<py::str>(address)) return address;
  std::string text = address.cast<std::string>();
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close != std::string::npos && (close + 1 == text.size() || text[close + 1] == ':'))
      return py::str(text.substr(1, close - 1));
    return address;
  }
  size_t colon = text.find(':');
  if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return address;  // IPv6
  return py::str(text.substr(0, colon));
}

// One unprivileged echo request. A host that refuses unprivileged ICMP sockets to this process
// (Linux outside net.ipv4.ping_group_range) cannot tell: then the master's own answer decides.
Ping hostAnswers(py::object address) {
  py::object icmplib = qv::global("icmplib");
  try {
    py::object host = icmplib.attr(QV_ID("ping"))(hostPart(address), "count"_a = 1, "timeout"_a = kPingTimeoutSecs,
                                                   "privileged"_a = false);
    return qv::truthy(host.attr(QV_ID("is_alive"))) ? Ping::Answered : Ping::Silent;
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, icmplib.attr(QV_ID("exceptions")).attr(QV_ID("SocketPermissionError")))) throw;
    return Ping::NotAllowed;
  }
}

// Waits under the master's lock for a running pass of the event-check timer, at most 7 x 0.5 s,
// then stops the timer, whether or not the pass finished.
void stopEventChecking(py::object self) {
  qv::With held(self.attr(QV_ID("_threadLock")));
  for (int i = 0; i < kEventWaitTries; ++i) {
    if (!qv::truthy(self.attr(QV_ID("_eventTimerCbActive")))) break;
    qv::sleep(kEventWaitSecs);
  }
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
    logInfoText(iodd.attr(QV_ID("_logger")), py::str(e.value()));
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

py::object _disconnectDefault(py::object self, py::object ports, py::object options, py::object check,
                              py::object iodd, py::object defMode) {
  if (!qv::truthy(iodd)) iodd = qv::T("CommonDriverManager").attr(QV_ID("iodd"));
  if (ports.is_none()) stopEventChecking(self);
  if (qv::truthy(self.attr(QV_ID("isStreamingActive"))(ports))) {
    iodd.attr(QV_ID("_logger"))
        .attr(QV_ID("warning"))("%s: Disconnecting while streaming active. Stopping it.", self.attr(QV_ID("address")));
    try {
      self.attr(QV_ID("streamProcessDataStop"))(ports);
    } catch (py::error_already_set& e) {
      // A stop on another thread got there first: the stream this disconnect meant to stop has ended.
      if (!qv::matchesT(e, "VarnixException") || qv::truthy(self.attr(QV_ID("isStreamingActive"))(ports))) throw;
    }
  }
  if (qv::truthy(options) && !qv::truthy(check)) setDisconnectPortMode(self, ports, options, defMode, iodd);
  return py::none();
}

py::object _disconnectMaster(py::object self, py::object options, py::object force,
                             py::object removeDriverOrigin, py::object checkOnly) {
  py::object address = self.attr(QV_ID("address"));
  if (!qv::truthy(qv::commonDrivers().attr(QV_ID("checkActiveMasterDriver"))(address))) return py::none();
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
  self.attr(QV_ID("_reconnectCheck"))(info);
  return py::none();
}

py::object _reconnectCheck(py::object self, py::object info) {
  if (qv::truthy(info)) return py::none();
  py::object known = self.attr(QV_ID("_masterInfo"));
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
        "not found.")
      .def("_reconnectCheck", op::_reconnectCheck, py::arg("info"))
      .def("_checkRefreshConnection", op::_checkRefreshConnection, "Check and refresh connection if needed")
      .def("_disconnectDefault", op::_disconnectDefault, py::arg("ports"), py::arg("options") = none,
           py::arg("check") = false, py::arg("iodd") = none, py::arg("defMode") = none,
           "Default disconnect actions to be called within disconnect.")
      .def("_disconnectMaster", op::_disconnectMaster, py::arg("options") = none, py::arg("force") = false,
           py::arg("removeDriverOrigin") = false, py::arg("checkOnly") = false);
}

}  // namespace fw::master
