// rir_usb_link.cpp — RirUsbSerialMasterDriver: construction and the telegram link over the serial
// handle: one request, one answer; events and stream samples the master sends of its own accord are
// diverted on the way; what is left of an earlier exchange never answers a later request.
// Tests: tests/vendors/test_rir_usb_link.py, test_rir_usb_master.py.
#include "vendors/common/master_init.hpp"
#include "vendors/common/serial_line.hpp"
#include "vendors/rir/line_wait.hpp"
#include "vendors/rir/rir.hpp"
#include "vendors/rir/rir_usb.hpp"

#include <limits>

namespace vend::rir::usb::link {

using namespace pybind11::literals;
using ::rir::Bytes;

py::object serialModule() {
  return qv::global("serial");
}

py::object handleOf(py::object self) {
  py::object handle = self.attr(QV_ID("handle"));
  if (handle.is_none()) qv::raiseT("MasterNotConnectedException");
  return handle;
}

py::object asTelegram(py::object data) {
  if (py::isinstance<py::str>(data)) return py::type::of(py::bytes()).attr(QV_ID("fromhex"))(data);
  return data;
}

// An event goes to the event buffers; a stream sample to the stream queue while a stream runs.
void divert(py::object self, const Bytes& telegram) {
  py::bytes t = wire::toBytes(telegram);
  if (::rir::usb::kindOf(telegram.data(), telegram.size()) == ::rir::usb::Kind::Event) {
    qv::callMethod(self, QV_ID("_processEventRir"), t);
    return;
  }
  if (self.attr(QV_ID("_pdTimer")).is_none()) return;
  py::object queue = qv::callMethod(self, QV_ID("getStreamBuffer"));
  if (queue.is_none()) {
    qv::callMethod(self, QV_ID("clearStreamBuffer"));
    queue = qv::callMethod(self, QV_ID("getStreamBuffer"));
  }
  queue.attr(QV_ID("put"))(t);
}

// What waits before a request is left over: unsolicited telegrams are still delivered, late answers
// and broken bytes are dropped, so that they cannot pass for the answer to come. Nothing is awaited:
// only what is there already. Only who holds the line (the master's lock) may drain it: what waits may
// be another exchange's answer.
void drain(py::object self, py::object handle) {
  ::rir::usb::Deframer d(wire::bytesOf(self.attr(QV_ID("nextdata"))));
  self.attr(QV_ID("nextdata")) = py::bytes("");
  long long waiting = qv::mayHaveInput(handle) ? qv::index(handle.attr(QV_ID("in_waiting"))) : 0;
  if (waiting > 0) {
    Bytes more = wire::bytesOf(handle.attr(QV_ID("read"))(waiting));
    d.feed(more.data(), more.size());
  }
  for (;;) {
    const std::size_t flushes = d.flushes();
    std::optional<Bytes> t = d.next();
    if (!t) {
      if (d.flushes() == flushes) break;
      trace("RIR-USB %s: dropped %s", self.attr(QV_ID("address")), wire::toBytes(d.flushed()));
      continue;
    }
    if (::rir::usb::kindOf(t->data(), t->size()) == ::rir::usb::Kind::Answer) {
      trace("RIR-USB %s: dropped late %s", self.attr(QV_ID("address")), wire::toBytes(*t));
      if (t->size() >= ::rir::usb::kMinTelegram) line::lateCame(self, self.attr(QV_ID("address")));
      continue;
    }
    divert(self, *t);
  }
  if (!d.pending().empty())
    trace("RIR-USB %s: dropped %s", self.attr(QV_ID("address")), wire::toBytes(d.pending()));
}

// After a failed read the rest of that answer may still come: nothing of it is kept.
void clearAfterFailure(py::object self) {
  self.attr(QV_ID("nextdata")) = py::bytes("");
  py::object handle = self.attr(QV_ID("handle"));
  if (handle.is_none()) return;
  try {
    handle.attr(QV_ID("reset_input_buffer"))();
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, qv::builtin("Exception"))) throw;
  }
}

