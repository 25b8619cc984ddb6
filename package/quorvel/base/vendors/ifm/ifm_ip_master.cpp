// ifm_ip_master.cpp — IfmIpMasterDriver: construction, connect and disconnect, master information,
// event status, the event-check switch, the master-communication check, the callback address, pushed
// event subscriptions and the clean-up of subscriptions left in the master.
// Tests: tests/vendors/test_ifm_ip_master.py.
#include <optional>

#include "vendors/ifm/ifm.hpp"
#include "vendors/common/master_init.hpp"

namespace vend::ifm::ipmaster {

using namespace pybind11::literals;

py::object baseDrv(py::handle self) {
  return self.attr(QV_ID("baseDrv"));
}

py::object statOf(py::handle self, py::object port) {
  return qv::callMethod(self, QV_ID("_getStat"), port);
}

py::object cid(py::handle self) {
  return baseDrv(self).attr(QV_ID("_cid"));
}

// ---------------------------------------------------------------- life cycle

py::object init(py::object self, py::object base, py::object target, py::object options, py::object connect) {
  qv::global("IfmMasterDriver").attr(QV_ID("__init__"))(self, base, target, options, connect, 0);
  qv::global("IpMasterDriver").attr(QV_ID("__init__"))(self, base, target, options, connect);
  self.attr(QV_ID("_commAddr")) = qv::address(self);
  self.attr(QV_ID("_sendRcv")) = base.attr(QV_ID("_sendRcv"));
  self.attr(QV_ID("_urlStart")) = "http://";
  self.attr(QV_ID("_netip")) = qv::callMethod(self, QV_ID("_initEventCallbackIp"));
  self.attr(QV_ID("_netport")) = base.attr(QV_ID("_eventListenPort"));
  self.attr(QV_ID("minEventcheckTime")) = 1.0;
  self.attr(QV_ID("commands")) = qv::global("IfmMasterDriver").attr(QV_ID("IfmMasterCommands"))(self);
  master_init::connectAsAsked(self, options, connect, master_init::ConnectedBy::Method);
  return py::none();
}

py::object connect(py::object self, py::object options, py::object check, py::object activatePorts) {
  py::object addr = qv::address(self);
  if (qv::truthy(qv::callMethod(self, QV_ID("connected"))))
    qv::raiseT("DriverException", py::str("Master ") + py::str(addr) + py::str(" already connected."));
  double t0 = qv::now();
  py::object info = qv::callMethod(self, QV_ID("getMasterInfo"));
  if (!qv::truthy(info)) qv::raiseT("DriverException", py::str("ifm-IP master not found at ") + py::str(addr));
  py::object base = baseDrv(self);
  base.attr(QV_ID("_lastEventCheckTime"))[addr] = qv::now();
  base.attr(QV_ID("_eventCheckDisabled"))[addr] = 0;
  qv::callMethod(self, QV_ID("_getTree"));
  qv::callMethod(self, QV_ID("_unsubscribeTimers"));
  bool full = !qv::truthy(check);
  if (full) {
    if (qv::compare(self.attr(QV_ID("numPorts")), py::int_(0), Py_EQ)) qv::callMethod(self, QV_ID("_getNumPorts"), options);
    if (qv::truthy(activatePorts)) qv::callMethod(self, QV_ID("_activatePorts"), py::none(), options);
  }
  qv::commonDrivers().attr(QV_ID("addActiveMasterDriver"))(addr, self);
  if (full) qv::callMethod(self, QV_ID("_connectStat"), qv::now() - t0);
  self.attr(QV_ID("_connected")) = true;
  if (full) qv::withThreadLock(self, [&] { qv::callMethod(self, QV_ID("_setupEventTimer")); });
  return py::none();
}

py::object connected(py::object self) {
  return py::bool_(qv::truthy(self.attr(QV_ID("_connected"))));
}

py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check) {
  if (!qv::truthy(qv::callMethod(self, QV_ID("connected"))) && !qv::truthy(removeDriverOrigin))
    qv::raiseT("DriverException", py::str("Master ") + py::str(qv::address(self)) + py::str(" already disconnected."));
  py::object abstract = qv::global("IoddMasterDriver");
  abstract.attr(QV_ID("_disconnectMaster"))(self, options, force, "checkOnly"_a = true);
  if (!qv::truthy(force)) {
    qv::callMethod(self, QV_ID("_disconnectDefault"), py::none(), options, check);
    self.attr(QV_ID("_connected")) = false;
    abstract.attr(QV_ID("_disconnectMaster"))(self, options, force, removeDriverOrigin);
    return py::none();
  }
  // Forced: a master that no longer answers must not keep the driver connected or its listener
  // running. Every step runs; the first failure is raised once the master is down.
  std::optional<py::error_already_set> failed;
  try {
    qv::callMethod(self, QV_ID("_disconnectDefault"), py::none(), options, check);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    failed = std::move(e);
  }
  self.attr(QV_ID("_connected")) = false;
  try {
    abstract.attr(QV_ID("_disconnectMaster"))(self, options, force, removeDriverOrigin);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    if (!failed) failed = std::move(e);
  }
  if (failed) throw std::move(*failed);
  return py::none();
}

