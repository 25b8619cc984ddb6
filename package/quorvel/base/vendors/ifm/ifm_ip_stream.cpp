// ifm_ip_stream.cpp — process-data streaming of IfmIpMasterDriver by the master's pushes: the start
// (smob way on timer 0, or a timer), the stream parser and stop, and the timer subscriptions kept in
// step with the base driver's listener registry.
// Tests: tests/vendors/test_ifm_ip_stream.py.
#include "vendors/ifm/ifm.hpp"

namespace vend::ifm::ipstream {

using namespace pybind11::literals;

py::object baseDrv(py::handle self) {
  return self.attr(QV_ID("baseDrv"));
}

py::object pdInAdrs(py::handle ports) {
  return qv::global("IfmMasterDriver").attr(QV_ID("_getPdInAdrs"))(ports);
}

// The elements of (this master, timer idx) at the listener netAddr, in registry order.
py::list timerElements(py::handle self, py::handle idx, py::handle netAddr) {
  py::list out;
  py::object entries = baseDrv(self).attr(QV_ID("_getTimerListenerAddrAdrs"))(netAddr);
  if (entries.is_none()) return out;
  py::object addr = qv::address(self);
  for (py::handle entry : py::list(entries))
    if (qv::compare(entry[py::int_(0)], addr, Py_EQ) && qv::compare(entry[py::int_(1)], idx, Py_EQ)) out.append(entry[py::int_(2)]);
  return out;
}

// ---------------------------------------------------------------- timer subscriptions

py::object resubscribeTimer(py::object self, py::object idx, py::object netAddr, py::object add, py::object remove) {
  py::list current = timerElements(self, idx, netAddr);
  if (qv::truthy(add)) {
    for (py::handle adr : add)
      if (qv::contains(current, adr))
        qv::raiseT("DriverException",
                   py::str("ifm timer cannot add elements: already registered for timer ") + py::str(idx));
    for (py::handle adr : add) current.append(adr);
  }
  if (qv::truthy(remove)) {
    for (py::handle adr : remove) {
      if (!qv::contains(current, adr))
        qv::raiseT("DriverException",
                   py::str("ifm timer cannot remove elements: not registered for timer ") + py::str(idx));
      current.attr(QV_ID("remove"))(adr);
    }
  }
  py::object s = qv::stat(self, py::int_(-1));
  py::object cid = baseDrv(self).attr(QV_ID("_cid"));
  if (current.size() > 0)
    self.attr(QV_ID("_subscribeTimer"))(idx, py::none(), current, s, "cid"_a = cid);
  else
    self.attr(QV_ID("_unsubscribeTimer"))(idx, py::none(), s, "cid"_a = cid);
  return py::none();
}

py::object addTimerListener(py::object self, py::object idx, py::object adrs, py::object dtMs, py::object netAddr) {
  try {
    self.attr(QV_ID("_resubscribeTimer"))(idx, netAddr, "add"_a = adrs);
    baseDrv(self).attr(QV_ID("_startTimerListener"))(qv::address(self), idx, adrs, dtMs, netAddr);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    qv::log("debug", "ifm failed to subscribe timer %s at %s: callback %s:%s: %s. Use polling instead...", idx,
            qv::address(self), netAddr[py::int_(0)], netAddr[py::int_(1)], py::str(e.value()));
  }
  return py::none();
}

py::object removeTimerListener(py::object self, py::object idx, py::object adrs, py::object netAddr) {
  self.attr(QV_ID("_resubscribeTimer"))(idx, netAddr, "remove"_a = adrs);
  baseDrv(self).attr(QV_ID("_stopTimerListener"))(qv::address(self), idx, adrs, netAddr);
  return py::none();
}

// The registry holds the timer's elements of this master, not the index; they are looked up there.
py::object hasTimerListener(py::object self, py::object idx) {
  py::object netAddr = qv::callMethod(self, QV_ID("_getEventCallbackAddr"));
  return py::bool_(timerElements(self, idx, netAddr).size() > 0);
}

// ---------------------------------------------------------------- start, parse, stop

// True when every element of adrs stands registered for (this master, idx): the subscription held.
bool registered(py::handle self, py::handle idx, py::handle adrs, py::handle netAddr) {
  py::list now = timerElements(self, idx, netAddr);
  for (py::handle adr : adrs)
    if (!qv::contains(now, adr)) return false;
  return true;
}

py::object startPdListener(py::object self, py::object ports, py::object dtMsIn) {
  py::object dtMs = qv::builtin("int")(dtMsIn);
  long long dt = qv::index(dtMs);
  py::object netAddr = qv::callMethod(self, QV_ID("_getEventCallbackAddr"));
  py::object base = baseDrv(self);
  py::object addr = qv::address(self);
  bool smobEnabled = qv::truthy(base.attr(QV_ID("_smobEnabled")));
  py::object timersEnabled = base.attr(QV_ID("_timersEnabled"));
  py::object s = qv::stat(self, py::int_(-1));
  py::object adrs = pdInAdrs(ports);
  auto smobDt = [&] { return qv::index(base.attr(QV_ID("_getSmobListenerDtMs"))(addr)); };
  bool ok = smobEnabled && dt >= 500 && (smobDt() == 0 || smobDt() == dt);
  if (ok) {
    if (smobDt() == 0) {
      qv::callMethod(self, QV_ID("_setSmobAddr"), self.attr(QV_ID("_netip")), s);
      qv::callMethod(self, QV_ID("_setSmobInterval"), dtMs, s);
      if (qv::truthy(base.attr(QV_ID("_smobUseTimer0")))) {
        qv::callMethod(self, QV_ID("_disableSmobAll"), s);
        qv::callMethod(self, QV_ID("_addTimerListener"), 0, adrs, dtMs, netAddr);
        ok = registered(self, py::int_(0), adrs, netAddr);
      } else {
        base.attr(QV_ID("_startSmobListener"))(addr, ports, dtMs, netAddr);
        for (py::handle port : ports) qv::callMethod(self, QV_ID("_enableSmobPort"), port, s);
      }
    }
  } else if (dt >= 50) {
    py::object withIntervals = self.attr(QV_ID("_timerWithIntervals"));
    for (py::handle tmr : timersEnabled) {
      long long recorded = qv::index(base.attr(QV_ID("_getTimerListenerDtMs"))(tmr, addr));
      ok = qv::contains(withIntervals, tmr) && (recorded == 0 || recorded == dt);
      if (!ok) continue;
      if (recorded == 0) qv::callMethod(self, QV_ID("_setTimerInterval"), tmr, dtMs, s);
      qv::callMethod(self, QV_ID("_addTimerListener"), tmr, adrs, dtMs, netAddr);
      // a subscription that failed leaves the stream to timed sampling
      ok = registered(self, tmr, adrs, netAddr);
      break;
    }
  }
  return py::make_tuple(ok ? 0 : -1, dtMs);
}

py::object streamProcessDataStartCmd(py::object self, py::object port, py::object sampleTimeMs,
                                     py::object timedSampling) {
  py::tuple limits = qv::callMethod(self, QV_ID("getStreamingSpec"));
  py::object minDt = limits[0], scale = limits[1], maxDt = limits[2], minDtTimedMs = limits[3];
  py::tuple setup =
      qv::callMethod(self, QV_ID("_checkStreamSetup"), sampleTimeMs, scale, minDt, maxDt, minDtTimedMs, timedSampling);
  py::object dt = setup[0];
  scale = setup[1];
  if (qv::truthy(setup[2])) return py::make_tuple(-1, dt * scale);
  qv::callMethod(self, QV_ID("clearStreamBuffer"));
  py::list ports;
  ports.append(port);
  py::tuple ret = qv::callMethod(self, QV_ID("_startPdListener"), ports, sampleTimeMs);
  py::object code = ret[0];
  if (timedSampling.is_none() && !qv::compare(code, py::int_(0), Py_EQ)) {
    py::tuple timed =
        qv::callMethod(self, QV_ID("_checkStreamSetup"), sampleTimeMs, scale, minDt, maxDt, minDtTimedMs, true);
    if (qv::compare(code, py::int_(-1), Py_EQ))
      qv::log("info", "%s: PD streaming not possible, switch to timed sampling", qv::address(self));
    else
      qv::log("info", "%s: PD streaming failed (%s), switch to timed sampling", qv::address(self), code);
    return py::make_tuple(-1, timed[0] * timed[1]);
  }
  if (ret.size() >= 2) dt = ret[1];
  return py::make_tuple(code, dt * scale);
}

py::object parseStreamProcessDataCmd(py::object self, py::object data, py::object) {
  if (!qv::truthy(data)) return py::none();
  return data[py::int_(2)][self.attr(QV_ID("_pdPort"))];
}

py::object stopPdListener(py::object self, py::object ports) {
  py::object netAddr = qv::callMethod(self, QV_ID("_getEventCallbackAddr"));
  py::object base = baseDrv(self);
  py::object addr = qv::address(self);
  py::object smob = base.attr(QV_ID("_getSmobListenerAddrPorts"))(netAddr);
  if (qv::truthy(smob)) {
    py::list stop;
    for (py::handle port : ports)
      if (qv::contains(smob, py::make_tuple(addr, port))) stop.append(port);
    if (stop.size() > 0) {
      base.attr(QV_ID("_stopSmobListener"))(addr, stop, netAddr);
      for (py::handle port : ports)
        qv::callMethod(self, QV_ID("_disableSmobPort"), port, qv::stat(self, py::reinterpret_borrow<py::object>(port)));
    }
  }
  py::object adrs = pdInAdrs(ports);
  for (py::handle tmr : base.attr(QV_ID("_getTimerActiveIndexes"))(addr)) {
    py::list registeredNow = timerElements(self, tmr, netAddr);
    py::list stop;
    for (py::handle adr : adrs)
      if (qv::contains(registeredNow, adr)) stop.append(adr);
    if (stop.size() > 0) qv::callMethod(self, QV_ID("_removeTimerListener"), tmr, stop, netAddr);
  }
  return py::none();
}

py::object streamProcessDataStopCmd(py::object self) {
  py::list ports;
  ports.append(self.attr(QV_ID("_pdPort")));
  qv::callMethod(self, QV_ID("_stopPdListener"), ports);
  return py::none();
}

}  // namespace vend::ifm::ipstream

