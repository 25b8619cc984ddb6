// vivod_ip_master.cpp — ViVodIpMasterDriver: construction as a probe, connection and disconnection,
// the keep-alive timer, parameter and page-1 access, process data and hardware streaming through the
// base driver's shared socket.
// Tests: tests/vendors/test_vivod_ip_master.py.
#include "vendors/common/keep_alive.hpp"
#include "vendors/common/master_init.hpp"
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod::ip_master {

using namespace pybind11::literals;

// The refresh timer's tick, handed to keep_alive::bind. It only sets how often
// _checkRefreshConnection looks; whether a connect command goes out depends on the idle limits in
// that function.
constexpr double kRefreshPeriod = 1.5;
// A page-1 read ends when the master keeps answering without bytes.
constexpr int kEmptyPageReplies = 3;

py::object base(py::handle self) {
  return self.attr(QV_ID("baseDrv"));
}

py::object name(py::handle self) {
  return self.attr(QV_ID("driverName"))();
}

// An empty, zero or None stat counts as not given and is replaced by the one looked up for the
// port, so a caller cannot force a falsy stat through read or write.
py::object statOr(py::object self, py::object stat, py::object port) {
  return qv::truthy(stat) ? stat : qv::stat(self, port);
}

// Turns a reply into the 1 or 0 that the write methods return. Only the length of a bytes reply
// counts: b"" gives 0, while a single zero byte still gives 1.
py::object oneOrZero(py::object payload) {
  return py::int_(qv::truthy(payload) ? 1 : 0);
}

// ---------------------------------------------------------------- command forwarders

py::object _writeCmdEx(py::object self, py::object cmd, py::object stat, py::object value, py::object noLock,
                       py::object rwIsdu, py::object retries) {
  // The base driver serves several masters over one socket, so the forwarders put this master's
  // address in front of the arguments. The rest of the code reaches them through attributes of
  // self and not by direct C++ calls, so an override in a Python subclass takes effect.
  return qv::callMethod(base(self), QV_ID("_writeCmdEx"), qv::address(self), cmd, stat, value, noLock, rwIsdu,
                        retries);
}

py::object _writeCmd(py::object self, py::object cmd, py::object stat, py::object value, py::object noLock) {
  return qv::callMethod(base(self), QV_ID("_writeCmd"), qv::address(self), cmd, stat, value, noLock);
}

// Unlike the two write forwarders this one has no value to pass; the reply comes back just as the
// base driver returns it.
py::object _readCmdStr(py::object self, py::object cmd, py::object stat, py::object noLock) {
  return qv::callMethod(base(self), QV_ID("_readCmdStr"), qv::address(self), cmd, stat, noLock);
}

// ---------------------------------------------------------------- keep-alive

py::object _sendConnectCmd(py::object self, py::object, py::object timeout) {
  // The result is false both when the socket is gone and when the reply is empty; a time-out or
  // other error leaves as an exception. The unnamed second parameter is the bound noLock, which
  // has no effect: the lock is taken in every case where there is a socket.
  py::object drv = base(self);
  if (drv.attr(QV_ID("_udp")).is_none()) return py::bool_(false);
  // One hold of the lock spans the changed time-out, the exchange and the reset, so no other user
  // of the shared socket that takes this lock runs with the temporary time-out.
  py::object payload = qv::withHeld(self.attr(QV_ID("_commThreadLock")), [&] {
    if (!timeout.is_none()) drv.attr(QV_ID("setUdpTimeout"))(timeout);
    try {
      py::object rot = self.attr(QV_ID("_sendConnectRot"));
      py::bytes value(std::string(1, static_cast<char>(wire::field(rot, 8))));
      // noLock is true because the lock is already held here.
      py::object got = qv::callMethod(self, QV_ID("_writeCmd"), 1, py::none(), value, true);
      py::object next = rot + py::int_(1);
      // The value cycles through 1 to 16: after 15 comes 16, and after 16 the 17 is over the limit
      // and becomes 1. It moves on only after the exchange returned, so a command that failed with
      // an exception is repeated with the same value.
      self.attr(QV_ID("_sendConnectRot")) = qv::compare(next, py::int_(16), Py_GT) ? py::int_(1) : next;
      if (!timeout.is_none()) drv.attr(QV_ID("setUdpTimeout"))();
      return got;
    } catch (...) {
      // The time-out belongs to the shared socket, so it has to be reset on failure too; otherwise
      // the other masters would go on with this call's short one.
      if (!timeout.is_none()) drv.attr(QV_ID("setUdpTimeout"))();
      throw;
    }
  });
  if (!qv::truthy(payload)) return py::bool_(false);
  // Only an answered command counts as contact. After an empty reply the old time stays, so the
  // next refresh tick finds the master still idle and tries again.
  drv.attr(QV_ID("lastConnTime"))[qv::address(self)] = qv::now();
  return py::bool_(true);
}

// A refresh still running when its master disconnects or its family closes fails on the socket taken
// from under it; that is the teardown, not a fault of the master.
bool tornDown(py::handle self) {
  // This relies on disconnect clearing _connected before it stops the timer: a refresh that fails
  // in between is then already recognised as teardown and not logged.
  return base(self).attr(QV_ID("_udp")).is_none() || !qv::truthy(self.attr(QV_ID("_connected")));
}

py::object _checkRefreshConnection(py::object self) {
  // A time-out or another operating-system error is dropped; any other failure would end the timer's
  // thread, so it is logged. Either way the next tick decides again.
  try {
    py::object drv = base(self);
    // init enters a time for this address, so the lookup has a value before the first exchange has
    // taken place.
    double idle = qv::now() - py::float_(drv.attr(QV_ID("lastConnTime"))[qv::address(self)]).cast<double>();
    // A long socket time-out stretches the idle limit. With a time-out of 5.8 s the limit is 10.0
    // s and an idle time of 3 s sends nothing; with 2.0 s the limit is 2.1 s and the same idle
    // time sends a refresh.
    double limit = qv::compare(drv.attr(QV_ID("_udpTimeout")), py::float_(5.0), Py_GE) ? 10.0 : 2.1;
    if (idle < limit) return py::none();
    logIfCaller("debug", "viVod-IP: %s: sending connection refresh (%.1f s)", qv::address(self), idle);
    // The short time-out keeps a silent master from holding the shared lock for the full socket
    // time-out on every tick. The call goes through the Python attribute, and its false result is
    // not looked at, since lastConnTime then stays old by itself.
    self.attr(QV_ID("_sendConnectCmd"))("timeout"_a = 0.1);
  } catch (py::error_already_set& e) {
    // KeyboardInterrupt and SystemExit do not derive from Exception and pass through. TimeoutError
    // is a subclass of OSError, so the next test drops it without a log line.
    if (!e.matches(PyExc_Exception)) throw;
    if (!e.matches(PyExc_OSError) && !tornDown(self))
      logIfCaller("warning", "viVod-IP: %s: connection refresh failed: %s", qv::address(self), e.value());
  }
  return py::none();
}

// ---------------------------------------------------------------- connection

py::object init(py::object self, py::object baseDrv, py::object addr, py::object options,
                py::object connect) {
  // A fresh dict replaces None, so both base initialisers and the option lookup below work on the
  // same object.
  if (options.is_none()) options = py::dict();
  // Both base classes are initialised explicitly, one after the other; the fields set afterwards
  // therefore hold this driver's starting values whatever the initialisers did with them.
  qv::global("ViVodMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, addr, options, connect, 0);
  qv::global("IpMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, addr, options, connect);
  self.attr(QV_ID("_refreshConnTimer")) = py::none();
  self.attr(QV_ID("_sendConnectRot")) = 1;
  self.attr(QV_ID("_streamReqCnt")) = 0;
  baseDrv.attr(QV_ID("lastConnTime"))[qv::address(self)] = qv::now();
  // At least one attempt remains whatever the option says: 0 or -2 gives 1, the text "5" gives 5,
  // and a missing option gives 3. A value that int() cannot convert makes the construction fail.
  self.attr(QV_ID("_retries")) =
      qv::builtin("max")(1, qv::builtin("int")(qv::getOr(options, py::str("connectRetries"), py::int_(3))));
  // This has to stay last. Connecting may happen inside this call, and it uses _sendConnectRot and
  // lastConnTime, which are set above.
  master_init::connectAsAsked(self, options, connect, master_init::ConnectedBy::Method);
  return py::none();
}

// The shared socket's time-out grows to 232 master cycles when that is longer.
void widenTimeout(py::object self) {
  // Index 0 sends this read down the readPage path, which fetches the single byte at address 2 of
  // the page.
  py::bytes page = qv::callMethod(self, QV_ID("read"), 0, 0, 2);
  std::string raw = page;
  if (raw.empty()) return;
  py::object ms =
      qv::global("Corvane").attr(QV_ID("parseCycleTimeMs"))(static_cast<std::uint8_t>(raw[0]))[py::int_(0)];
  // Without a usable cycle time, None or not above zero, the present time-out is kept.
  if (ms.is_none() || !qv::compare(ms, py::int_(0), Py_GT)) return;
  // Milliseconds become seconds before the scaling: a cycle time of 10 ms needs 2.32 s, and one of
  // 25 ms needs 5.8 s, which also moves the refresh to its 10 s idle limit.
  py::object needed = ms / py::float_(1000.0) * py::int_(232);
  py::object drv = base(self);
  // The time-out is only ever raised here. It is shared, so lowering it for a fast master could
  // cut off a slower one that had raised it.
  if (!qv::compare(needed, drv.attr(QV_ID("_udpTimeout")), Py_GT)) return;
  qv::log("info", "%s %s: Increasing timeout to %.1f s (master cycle time %s ms)", name(self),
          qv::address(self), needed, ms);
  // The stored value and the socket's setting change under one lock. The call without an argument
  // is what puts the newly stored value into effect.
  qv::withThreadLock(drv, [&] {
    drv.attr(QV_ID("_udpTimeout")) = needed;
    drv.attr(QV_ID("setUdpTimeout"))();
  });
}

// Of the arguments only check is used; options and activatePorts are accepted for the common
// signature and have no effect.
py::object connect(py::object self, py::object, py::object check, py::object) {
  if (qv::truthy(qv::callMethod(self, QV_ID("connected"))))
    qv::raiseT("DriverException",
               py::str("Master ") + py::str(qv::address(self)) + py::str(" already connected."));
  double t0 = qv::now();
  // No time-out is passed, so the socket's usual one applies, unlike the 0.1 s of a refresh.
  if (!qv::truthy(qv::callMethod(self, QV_ID("_sendConnectCmd"))))
    qv::raiseT("DriverException", "Failed to connect");
  // Everything that can show the master to be absent comes before the registration, so a failure
  // up to here leaves nothing to withdraw.
  py::object info = qv::callMethod(self, QV_ID("getMasterInfo"));
  if (!qv::truthy(info))
    qv::raiseT("DriverException",
               py::str(name(self)) + py::str(" master not found at ") + py::str(qv::address(self)));
  qv::commonDrivers().attr(QV_ID("addActiveMasterDriver"))(qv::address(self), self);
  try {
    // With check true the time-out and the connection statistics are left alone, but the master
    // still becomes connected and its refresh still starts.
    if (!qv::truthy(check)) {
      widenTimeout(self);
      qv::callMethod(self, QV_ID("_connectStat"), qv::now() - t0);
    }
    // Set before the timer starts: a refresh that ran while the flag was false would have its
    // failures taken for teardown and not logged.
    self.attr(QV_ID("_connected")) = true;
    qv::callMethod(self, QV_ID("_startConnRefresh"));
  } catch (...) {
    // A connect that fails after the registration withdraws it: the master is not connected.
    self.attr(QV_ID("_connected")) = false;
    // The refresh is stopped before the registration is removed, the reverse of the order in which
    // they were set up, and the exception that caused it is then passed on.
    qv::callMethod(self, QV_ID("_stopConnRefresh"));
    qv::commonDrivers().attr(QV_ID("removeActiveMasterDriver"))(qv::address(self), true);
    throw;
  }
  return py::none();
}

py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check) {
  bool connected = qv::truthy(qv::callMethod(self, QV_ID("connected")));
  // A truthy removeDriverOrigin lets a master that is not connected through, so that its
  // registration can still be dropped.
  if (!connected && !qv::truthy(removeDriverOrigin))
    qv::raiseT("DriverException",
               py::str("Master ") + py::str(qv::address(self)) + py::str(" already disconnected."));
  py::object md = qv::global("IoddMasterDriver");
  // The checkOnly pass comes before any state is changed: if it or _disconnectDefault raises, the
  // master stays connected and its refresh keeps running.
  md.attr(QV_ID("_disconnectMaster"))(self, options, force, "checkOnly"_a = true);
  qv::callMethod(self, QV_ID("_disconnectDefault"), py::none(), options, check);
  // The flag falls before the timer is stopped, so a refresh under way at this moment is seen as
  // torn down.
  self.attr(QV_ID("_connected")) = false;
  qv::callMethod(self, QV_ID("_stopConnRefresh"));
  md.attr(QV_ID("_disconnectMaster"))(self, options, force, removeDriverOrigin);
  return py::none();
}

// ---------------------------------------------------------------- parameters

py::object readPage(py::object self, py::object subIdx, py::object stat, py::object noLock) {
  // Start 0 asks for the whole 16-byte page, any other start for one byte. The loop requests
  // address start plus the bytes collected so far, so it adapts to the reply size: if the request
  // at 0 brings 4 bytes, the next one is for address 4.
  long long start = qv::index(subIdx);
  std::size_t wanted = start == 0 ? 16 : 1;
  std::string collected;
  int empty = 0;
  while (collected.size() < wanted) {
    long long at = start + static_cast<long long>(collected.size());
    py::bytes value(std::string(1, static_cast<char>(wire::field(py::int_(at), 8))));
    // This is the same command number that _sendConnectCmd uses; here its value byte is the page
    // address.
    std::string got = py::bytes(qv::callMethod(self, QV_ID("_writeCmd"), 1, stat, value, noLock));
    // The count runs over the whole read and is not reset by a reply with bytes, so the third
    // empty reply ends it even when they were not consecutive. Without this bound, a master that
    // answers with nothing would keep the loop going forever.
    if (got.empty() && ++empty >= kEmptyPageReplies)
      qv::raiseT("DriverException",
                 qv::pformat("viVod-IP %s: direct parameter page read at address %s gives no data",
                             qv::address(self), at));
    collected += got;
  }
  // The last reply may bring more than was missing: 15 bytes collected plus a reply of 4 make 19,
  // of which the first 16 are returned.
  return py::bytes(collected.substr(0, wanted));
}

py::object read(py::object self, py::object port, py::object index, py::object subIdx, py::object stat,
                py::object iodd, py::object noLock) {
  stat = statOr(self, stat, port);
  // Index 0 is split off before any ISDU payload is built; iodd plays no part on that path.
  if (qv::compare(index, py::int_(0), Py_EQ)) return readPage(self, subIdx, stat, noLock);
  auto idx = static_cast<std::uint16_t>(wire::field(index, 16));
  auto sub = static_cast<std::uint8_t>(wire::field(subIdx, 8));
  py::bytes payload = wire::toBytes(::vivod::isduPayload(idx, sub, false, {}));
  // The tuple passes the request's index, sub-index and iodd along with the encoded payload, as
  // the rwIsdu argument. Retries are left at None, so the base driver's own choice applies.
  return qv::callMethod(self, QV_ID("_writeCmdEx"), ::vivod::kIsdu, stat, payload, noLock,
                        py::make_tuple(index, subIdx, iodd), py::none());
}

// There is no page path here as in read: index 0 is sent as an ISDU request like any other.
py::object write(py::object self, py::object port, py::object index, py::object subIdx, py::object data,
                 py::object stat, py::object iodd) {
  stat = statOr(self, stat, port);
  auto idx = static_cast<std::uint16_t>(wire::field(index, 16));
  auto sub = static_cast<std::uint8_t>(wire::field(subIdx, 8));
  ::vivod::Bytes raw = wire::bytesOf(data);
  // Encoding the caller's data can fail with a C++ exception, so it runs inside wire::guarded; the
  // read request, which carries no data, is built without it.
  py::bytes payload = wire::guarded([&] { return wire::toBytes(::vivod::isduPayload(idx, sub, true, raw)); });
  py::object got = qv::callMethod(self, QV_ID("_writeCmdEx"), ::vivod::kIsdu, stat, payload, false,
                                  py::make_tuple(index, subIdx, iodd), py::none());
  return oneOrZero(got);
}

py::object getMasterInfo(py::object self) {
  py::object info =
      base(self).attr(QV_ID("getMasterInfo"))(qv::address(self), qv::stat(self, py::int_(-1)));
  // The result is stored before anyone tests it, so an empty answer also replaces the information
  // kept from an earlier call. connect does that test itself.
  self.attr(QV_ID("_masterInfo")) = info;
  return info;
}

// Each round is one discovery, and the first truthy result ends the loop. Only empty results use
// up attempts: an exception from discover leaves at once. init keeps _retries at 1 or more, so at
// least one round runs.
py::object getIoddMasterBridge(py::object self) {
  py::object retries = self.attr(QV_ID("_retries"));
  long long n = qv::index(retries);
  for (long long i = 0; i < n; ++i) {
    py::object found = base(self).attr(QV_ID("discover"))(qv::address(self));
    if (qv::truthy(found)) return found;
  }
  qv::raiseT(
      "DriverException",
      qv::pformat("Failed to get master for %s. Please reboot master or increase connectRetries parameter "
                  "(actual: %s)",
                  qv::address(self), retries));
}

// ---------------------------------------------------------------- process data

// The newest sample the master sent, and how old it is. Datagrams waiting on the socket are sorted
// first, so a reader gets the newest sample and not the one an earlier exchange happened to see; the
// lock is only tried, since an exchange or a discovery that holds it sorts them itself.
struct Sample {
  // Stays None until a first frame has arrived. In that case age and current keep their defaults,
  // so "nothing yet" counts as current and readProcessData returns None instead of raising.
  py::object data;
  double age = 0;
  bool current = true;  // not older than the socket's time-out, or four frame intervals when longer
};

// The master sends a process-data frame every 250 ms: a sample younger than four of those is current
// however short the socket's time-out is.
constexpr double kFreshFloor = 1.0;

Sample newestSample(py::object self, py::object noLock) {
  py::object drv = base(self);
  // A truthy noLock says that the caller already holds the lock; trying to take it here could then
  // fail or block the sorting, so the datagrams are sorted directly.
  if (qv::truthy(noLock)) {
    exchange::drainPending(drv, qv::address(self));
  } else {
    py::object lock = drv.attr(QV_ID("_threadLock"));
    // acquire(False) returns at once. When another thread has the lock, the sample stored so far
    // is used, and a reader does not wait for a whole exchange.
    if (qv::truthy(lock.attr(QV_ID("acquire"))(false))) {
      try {
        exchange::drainPending(drv, qv::address(self));
      } catch (...) {
        // The lock was taken by hand, so each way out has to release it; a missed release would
        // block every later exchange on the socket.
        lock.attr(QV_ID("release"))();
        throw;
      }
      lock.attr(QV_ID("release"))();
    }
  }
  Sample s;
  s.data = qv::getOr(drv.attr(QV_ID("_pdIn")), qv::address(self), py::none());
  if (s.data.is_none()) return s;
  // A master gone silent leaves its last sample behind: that is not current data.
  // Every frame renews _pdIn, those a stream drops included, so the stream's sample time plays no part.
  double limit = std::max(py::float_(drv.attr(QV_ID("_udpTimeout"))).cast<double>(), kFreshFloor);
  py::object arrived = qv::getOr(drv.attr(QV_ID("_pdInTime")), qv::address(self), py::none());
  // A sample without an arrival time is given an age just over the limit, so it counts as old. The
  // monotonic clock keeps ages right when the system time is changed, which requires _pdInTime to
  // be filled from the same clock.
  s.age = arrived.is_none() ? limit + 1
                            : py::float_(qv::global("time").attr(QV_ID("monotonic"))()).cast<double>() -
                                  py::float_(arrived).cast<double>();
  // With a time-out of 0.5 s the limit is 1.0 s, so a sample 0.8 s old is current; with 2.32 s one
  // of 2 s still is. An age equal to the limit counts as current.
  s.current = s.age <= limit;
  return s;
}

// The ports and stat arguments are accepted but not used; the sample is found by the master's
// address alone.
py::object readProcessData(py::object self, py::object, py::object, py::object noLock) {
  Sample s = newestSample(self, noLock);
  if (!s.current)
    qv::raiseBuiltin("TimeoutError",
                     qv::pformat("viVod-IP %s: no process data for %.1f s", qv::address(self), s.age));
  return s.data;
}

py::object writeProcessData(py::object self, py::object, py::object pdOut, py::object stat) {
  ::vivod::Bytes raw = wire::bytesOf(pdOut);
  py::bytes payload = wire::guarded([&] {
    ::vivod::Bytes p = ::vivod::pdOutPayload(raw);
    // The size is checked after pdOutPayload has built the payload, so what has to fit is the
    // encoded form and not the length of the caller's data. Nothing has been sent when this
    // throws.
    if (p.size() > ::vivod::kMaxPayload) throw ::vivod::FieldRange("process data does not fit a frame");
    return wire::toBytes(p);
  });
  return oneOrZero(qv::callMethod(self, QV_ID("_writeCmd"), ::vivod::kPdOut, stat, payload, false));
}

// The read comes first and does not fail: without a current sample the write still goes out and the
// result is None.
py::object transferProcessData(py::object self, py::object ports, py::object pdOut, py::object stat) {
  Sample s = newestSample(self, py::bool_(false));
  // The write goes through self, and its 1 or 0 is dropped. If it raises, the sample read before
  // is lost to the caller.
  qv::callMethod(self, QV_ID("writeProcessData"), ports, pdOut, stat);
  return s.current ? s.data : py::none();
}

py::object setWriteProcessDataValid(py::object self, py::object port, py::object pdValid) {
  py::object stat = qv::stat(self, port);
  // The payload is a single byte that depends on the truth of pdValid. The choice is not stored on
  // the driver.
  py::bytes payload(std::string(1, static_cast<char>(qv::truthy(pdValid) ? 0x98 : 0x99)));
  return oneOrZero(qv::callMethod(self, QV_ID("_writeCmd"), ::vivod::kMasterCommand, stat, payload, false));
}

py::object streamProcessDataStartCmd(py::object self, py::object, py::object sampleTimeMs,
                                     py::object timedSampling) {
  py::tuple grid = qv::callMethod(self, QV_ID("getStreamingSpec"));
  // The grid's first two entries are passed in swapped order, so a change to getStreamingSpec or
  // _checkStreamSetup has to keep these positions in step.
  py::tuple setup = qv::callMethod(self, QV_ID("_checkStreamSetup"), sampleTimeMs, grid[1], grid[0], grid[2],
                                   grid[3], timedSampling);
  py::object dtMs = setup[0] * setup[1];
  // Timed sampling ends here with -1: no buffer is cleared, no stream is registered and nothing is
  // sent, so _hasData treats the master as not streaming.
  if (qv::truthy(setup[2])) return py::make_tuple(-1, dtMs);
  // Zero makes the first _hasData that finds the buffer empty send a data request at once.
  self.attr(QV_ID("_streamReqCnt")) = 0;
  qv::callMethod(self, QV_ID("clearStreamBuffer"));
  py::object drv = base(self);
  drv.attr(QV_ID("_pdSampleTimeMs"))[qv::address(self)] = dtMs;
  // The presence of this key, not its value, marks the stream as running; _hasData and the stop
  // command test for it. It is set after the buffer is cleared, so leftovers of an earlier stream
  // are gone by then.
  drv.attr(QV_ID("_streamDiscard"))[qv::address(self)] = 0;
  qv::callMethod(self, QV_ID("_sendConnectCmd"));
  return py::make_tuple(0, dtMs);
}

py::object streamProcessDataStopCmd(py::object self) {
  py::object drv = base(self);
  py::dict discard = drv.attr(QV_ID("_streamDiscard"));
  // Stopping twice, or without a start, does nothing. The buffer is not cleared, so samples
  // already received can still be fetched by _hasData.
  if (discard.contains(qv::address(self))) {
    discard.attr(QV_ID("pop"))(qv::address(self));
    drv.attr(QV_ID("_pdSampleTimeMs")).attr(QV_ID("pop"))(qv::address(self), py::none());
  }
  return py::none();
}

// Pairs the sample with its length; an empty sample gives (0, b""), which is how _hasData reports
// that there is no data.
py::object sampleResult(py::object sample) {
  return py::make_tuple(py::len(sample), sample);
}

// Called with _commThreadLock (the shared socket's lock) held by the stream timer. Once the stream is
// stopped only what is buffered is left: the final read after a stop runs without that lock, so it
// must not touch the socket.
py::object _hasData(py::object self) {
  py::object queue = qv::callMethod(self, QV_ID("getStreamBuffer"));
  // Buffered samples are handed out first, one for each call, without touching the socket or the
  // request counter.
  if (!qv::truthy(queue.attr(QV_ID("empty"))())) return sampleResult(queue.attr(QV_ID("get_nowait"))());
  py::object drv = base(self);
  if (!qv::contains(drv.attr(QV_ID("_streamDiscard")), qv::address(self))) return sampleResult(py::bytes());
  py::object stat = qv::stat(self, py::int_(0));
  // The wait is kept short because the caller holds the shared lock meanwhile. Both ways out below
  // reset the time-out for the other users of the socket.
  drv.attr(QV_ID("setUdpTimeout"))(0.03);
  py::object sample;
  try {
    long long left = qv::index(self.attr(QV_ID("_streamReqCnt")));
    if (left <= 0) {
      // One request serves four passes: at 0 the counter becomes 3 and a request is sent, then the
      // passes at 3, 2 and 1 only count down. It is set before sending, so a request that times
      // out is not repeated on the very next pass either.
      self.attr(QV_ID("_streamReqCnt")) = 3;
      try {
        // noLock is true since the caller holds the lock, and a single try keeps the call short. A
        // time-out is ignored, because a sample may still be waiting; other errors end the call.
        qv::callMethod(self, QV_ID("_writeCmdEx"), ::vivod::kPdRequest, stat, py::bytes(), true, py::none(),
                       1);
      } catch (py::error_already_set& e) {
        if (!wire::isTimeout(e)) throw;
      }
    } else {
      self.attr(QV_ID("_streamReqCnt")) = left - 1;
    }
    // The buffer is looked at again because the exchange above may have sorted a stream frame into
    // it; taking that one first keeps the samples in order and saves a wait on the socket.
    if (!qv::truthy(queue.attr(QV_ID("empty"))())) {
      sample = queue.attr(QV_ID("get_nowait"))();
    } else {
      try {
        sample = drv.attr(QV_ID("_rcv"))(qv::address(self), stat, "stopRet"_a = py::none(),
                                         "readStream"_a = true, "retries"_a = 1);
      } catch (py::error_already_set& e) {
        if (!wire::isTimeout(e)) throw;
        sample = py::bytes();
      }
      // None from the receive means no sample. It has to become empty bytes, because sampleResult
      // takes the length and None has none.
      if (sample.is_none()) sample = py::bytes();
    }
  } catch (...) {
    drv.attr(QV_ID("setUdpTimeout"))();
    throw;
  }
  drv.attr(QV_ID("setUdpTimeout"))();
  return sampleResult(sample);
}

}  // namespace vend::vivod::ip_master

namespace vend::vivod {

// Tests: tests/vendors/test_vivod_ip_master.py.
void bindViVodIpMasterDriverBodies(qv::ClassDef& c) {
  namespace op = ip_master;
  keep_alive::bind(c, op::kRefreshPeriod);
  using py::arg;
  py::object none = py::none();
  // Takes self and returns None; it backs both event-checking methods, so callers can use them
  // without asking which kind of master they have.
  auto nothing = [](py::object) { return py::none(); };
  // The defaults also serve the C++ code above, whose calls through self arrive at these bindings:
  // connect calls _sendConnectCmd without arguments and gets timeout None, and widenTimeout's
  // read(0, 0, 2) gets stat None and noLock false. Changing a default changes those internal calls
  // too.
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .def("connect", op::connect, arg("options") = none, arg("check") = false, arg("activatePorts") = true,
           "Connects the master: sends the connect command, reads its information and, unless `check` is "
           "true, widens the socket time-out to 232 master cycles when longer; starts the connection "
           "refresh; returns None.\nRaises DriverException when already connected, when the connect command "
           "fails or no master answers.")
      .def("disconnect", op::disconnect, arg("options") = none, arg("force") = false,
           arg("removeDriverOrigin") = false, arg("check") = false,
           "Disconnects the master, stops the connection refresh and drops its registration "
           "(`removeDriverOrigin` also when it is not connected); returns None.\nRaises DriverException "
           "when the master is already disconnected.")
      .def("read", op::read, arg("port"), arg("index"), arg("subIdx") = 0, arg("stat") = none,
           arg("iodd") = none, arg("noLock") = false,
           "Reads ISDU `index`/`subIdx` of the device (index 0: direct parameter page 1, 16 bytes from "
           "sub-index 0, else the one byte at `subIdx`); returns the bytes.\nRaises IOLinkException with "
           "the device's error code when the device refuses, InvalidDataException for an answer to another "
           "request, TimeoutError when the master does not answer.")
      .def("write", op::write, arg("port"), arg("index"), arg("subIdx"), arg("data"), arg("stat"),
           arg("iodd") = none,
           "Writes `data` (bytes) to ISDU `index`/`subIdx` of the device; returns 1 when the master "
           "answered with data, else 0.\nRaises IOLinkException with the device's error code when the "
           "device refuses, TimeoutError when the master does not answer.")
      .def("readProcessData", op::readProcessData, arg("ports"), arg("stat"), arg("noLock") = false,
           "Returns the newest input process data sample the master sent (bytes), or None before the "
           "first.\nRaises TimeoutError when the last sample is older than the socket time-out, or than "
           "four frame intervals (1 s) when that is longer.")
      .def("writeProcessData", op::writeProcessData, arg("ports"), arg("pdOut"), arg("stat"),
           "Writes the output process data `pdOut` (bytes) to the device; returns 1 when the master "
           "answered with data, else 0.\nRaises DriverException when the data does not fit a frame or the "
           "master refuses, TimeoutError when it does not answer.")
      .def("transferProcessData", op::transferProcessData, arg("ports"), arg("pdOut"), arg("stat"),
           "Reads the input process data, then writes `pdOut`; returns the sample read, or None when there "
           "is no current one.\nRaises as writeProcessData does.")
      .def("setWriteProcessDataValid", op::setWriteProcessDataValid, arg("port"), arg("pdValid"),
           "Marks the output process data valid (`pdValid` true) or invalid by a master command; returns 1 "
           "when the master answered with data, else 0.\nRaises DriverException when the master refuses, "
           "TimeoutError when it does not answer.")
      .def("getMasterInfo", op::getMasterInfo,
           "Reads the master's information (through the base driver) and keeps it; returns it as a dict.\n"
           "Raises TimeoutError when the master does not answer.")
      .def("streamProcessDataStartCmd", op::streamProcessDataStartCmd, arg("port"), arg("sampleTimeMs") = 100,
           arg("timedSampling") = none,
           "Starts streaming the input process data at `sampleTimeMs`, in whole 250 ms steps from 250 ms to "
           "250 s (timed sampling below); returns (0, interval in ms), or (-1, interval in ms) for timed "
           "sampling.\nRaises DriverException for a sample time outside the limits.")
      .def("streamProcessDataStopCmd", op::streamProcessDataStopCmd,
           "Stops the stream of this master; returns None.")
      .def("getIoddMasterBridge", op::getIoddMasterBridge,
           "Discovers the master at its address again, up to the \"connectRetries\" option times; returns "
           "the IoddMasterBridge found.\nRaises DriverException when none answers.")
      .def("disableEventChecking", nothing,
           "Does nothing: vi-Vod masters have no event check to suspend; returns None.")
      .def("enableEventChecking", nothing,
           "Does nothing: vi-Vod masters have no event check to resume; returns None.")
      .def("_hasData", op::_hasData)
      .def("_checkRefreshConnection", op::_checkRefreshConnection)
      .def("_sendConnectCmd", op::_sendConnectCmd, arg("noLock") = false, arg("timeout") = none)
      .def("_readCmdStr", op::_readCmdStr, arg("cmd"), arg("stat"), arg("noLock") = false)
      .def("_writeCmd", op::_writeCmd, arg("cmd"), arg("stat"), arg("value") = py::bytes(),
           arg("noLock") = false)
      .def("_writeCmdEx", op::_writeCmdEx, arg("cmd"), arg("stat"), arg("value") = py::bytes(),
           arg("noLock") = false, arg("rwIsdu") = none, arg("retries") = none)
      .def_static("getStreamPdInterval", [] { return py::float_(0.1); },
                  "Returns the interval of the process-data stream timer, 0.1 s.")
      .def_static("getMinEventCheckPeriod", [] { return py::int_(0); },
                  "Returns 0: vi-Vod masters set no shortest event-check period.");
}

}  // namespace vend::vivod