py::object getMasterInfo(py::object self) {
  self.attr(QV_ID("_masterInfo")) = baseDrv(self).attr(QV_ID("getMasterInfo"))(qv::address(self), statOf(self, py::int_(-1)));
  return self.attr(QV_ID("_masterInfo"));
}

// ---------------------------------------------------------------- status

py::object getStatusEventAvailable(py::object self, py::object port) {
  py::tuple split = qv::callMethod(self, QV_ID("_getEventPorts"), port);
  py::list subsPorts = py::list(split[0]), directPorts = py::list(split[1]);
  py::object numPorts = self.attr(QV_ID("numPorts"));
  py::object ret = py::none();
  if (subsPorts.size() > 0 && !self.attr(QV_ID("_eventTimer")).is_none()) {
    py::object which = port.is_none() ? py::object(py::none()) : py::object(subsPorts[0]);
    ret = baseDrv(self).attr(QV_ID("_getStatusEventAvailableFromBuffer"))(qv::address(self), which, numPorts);
  }
  if (directPorts.size() > 0) {
    if (port.is_none()) {
      py::list dret = qv::callMethod(self, QV_ID("_getStatusEventAvailableDirect"), directPorts);
      if (ret.is_none()) ret = py::list(qv::builtin("list")(py::make_tuple(false)) * numPorts);
      py::list all = ret;
      for (std::size_t i = 0; i < directPorts.size(); ++i) {
        long long p = qv::index(directPorts[i]);
        // ports counted after a check-only connection may lie beyond the list: it grows to hold them
        while (static_cast<long long>(all.size()) <= p) all.append(false);
        all[p] = dret[i];
      }
    } else {
      ret = qv::callMethod(self, QV_ID("_getStatusEventAvailableDirect"), directPorts[0]);
    }
  }
  if (ret.is_none())
    ret = port.is_none() ? py::object(qv::builtin("list")(py::make_tuple(false)) * numPorts) : py::object(py::bool_(false));
  return ret;
}

py::object getStatusPdInvalid(py::object, py::object) {
  qv::raiseT("NotSupportedError");
}

py::object disableEventChecking(py::object self) {
  py::object counters = baseDrv(self).attr(QV_ID("_eventCheckDisabled"));
  py::object addr = qv::address(self);
  counters[addr] = qv::getOr(counters, addr, py::int_(0)) + py::int_(1);
  return py::none();
}

py::object enableEventChecking(py::object self) {
  py::object counters = baseDrv(self).attr(QV_ID("_eventCheckDisabled"));
  py::object addr = qv::address(self);
  counters[addr] = qv::getOr(counters, addr, py::int_(0)) - py::int_(1);
  return py::none();
}

// Before the first stream the master has no queue yet: nothing is queued then.
py::object hasData(py::object self) {
  py::object queue = qv::getOr(baseDrv(self).attr(QV_ID("_pdStreamBuffer")), qv::address(self), py::none());
  if (queue.is_none() || qv::truthy(queue.attr(QV_ID("empty"))())) return py::make_tuple(0, py::bytes());
  py::object item;
  try {
    item = queue.attr(QV_ID("get_nowait"))();
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, qv::import("queue").attr(QV_ID("Empty")))) throw;
    return py::make_tuple(0, py::bytes());
  }
  return py::make_tuple(py::len(item), item);
}