void addStat(py::object stat, const char* measure, py::object value) {
  if (stat.is_none()) return;
  stat.attr(measure).attr(QV_ID("add"))(value);
}

double readTimeout(py::handle handle) {
  py::object t = handle.attr(QV_ID("timeout"));
  return t.is_none() ? -1.0 : t.cast<double>();
}

// A telegram whose marker byte is wrong where one is awaited fails the receive at once, as its check
// would: "Invalid data format: " and its bytes, as far as its length goes and they are there.
void refuseFlushed(py::object self, const ::rir::usb::Deframer& d, std::size_t flushesBefore) {
  if (d.flushes() == flushesBefore) return;
  Bytes bad = d.flushed();
  const std::size_t declared = static_cast<std::size_t>(bad[0]) | static_cast<std::size_t>(bad[1]) << 8;
  py::object handle = self.attr(QV_ID("handle"));
  if (bad.size() < declared && !handle.is_none()) {
    const auto waiting = static_cast<std::size_t>(qv::index(handle.attr(QV_ID("in_waiting"))));
    if (waiting > 0) {
      Bytes rest = wire::bytesOf(handle.attr(QV_ID("read"))(std::min(declared - bad.size(), waiting)));
      bad.insert(bad.end(), rest.begin(), rest.end());
    }
  }
  if (bad.size() > declared) bad.resize(declared);
  qv::raiseT("DriverException", "Invalid data format: " + ::rir::hexText(bad.data(), bad.size(), "."));
}

// Reads until one whole telegram is cut; the reading stops after `_recvRetries` empty reads, and at
// `deadline` (steady clock) however many unasked telegrams came before.
Bytes receiveOne(py::object self, ::rir::usb::Deframer& d, py::object stat, double deadline) {
  const std::size_t flushesBefore = d.flushes();
  if (std::optional<Bytes> t = d.next()) return *t;
  refuseFlushed(self, d, flushesBefore);
  py::object handle = handleOf(self);
  const long long retries = qv::index(self.attr(QV_ID("_recvRetries")));
  const double timeout = readTimeout(handle);
  const double t0 = qv::now();
  long long retry = 0;
  bool deadlineHit = false;
  std::optional<Bytes> telegram;
  while (!telegram) {
    long long count = static_cast<long long>(d.missing());
    if (count == 0) count = std::max(1LL, static_cast<long long>(qv::index(handle.attr(QV_ID("in_waiting")))));
    const double left = deadline - line::steadyNow();
    Bytes got;
    if (left <= 0) {
      ++retry;
      deadlineHit = true;
      break;
    }
    if (timeout > 0 && left < timeout) {
      // The last read may not outlast the deadline: it takes only what is there by then.
      if (line::readableWithin(handle, left)) {
        const long long waiting = qv::index(handle.attr(QV_ID("in_waiting")));
        got = wire::bytesOf(handle.attr(QV_ID("read"))(std::max(1LL, std::min(count, waiting))));
      }
    } else {
      got = wire::bytesOf(handle.attr(QV_ID("read"))(count));
    }
    if (got.empty()) {
      if (++retry >= retries) break;
      continue;
    }
    const std::size_t flushes = d.flushes();
    d.feed(got.data(), got.size());
    telegram = d.next();
    refuseFlushed(self, d, flushes);
  }
  addStat(stat, "receiveDuration", py::float_(qv::now() - t0));
  addStat(stat, "receiveRepeats", py::int_(retry));
  if (telegram) return *telegram;
  // Bytes still coming at the deadline are the start of a telegram on its way (the master's own, as like
  // as not), not a cut answer: what is missing is the answer in time.
  if (d.pending().empty() || deadlineHit)
    qv::raise(serialModule().attr(QV_ID("SerialTimeoutException")), "timed out");
  std::size_t expected = d.expected() ? d.expected() : 2;
  qv::raiseT("DriverException", qv::pformat("RIR-USB %s: not enough data received (%s/%s)",
                                            self.attr(QV_ID("address")), d.pending().size(), expected));
}