namespace vend::ifm {

void bindIfmIpStream(qv::ClassDef& c) {
  namespace op = ipstream;
  using py::arg;
  py::object none = py::none();
  c.def("streamProcessDataStartCmd", op::streamProcessDataStartCmd, arg("port"), arg("sampleTimeMs") = 100,
        arg("timedSampling") = none,
        "Starts streaming the input process data of `port` every `sampleTimeMs`: pushed by the master (smob "
        "from 500 ms, else a timer from 50 ms), else timed sampling; returns (0, interval in ms) when the "
        "master pushes, (-1, interval in ms) for timed sampling (also when a push subscription fails and "
        "`timedSampling` is None).\nRaises DriverException for a sample time outside the limits.")
      .def("parseStreamProcessDataCmd", op::parseStreamProcessDataCmd, arg("data"), arg("finish"),
           "Returns the streamed port's input process data from a pushed sample `data` (None for none).")
      .def("streamProcessDataStopCmd", op::streamProcessDataStopCmd,
           "Stops the master's pushes of the streamed port (smob and timer subscriptions); returns None.")
      .def("_startPdListener", op::startPdListener, arg("ports"), arg("dtMs"))
      .def("_stopPdListener", op::stopPdListener, arg("ports"))
      .def("_hasTimerListener", op::hasTimerListener, arg("idx"))
      .def("_addTimerListener", op::addTimerListener, arg("idx"), arg("adrs"), arg("dtMs"), arg("netAddr"))
      .def("_removeTimerListener", op::removeTimerListener, arg("idx"), arg("adrs"), arg("netAddr"))
      .def("_resubscribeTimer", op::resubscribeTimer, arg("idx"), arg("netAddr"), arg("add") = none,
           arg("remove") = none);
}

}  // namespace vend::ifm