py::object checkMasterComm(py::object self, py::object stat) {
  double t0 = qv::now();
  py::object base = baseDrv(self);
  py::object addr = qv::address(self);
  py::object disabled = qv::getOr(base.attr(QV_ID("_eventCheckDisabled")), addr, py::int_(0));
  double last = qv::getOr(base.attr(QV_ID("_lastEventCheckTime")), addr, py::float_(0.0)).cast<double>();
  if (qv::compare(disabled, py::int_(0), Py_EQ) && t0 - last >= self.attr(QV_ID("minEventcheckTime")).cast<double>())
    self.attr(QV_ID("_getTlg"))("/deviceinfo/serialnumber/getdata", stat, "timeout"_a = 2.0);
  return py::none();
}

// ---------------------------------------------------------------- callback address

py::object getSubscriptionCallback(py::object self, py::object callbackAddr) {
  py::str start(self.attr(QV_ID("_urlStart")));
  if (qv::isPyTuple(callbackAddr)) {
    py::tuple t = callbackAddr;
    py::object path = t.size() == 3 ? py::object(t[2]) : baseDrv(self).attr(QV_ID("_cbAdr"));
    return qv::add(start + py::str(t[0]) + py::str(":") + py::str(t[1]), path);
  }
  if (PyUnicode_Check(callbackAddr.ptr()) && qv::truthy(callbackAddr) &&
      !qv::truthy(callbackAddr.attr(QV_ID("startswith"))("/")))
    return callbackAddr;
  py::object path = callbackAddr.is_none() ? baseDrv(self).attr(QV_ID("_cbAdr")) : callbackAddr;
  return qv::add(start + py::str(self.attr(QV_ID("_netip"))) + py::str(":") + py::str(self.attr(QV_ID("_netport"))),
                 path);
}

py::object initEventCallbackIp(py::object self) {
  return qv::global("TcpListenerBaseDriver").attr(QV_ID("_initCallbackIp"))(qv::address(self));
}

py::object getEventCallbackAddr(py::object self) {
  return py::make_tuple(self.attr(QV_ID("_netip")), self.attr(QV_ID("_netport")));
}

// ---------------------------------------------------------------- pushed events

py::object processEvent(py::object self, py::object port, py::object ret, py::object addr, py::object parseRawEvent,
                        py::object processMasterEvents, py::object store) {
  return baseDrv(self).attr(QV_ID("_processEvent"))(port, ret, addr, parseRawEvent, processMasterEvents, store);
}

py::object addEventListener(py::object self, py::object port) {
  py::tuple netAddr = qv::callMethod(self, QV_ID("_getEventCallbackAddr"));
  try {
    self.attr(QV_ID("_subscribeIolEvents"))(port, py::none(), statOf(self, port), "cid"_a = cid(self));
    baseDrv(self).attr(QV_ID("_startEventListener"))(qv::address(self), port, netAddr);
  } catch (py::error_already_set& e) {
    if (!qv::matchesT(e, "VarnixException")) throw;
    qv::logger().attr(QV_ID("debug"))(py::str("ifm failed to subscribe IO-Link events at ") + py::str(qv::address(self)) +
                                      py::str(" port ") + py::str(port) + py::str(": callback ") +
                                      py::str(netAddr[0]) + py::str(":") + py::str(netAddr[1]) + py::str(": ") +
                                      py::str(e.value()) + py::str(". Use polling instead..."));
  }
  return py::none();
}

py::object removeEventListener(py::object self, py::object port) {
  py::object netAddr = qv::callMethod(self, QV_ID("_getEventCallbackAddr"));
  try {
    self.attr(QV_ID("_unsubscribeIolEvents"))(port, py::none(), statOf(self, port), "cid"_a = cid(self));
  } catch (py::error_already_set&) {
    // A master out of reach cannot end its subscription, but the port leaves the listener all the same:
    // otherwise its thread runs on for a master that is gone. The failure still reaches the caller.
    baseDrv(self).attr(QV_ID("_stopEventListener"))(qv::address(self), port, netAddr);
    throw;
  }
  baseDrv(self).attr(QV_ID("_stopEventListener"))(qv::address(self), port, netAddr);
  return py::none();
}