// The end of a whole receive: the handle's read time-out for each of `_recvRetries` reads, and a margin.
double receiveDeadline(py::object self) {
  py::object handle = self.attr(QV_ID("handle"));
  const double timeout = handle.is_none() ? -1.0 : readTimeout(handle);
  // Reads without a time-out of their own (none, or non-blocking) keep their own bound.
  if (timeout <= 0) return std::numeric_limits<double>::infinity();
  const long long retries =
      std::max(1LL, static_cast<long long>(qv::index(self.attr(QV_ID("_recvRetries")))));
  return line::steadyNow() + timeout * (static_cast<double>(retries) + line::kDeadlineMargin);
}

// What the receive does with a telegram: false for the answer it waits for (or one too short to read);
// events and stream samples are diverted.
bool setAside(py::object self, const Bytes& t) {
  if (t.size() < ::rir::usb::kMinTelegram) return false;
  if (::rir::usb::kindOf(t.data(), t.size()) == ::rir::usb::Kind::Answer) return false;
  divert(self, t);
  return true;
}

// The next answer (or telegram too short to read) by the steady time `until`; what else comes meanwhile
// is set aside as ever. A master-information answer is never taken as the newer one: it stays where it
// is, and the receive fails on it as on any such answer behind the answer.
std::optional<Bytes> nextAnswer(py::object self, ::rir::usb::Deframer& d, double until) {
  py::object handle = handleOf(self);
  for (;;) {
    if (::rir::usb::startsWithInfoAnswer(d.pending().data(), d.pending().size())) return std::nullopt;
    const std::size_t flushes = d.flushes();
    std::optional<Bytes> t = d.next();
    if (d.flushes() != flushes)
      trace("RIR-USB %s: resynchronised, dropped %s", self.attr(QV_ID("address")), wire::toBytes(d.flushed()));
    if (t) {
      trace("RIR-USB %s: recv %s", self.attr(QV_ID("address")), wire::toBytes(*t));
      if (!setAside(self, *t)) return t;
      continue;
    }
    const double left = until - line::steadyNow();
    if (left <= 0 || !line::readableWithin(handle, left)) return std::nullopt;
    const long long waiting = qv::index(handle.attr(QV_ID("in_waiting")));
    Bytes more = wire::bytesOf(handle.attr(QV_ID("read"))(std::max(1LL, waiting)));
    d.feed(more.data(), more.size());
  }
}

// `late`: the receive of an exchange, which takes the newest of the answers that come while answers to
// given-up requests are still owed (line::newestAnswer).
py::object receiveFromLine(py::object self, py::object stat, bool readStream, bool late) {
  self.attr(QV_ID("_lastEventCheckTime")) = qv::now();
  ::rir::usb::Deframer d(wire::bytesOf(self.attr(QV_ID("nextdata"))));
  self.attr(QV_ID("nextdata")) = py::bytes("");
  const double deadline = receiveDeadline(self);
  py::object address = self.attr(QV_ID("address"));
  Bytes t;
  try {
    for (;;) {
      t = receiveOne(self, d, stat, deadline);
      trace("RIR-USB %s: recv %s", address, wire::toBytes(t));
      if (readStream && t.size() >= ::rir::usb::kMinTelegram &&
          ::rir::usb::kindOf(t.data(), t.size()) == ::rir::usb::Kind::StreamSample)
        break;
      if (setAside(self, t)) continue;
      if (late) {
        py::object handle = handleOf(self);
        t = line::newestAnswer(
            self, address, std::move(t), readTimeout(handle),
            [&](double until) { return nextAnswer(self, d, until); },
            [&](const Bytes& older) { trace("RIR-USB %s: dropped late %s", address, wire::toBytes(older)); });
      }
      break;
    }
  } catch (py::error_already_set&) {
    clearAfterFailure(self);
    if (late) line::oweLate(self, address, 1);  // given up: the answer (or its rest) may still come
    throw;
  }
  // The bytes behind the telegram stay for the next receive, also when this one fails.
  py::bytes next = wire::toBytes(d.pending());
  self.attr(QV_ID("nextdata")) = next;
  if (t.size() < ::rir::usb::kMinTelegram) {
    if (late) line::oweLate(self, address, 1);
    qv::raiseT("DriverException", py::str("Received data too short: ") + wire::toBytes(t).attr(QV_ID("hex"))("."));
  }
  if (!readStream || ::rir::usb::kindOf(t.data(), t.size()) != ::rir::usb::Kind::StreamSample) {
    const Bytes& pending = d.pending();
    if (::rir::usb::startsWithInfoAnswer(pending.data(), pending.size()))
      qv::raiseT("DriverException", py::str("Receive failed: next = ") + py::repr(next));
  }
  return wire::toBytes(t);
}