py::object connectedDevPorts(py::handle self) {
  return qv::commonDrivers().attr(QV_ID("getConnectedDevPorts"))(qv::address(self));
}

py::object startEventCallback(py::object self) {
  for (py::handle port : connectedDevPorts(self)) qv::callMethod(self, QV_ID("_addEventListener"), port);
  return py::none();
}

// The master's refusal of a request, as distinct from a link that failed.
bool answered(const py::error_already_set& e) {
  py::object code = py::getattr(e.value(), QV_ID("code"), py::none());
  return PyLong_Check(code.ptr()) && code.cast<long long>() >= 100;
}

// A port the listener does not hold is still unsubscribed: its subscription went out even when the
// listener could not be bound, and would stay at the master. Its device driver may have ended it
// already (a registry that closes the devices before their master), so the master's refusal of one it
// no longer holds is passed over, and the listener, which holds nothing for the port, is not asked.
py::object stopEventCallback(py::object self, py::object) {
  for (py::handle item : connectedDevPorts(self)) {
    py::object port = py::reinterpret_borrow<py::object>(item);
    if (qv::truthy(qv::callMethod(self, QV_ID("_hasEventListener"), port))) {
      qv::callMethod(self, QV_ID("_removeEventListener"), port);
      continue;
    }
    try {
      self.attr(QV_ID("_unsubscribeIolEvents"))(port, py::none(), statOf(self, port), "cid"_a = cid(self));
    } catch (py::error_already_set& e) {
      if (!qv::matchesT(e, "RequestException") || !answered(e)) throw;
    }
  }
  return py::none();
}

py::object hasEventListener(py::object self, py::object port) {
  return baseDrv(self).attr(QV_ID("_hasEventSubscribedPort"))(qv::address(self), port);
}

// ---------------------------------------------------------------- leftovers in the master

py::object disableSmobAll(py::object self, py::object stat) {
  py::object master = qv::global("IfmMasterDriver");
  py::list adrs;
  long long n = qv::index(self.attr(QV_ID("numPorts")));
  for (long long p = 0; p < n; ++p)
    adrs.append(py::str(master.attr(QV_ID("_getPortAdr"))(p)) + py::str("senddatatosmob"));
  py::dict values = self.attr(QV_ID("_getTlgMulti"))(adrs, stat,
                                   "strip"_a = master.attr(QV_ID("STR_IOLINK_MASTER")));
  py::list ports;
  for (py::handle item : values.attr(QV_ID("items"))())
    if (qv::truthy(item[py::int_(1)])) ports.append(master.attr(QV_ID("_parseAdrPort"))(item[py::int_(0)], 5));
  if (ports.size() > 0) qv::log("info", "ifm disable all smobs: %s ports %s", qv::address(self), ports);
  for (py::handle port : ports) qv::callMethod(self, QV_ID("_disableSmobPort"), port, stat);
  qv::callMethod(self, QV_ID("_unsubscribeSmobTimer"));
  return py::none();
}

bool treeHoldsTimer(py::object self, int idx) {
  py::object tree = qv::callMethod(self, QV_ID("_getTree"));
  py::object counter = qv::global("IfmMasterDriver").attr(QV_ID("_getTimerCounterAdr"))(idx);
  return qv::truthy(qv::global("IfmCommDriver").attr(QV_ID("_hasService"))(tree, counter));
}

// Clearing a leftover is housekeeping: a master refuses to report or end a subscription it does not
// hold, which is every master this host never subscribed on, and that must not stop a connect or a
// stream start. Only the master's answer is passed over: a link that fails here fails the caller.
void clearTimer(py::object self, int idx, py::object callbackAddr, py::object cidValue) {
  try {
    self.attr(QV_ID("_unsubscribeTimer"))(idx, callbackAddr, statOf(self, py::int_(-1)), "cid"_a = cidValue,
                                          "check"_a = true);
  } catch (py::error_already_set& e) {
    if (!qv::matchesT(e, "RequestException") || !answered(e)) throw;
    qv::log("debug", "ifm (%s): timer[%s] subscription not cleared: %s", qv::address(self), idx,
            py::str(e.value()));
  }
}