py::object receive(py::object self, py::object stat, bool readStream, bool late = false) {
  py::object port = self.attr(QV_ID("handle"));
  return serial_line::exchangeOn(self, port, [&] { return receiveFromLine(self, stat, readStream, late); });
}

py::object _recvRIR(py::object self, py::object stat, py::object readStream) {
  return receive(self, stat, qv::truthy(readStream));
}

py::object _sendTMGdata(py::object self, py::object data, py::object wait) {
  trace("RIR-USB %s: send %s", self.attr(QV_ID("address")), data);
  py::object telegram = asTelegram(data);
  py::object handle = handleOf(self);
  // Sent on its own (a stream's stop takes no lock), a telegram leaves the line as it is.
  serial_line::send(self, handle, [&] { handle.attr(QV_ID("write"))(telegram); });
  double w = wait.cast<double>();
  if (w > 0) qv::sleep(w);
  return py::none();
}

py::object exchangeHeld(py::object self, py::object bytesdata, py::object stat, py::object wait) {
  const double t0 = qv::now();
  py::object handle = handleOf(self);
  py::object answer = serial_line::exchangeOn(self, handle, [&] {
    serial_line::send(self, handle, [&] { drain(self, handle); });
    qv::callMethod(self, QV_ID("_sendTMGdata"), bytesdata, wait);
    return qv::isOwnMember(self, "_recvRIR") ? receive(self, stat, false, true)
                                             : qv::callMethod(self, QV_ID("_recvRIR"), stat);
  });
  addStat(stat, "sendReceiveDuration", py::float_(qv::now() - t0));
  return answer;
}

py::object _sendTMGnoLock(py::object self, py::object bytesdata, py::object stat, py::object wait) {
  return exchangeHeld(self, bytesdata, stat, wait);
}

py::object _sendRIR(py::object self, py::object bytesdata, py::object stat, py::object wait) {
  qv::With held(self.attr(QV_ID("_threadLock")));
  return qv::callMethod(self, QV_ID("_sendTMGnoLock"), bytesdata, stat, wait);
}

py::object _processTMGmsg(py::object, py::object ret, py::object confCode, py::object retPort) {
  return checkTelegram(ret, confCode, qv::truthy(retPort));
}

py::object _processRIR(py::object self, py::object data, py::object stat, py::object confCode, py::object wait,
                       py::object raiseErr, py::object errStr, py::object iodd, py::object retPort,
                       py::object noLock) {
  data = asTelegram(data);
  Bytes request = wire::bytesOf(data);
  if (confCode.is_none()) {
    if (request.size() < 4) qv::raiseT("DriverException", "Request without a command code");
    confCode = py::int_(request[3]);
  }
  const bool held = qv::truthy(noLock);
  py::object answer = held ? qv::callMethod(self, QV_ID("_sendTMGnoLock"), data, stat, wait)
                           : qv::callMethod(self, QV_ID("_sendRIR"), data, stat, wait);
  py::object result;
  try {
    result = self.attr(QV_ID("_processTMGmsg"))(answer, confCode, retPort);
  } catch (py::error_already_set&) {
    line::oweLate(self, self.attr(QV_ID("address")), 1);  // the rest of a cut answer may still come
    throw;
  }
  wire::Triple t = wire::triple(result);
  if (t.payload.is_none()) oweWhenAnotherRequests(self, self.attr(QV_ID("address")), answer, acceptedCodes(confCode));
  if (t.payload.is_none() && qv::truthy(raiseErr)) {
    if (qv::truthy(errStr)) qv::raiseT("DriverException", errStr);
    wire::raiseRefused(self.attr(QV_ID("address")), request, t.code, iodd);
  }
  return result;
}

py::object _hasData(py::object self) {
  py::object queue = qv::callMethod(self, QV_ID("getStreamBuffer"));
  if (!queue.is_none() && !qv::truthy(queue.attr(QV_ID("empty"))())) {
    py::object sample = queue.attr(QV_ID("get_nowait"))();
    return py::make_tuple(py::len(sample), sample);
  }
  py::object handle = self.attr(QV_ID("handle"));
  long long waiting = handle.is_none() ? 0 : qv::index(handle.attr(QV_ID("in_waiting")));
  return py::make_tuple(static_cast<long long>(py::len(self.attr(QV_ID("nextdata")))) + waiting, py::none());
}

// The poll is the master-information request: its receive hands the events sent ahead of the
// answer to the buffers. On a closed master it fails as every exchange does.
py::object _checkUpdateEvents(py::object self, py::object) {
  if (qv::truthy(self.attr(QV_ID("_eventCheckDisabled")))) return py::none();
  double last = self.attr(QV_ID("_lastEventCheckTime")).cast<double>();
  if (qv::now() - last < self.attr(QV_ID("minEventcheckTime")).cast<double>()) return py::none();
  self.attr(QV_ID("_lastEventCheckTime")) = qv::now();
  qv::callMethod(self, QV_ID("_sendRIR"), wire::toBytes(::rir::usb::infoRequest()), qv::stat(self, py::int_(-1)));
  return py::none();
}

py::object init(py::object self, py::object baseDrv, py::object address, py::object options, py::object connect) {
  self.attr(QV_ID("nextdata")) = py::bytes("");
  qv::global("UsbCommDriver").attr(QV_ID("__init__"))(self);
  qv::global("RirMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, address, options, connect, 0);
  qv::global("UsbSerialMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, address, options, connect);
  // The stream timer reads the line under _commThreadLock: with the master's own lock there, a stream
  // read and a call's exchange never meet on the line (nor take each other's bytes).
  self.attr(QV_ID("_commThreadLock")) = self.attr(QV_ID("_threadLock"));
  py::object commands = py::type::of(self).attr(QV_ID("RirUsbMasterCommands"));
  self.attr(QV_ID("commands")) = commands(self);
  master_init::FirstConnect how;
  how.by = master_init::ConnectedBy::Flag;
  how.closeWithOptions = false;
  master_init::connectAsAsked(self, options, connect, how);
  return py::none();
}

}  // namespace vend::rir::usb::link

namespace vend::rir::usb {

void dropLeftovers(py::object self) {
  py::object handle = link::handleOf(self);
  serial_line::send(self, handle, [&] { link::drain(self, handle); });
}

void bindRirUsbLink(qv::ClassDef& c) {
  namespace op = link;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .def("_sendRIR", op::_sendRIR, arg("bytesdata"), arg("stat"), arg("wait") = 0.0001)
      .def("_sendTMGnoLock", op::_sendTMGnoLock, arg("bytesdata"), arg("stat"), arg("wait") = 0)
      .def("_sendTMGdata", op::_sendTMGdata, arg("data"), arg("wait") = 0.0001)
      .def("_hasData", op::_hasData)
      .def("_recvRIR", op::_recvRIR, arg("stat"), arg("readStream") = false)
      .def("_processTMGmsg", op::_processTMGmsg, arg("ret"), arg("confCode"), arg("retPort") = none)
      .def("_processRIR", op::_processRIR, arg("data"), arg("stat"), arg("confCode") = none, arg("wait") = 0.0001,
           arg("raiseErr") = true, arg("errStr") = none, arg("iodd") = none, arg("retPort") = none,
           arg("noLock") = false)
      .def("_checkUpdateEvents", op::_checkUpdateEvents, arg("address") = none);
}

}  // namespace vend::rir::usb