py::object unsubscribeSmobTimer(py::object self) {
  clearTimer(self, 0, py::str("/"), py::int_(5002));
  return py::none();
}

py::object unsubscribeTimers(py::object self) {
  qv::callMethod(self, QV_ID("_unsubscribeSmobTimer"));
  for (int idx : {1, 2})
    if (treeHoldsTimer(self, idx)) clearTimer(self, idx, py::none(), cid(self));
  return py::none();
}

}  // namespace vend::ifm::ipmaster

namespace vend::ifm {

void bindIfmIpMasterDriver(qv::ClassDef& c) {
  namespace op = ipmaster;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .def("connect", op::connect, arg("options") = none, arg("check") = false, arg("activatePorts") = true,
           "Connects the master: reads its information and data tree, clears timer subscriptions left in it "
           "and, unless `check` is true, counts its ports, activates them (`activatePorts`) and starts the "
           "event check; returns None.\nRaises DriverException when already connected or when no ifm master "
           "answers.")
      .def("connected", op::connected,
           "Retrieve connection state.\nReturns True while the master is connected.")
      .def("disconnect", op::disconnect, arg("options") = none, arg("force") = false,
           arg("removeDriverOrigin") = false, arg("check") = false,
           "Disconnects the master and drops its registration (`removeDriverOrigin` also when it is not "
           "connected); returns None.\nRaises DriverException when the master is already disconnected.")
      .def("getMasterInfo", op::getMasterInfo,
           "Reads the master's device information (through the base driver) and keeps it; returns it as a "
           "dict.\nRaises RequestException when the master refuses or cannot be reached.")
      .def("getStatusEventAvailable", op::getStatusEventAvailable, arg("port") = none,
           "Tells whether an event waits on `port`; returns a bool, or a list of bools over all ports for "
           "None. Ports with pushed events are looked up in the buffer, the others polled, and an event "
           "found is kept for readEvent.")
      .def("getStatusPdInvalid", op::getStatusPdInvalid, arg("port"),
           "Not supported by ifm masters.\nRaises NotSupportedError.")
      .def("disableEventChecking", op::disableEventChecking,
           "Suspends the event check of this master (counted: each call needs an enableEventChecking); "
           "returns None.")
      .def("enableEventChecking", op::enableEventChecking,
           "Undoes one disableEventChecking; returns None. One call too many leaves the count below zero, "
           "which holds the check back until the next disableEventChecking or connect.")
      .def("_hasData", op::hasData)
      .def("_checkMasterComm", op::checkMasterComm, arg("stat"))
      .def("_processEvent", op::processEvent, arg("port"), arg("ret"), arg("address"), arg("parseRawEvent"),
           arg("processMasterEvents") = none, arg("store") = true)
      .def("_getSubscriptionCallback", op::getSubscriptionCallback, arg("callbackAddr"))
      .def("_initEventCallbackIp", op::initEventCallbackIp)
      .def("_getEventCallbackAddr", op::getEventCallbackAddr)
      .def("_startEventCallback", op::startEventCallback)
      .def("_stopEventCallback", op::stopEventCallback, arg("disconnect") = false)
      .def("_hasEventListener", op::hasEventListener, arg("port"))
      .def("_addEventListener", op::addEventListener, arg("port"))
      .def("_removeEventListener", op::removeEventListener, arg("port"))
      .def("_disableSmobAll", op::disableSmobAll, arg("stat"))
      .def("_unsubscribeTimers", op::unsubscribeTimers)
      .def("_unsubscribeSmobTimer", op::unsubscribeSmobTimer)
      .def_static("getMinEventCheckPeriod", [] { return 1.0; },
                  "Returns the shortest event-check period of the master, 1.0 s.");
  bindIfmIpStream(c);
}

}  // namespace vend::ifm
