// ifm_ip_base.cpp — IfmIpBaseDriver: construction and options (with the HTTP pool swap), opening
// masters, master information, discovery, the identification blink, the HTTP exchange of every ifm IP
// request and the base driver's bound tree requests; and IfmIpCommDriver.
// Tests: tests/vendors/test_ifm_ip_base.py.
#include "framework/base_driver/family_open.hpp"
#include "framework/ip/http_pools.hpp"
#include "framework/ip/log_shown.hpp"
#include "vendors/ifm/ifm.hpp"

namespace vend::ifm::ipbase {

using namespace pybind11::literals;

// The class whose tree requests take the sending function as an argument; the bound requests at
// the end of this namespace hand it this driver's own _sendRcv.
py::object comm() {
  return qv::global("IfmCommDriver");
}

// A name that the installed urllib3 does not define raises AttributeError from here, in the middle
// of the caller's error handling, so check a new name before adding it.
py::object urllib3Error(const char* name) {
  return qv::import("urllib3").attr(QV_ID("exceptions")).attr(name);
}

py::object commInit(py::object self) {
  qv::global("IpCommDriver").attr(QV_ID("__init__"))(self);
  return py::none();
}

// ---------------------------------------------------------------- construction and options

py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  // The binding's default is None, but the base initialisers and the key tests in ownOptions are
  // handed these options, so None becomes an empty dict first.
  if (options.is_none()) options = py::dict();
  // Stays false until the base initialisers are through; postOnce closes its connection after each
  // answer while this is false.
  self.attr(QV_ID("_active")) = false;
  for (const char* table : {"_eventListenerThreads", "_eventListenerPorts", "_smobListenerPorts", "_smobListenerDtMs",
                            "_timerListenerAdrs", "_timerListenerDtMs"})
    self.attr(table) = py::dict();
  qv::global("IfmBaseDriver").attr(QV_ID("__init__"))(self);
  // Lives until init returns or unwinds, so its scope takes in the remaining base initialisers,
  // the options and the registration at the end.
  fw::base_driver::FamilyOpen opening(self);
  self.attr(QV_ID("_hasConnErr")) = py::dict();
  // One lock per master address, added by masterLock at the first request; swapPool walks this
  // table to wait for running requests.
  self.attr(QV_ID("_masterThreadLocks")) = py::dict();
  self.attr(QV_ID("_dataStreamBuffer")) = py::dict();
  // Listener starts and stops of several masters go one at a time; the listener thread never takes it.
  self.attr(QV_ID("_listenerRegistryLock")) = qv::import("threading").attr(QV_ID("Lock"))();
  qv::global("IfmIpCommDriver").attr(QV_ID("__init__"))(self);
  qv::global("HttpBaseDriver").attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering, 10.0);
  qv::global("TcpListenerBaseDriver").attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering);
  self.attr(QV_ID("_version")) = "1.6.13";
  self.attr(QV_ID("_build")) = "0005";
  self.attr(QV_ID("_datum")) = "2024/11/21";
  self.attr(QV_ID("_lastEventCheckTime")) = py::dict();
  self.attr(QV_ID("_eventCheckDisabled")) = py::dict();
  self.attr(QV_ID("_active")) = true;
  // These defaults have to be in place before refreshOptions runs: it overwrites only the values
  // whose keys are in the options and leaves the others as set here.
  self.attr(QV_ID("_smobUseTimer0")) = true;
  self.attr(QV_ID("_cbAdr")) = "/varnix";
  self.attr(QV_ID("_discoverRetries")) = 3;
  self.attr(QV_ID("_eventListenPort")) = 8080;
  self.attr(QV_ID("_maxConnections")) = 10;
  self.attr(QV_ID("_eventListenerMaxConnections")) = 20;
  self.attr(QV_ID("_smobEnabled")) = true;
  self.attr(QV_ID("_timersEnabled")) = py::make_tuple(1, 2);
  // Comes before initHttp because it may change _maxConnections: with "maxConnections" given as 4
  // the pool is made for 4, without it for the 10 set above.
  qv::callMethod(self, QV_ID("refreshOptions"), options);
  qv::callMethod(self, QV_ID("initHttp"), self.attr(QV_ID("_maxConnections")));
  // Registration comes last, so whoever finds the driver through the common drivers sees it fully
  // set up, and a constructor that raises earlier registers nothing.
  qv::commonDrivers().attr(QV_ID("addBaseDriver"))(self);
  return py::none();
}

// A new pool goes in before the old one is cleared, so a request never finds none; the old one is
// cleared once the requests that took it (each under its master's lock) are done.
void swapPool(py::object self) {
  py::object old;
  // The driver's lock covers only the making and the exchange of the pool. It is released before
  // the wait for running requests below, so a slow master does not keep it held.
  qv::withThreadLock(self, [&] {
    // initHttp runs on a temporary object instead of self: self._http keeps the old pool until the
    // new one exists, and stays as it was when initHttp raises.
    py::object holder = qv::import("types").attr(QV_ID("SimpleNamespace"))(
        "_http"_a = py::none(), "_httpTimeout"_a = self.attr(QV_ID("_httpTimeout")));
    qv::global("HttpBaseDriver").attr(QV_ID("initHttp"))(holder, self.attr(QV_ID("_maxConnections")));
    old = self.attr(QV_ID("_http"));
    self.attr(QV_ID("_http")) = holder.attr(QV_ID("_http"));
  });
  // The list is taken after the exchange. A lock added later belongs to a request that reads _http
  // after it, and so gets the new pool.
  py::list locks(self.attr(QV_ID("_masterThreadLocks")).attr(QV_ID("values"))());
  // Taking each lock and releasing it with nothing done in between is the wait: postOnce reads
  // _http only while sendRcv holds the master's lock, so the next holder can no longer get the old
  // pool.
  for (py::handle lock : locks) qv::withHeld(py::reinterpret_borrow<py::object>(lock), [] {});
  fw::http_pools::clearAndClose(old);
}

// Goes through Python's int(), so "8080" is taken as 8080 and "abc" raises ValueError; options
// that ownOptions applied before that one stay applied.
py::object integer(py::handle options, const char* key) {
  return qv::builtin("int")(options[py::str(key)]);
}

// The two base classes read their keys from the same options first, then this driver reads its
// own, so for an attribute set by both the value from ownOptions stands.
py::object refreshOptions(py::object self, py::object options) {
  if (options.is_none()) options = py::dict();
  qv::global("IoddBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  qv::global("EthBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  ownOptions(self, options);
  return py::none();
}

// Applies this driver's own keys; a key that is absent leaves its value alone. The device code
// hands this function to raiseTimeout directly, so it must keep working without the base refreshes
// of refreshOptions.
void ownOptions(py::handle self, py::handle options) {
  auto has = [&](const char* key) { return qv::contains(options, py::str(key)); };
  py::object timeout = py::none();
  // The older key is read first and "timeout" overwrites it: with httpTimeout 3 and timeout 5 the
  // result is 5, and the deprecation line is still logged.
  if (has("httpTimeout")) {
    timeout = options[py::str("httpTimeout")];
    qv::commonDrivers().attr(QV_ID("iodd")).attr(QV_ID("_logger")).attr(QV_ID("deprecated"))(
        "'httpTimeout': use 'timeout' instead.");
  }
  if (has("timeout")) timeout = options[py::str("timeout")];
  if (has("eventListenerPort")) self.attr(QV_ID("_eventListenPort")) = integer(options, "eventListenerPort");
  if (has("maxConnections")) self.attr(QV_ID("_maxConnections")) = integer(options, "maxConnections");
  if (has("eventListenerMaxConnections"))
    self.attr(QV_ID("_eventListenerMaxConnections")) = integer(options, "eventListenerMaxConnections");
  // Set on the class, not on self, so the value reaches the other driver instances too.
  if (has("discoverTimeout"))
    qv::global("IfmIpBaseDriver").attr(QV_ID("_discoverTimeout")) = options[py::str("discoverTimeout")];
  if (has("maxNumParallelDiscoveries"))
    self.attr(QV_ID("_maxNumParallelDiscoveries")) = integer(options, "maxNumParallelDiscoveries");
  if (has("smobEnabled")) self.attr(QV_ID("_smobEnabled")) = py::bool_(qv::truthy(options[py::str("smobEnabled")]));
  // Any iterable will do, so [1, 2] becomes (1, 2); a bare number raises TypeError.
  if (has("timersEnabled")) self.attr(QV_ID("_timersEnabled")) = qv::builtin("tuple")(options[py::str("timersEnabled")]);
  // A time-out of None counts as not given. Without a time-out the pool is left alone, so a new
  // maxConnections is only stored here; together with one, the new pool is made with the new
  // number.
  if (!timeout.is_none()) {
    // Stored before the swap because swapPool takes the time-out for the new pool from self.
    self.attr(QV_ID("_httpTimeout")) = timeout;
    if (!self.attr(QV_ID("_http")).is_none()) swapPool(py::reinterpret_borrow<py::object>(self));
  }
}

// ---------------------------------------------------------------- masters

bool unreachable(const py::error_already_set& e) {
  // RequestError also covers its subclasses, among them MaxRetryError and ReadTimeoutError. The
  // classes made by linkFailureClass derive from the client's own ones, so errors that sendRcv has
  // already converted still match.
  for (const char* name : {"RequestError", "ConnectTimeoutError", "NewConnectionError", "NameResolutionError"})
    if (qv::matches(e, urllib3Error(name))) return true;
  // A name that does not resolve and an answer that is no JSON count as unreachable too: a web
  // server of another kind at the address ends up here.
  return qv::matches(e, qv::import("socket").attr(QV_ID("gaierror"))) ||
         qv::matches(e, qv::import("json").attr(QV_ID("JSONDecodeError")));
}

py::object getMaster(py::object self, py::object target, py::object options, py::object connect) {
  py::object merged = qv::callMethod(self, QV_ID("getOptions"), options);
  try {
    return qv::global("IfmIpMasterDriver")(self, target, merged, connect);
  } catch (py::error_already_set& e) {
    // Only errors that mean no usable master at the target are turned into
    // CouldNotOpenMasterException; a refusal by the master or a programming error passes
    // unchanged.
    if (!unreachable(e)) throw;
    py::str text = py::str(e.value());
    // Raised while the first error is being handled, so the traceback still shows what the client
    // reported.
    qv::whileHandling(e, [&] { qv::raiseT("CouldNotOpenMasterException", text); });
    throw;
  }
}

// Looked up on the instance for each request, so a replacement of _sendRcv on the object or in a
// subclass is the one that gets used.
py::object sendRcvOf(py::handle self) {
  return self.attr(QV_ID("_sendRcv"));
}

py::object getMasterInfo(py::object self, py::object address, py::object stat, py::object noLock) {
  // The tree is read first because the device information is taken with its help. Registration is
  // the last step, so an address that fails either read is not registered by this call.
  py::object tree = self.attr(QV_ID("_getTree"))(address, sendRcvOf(self), stat, "noLock"_a = noLock);
  py::object info = comm().attr(QV_ID("_getMasterInfo"))(address, tree, py::none(), sendRcvOf(self), stat, noLock);
  qv::callMethod(self, QV_ID("_registerMasterIp"), address);
  return info;
}

py::object discover(py::object self, py::object address, py::object options, py::object match) {
  return qv::global("HttpBaseDriver").attr(QV_ID("discover"))(self, address, options, match, "00:02:01:");
}

py::object discoveryBlink(py::object self, py::object target) {
  py::object address = qv::global("IoddBaseDriver").attr(QV_ID("_targetToAddress"))(target);
  py::object stat = qv::callMethod(self, QV_ID("_getStat"), address, -1);
  // The master's answer is dropped; a failure shows only as an exception out of this call.
  qv::callMethod(self, QV_ID("_getTlg"), address, "firmware/signal", stat);
  return py::none();
}

// ---------------------------------------------------------------- the HTTP exchange

py::object masterLock(py::object self, py::handle address) {
  py::object locks = self.attr(QV_ID("_masterThreadLocks"));
  // The plain look-up comes first so that a new lock is not made for every request, only for an
  // address not seen before.
  py::object lock = qv::getOr(locks, address, py::none());
  if (!lock.is_none()) return lock;
  // setdefault: two first requests at once end up with the same lock
  return locks.attr(QV_ID("setdefault"))(address, qv::global("IoddBaseDriver").attr(QV_ID("getThreadingLock"))());
}

// Narrower than unreachable: a match here makes sendRcv set the error flag of the address. A
// ReadTimeoutError is not in the list, since there the connection had been made.
bool connectFailure(const py::error_already_set& e) {
  return qv::matches(e, urllib3Error("MaxRetryError")) || qv::matches(e, urllib3Error("ConnectTimeoutError")) ||
         qv::matches(e, urllib3Error("NewConnectionError"));
}

// The class that is both the package's RequestException and the HTTP client's error class `cls`, made
// once per class: list reads give None for a port whose link failed (they catch the package's
// exceptions), while the callers that look for the client's time-out and connection errors still find them.
py::object linkFailureClass(py::handle cls) {
  // The table is shared by the whole process and keyed by the client's class, so repeated failures
  // of one kind raise the very same class.
  PYBIND11_CONSTINIT static qv::Once<py::object> made;
  py::dict classes = qv::once(made, [] { return py::object(py::dict()); });
  py::object known = qv::getOr(classes, cls, py::none());
  if (!known.is_none()) return known;
  py::dict ns;
  // Module and docstring are copied, and the name below, so that a traceback shows the class under
  // the client's familiar name.
  ns["__module__"] = cls.attr(QV_ID("__module__"));
  ns["__doc__"] = cls.attr(QV_ID("__doc__"));
  // RequestException stands first among the bases, so its methods win where both define one; an
  // except clause for either base catches the result.
  py::object hybrid = qv::builtin("type")(cls.attr(QV_ID("__name__")), py::make_tuple(qv::T("RequestException"), cls), ns);
  // Two threads that build the class for the same error at once both get the one stored first.
  return classes.attr(QV_ID("setdefault"))(cls, hybrid);
}

// Raises the HTTP client's error of `e` as a RequestException of the same client class, chained to it.
[[noreturn]] void raiseLinkFailure(const py::error_already_set& e) {
  py::object original = e.value();
  py::object cls = linkFailureClass(py::type::of(original));
  // Made through __new__ alone, without the client's __init__: those constructors differ in their
  // arguments, MaxRetryError for one wanting a pool and a URL that args does not supply.
  py::object failure = cls.attr(QV_ID("__new__"))(cls, *py::tuple(original.attr(QV_ID("args"))));
  // The original's attributes, such as the reason of a MaxRetryError, are carried over so that
  // callers which inspect them still can.
  py::dict state = py::getattr(original, QV_ID("__dict__"), py::dict());
  failure.attr(QV_ID("__dict__")).attr(QV_ID("update"))(state);
  // Only the package's initialiser runs, with the original's text as the message, and it runs
  // after the attributes are copied so that the copy cannot overwrite what it sets.
  qv::T("RequestException").attr(QV_ID("__init__"))(failure, py::str(original));
  failure.attr(QV_ID("__cause__")) = original;
  qv::whileHandling(e, [&] {
    // Sets this prepared instance as the Python error, and the throw picks it up; raising the
    // class anew would lose the copied attributes.
    PyErr_SetObject(cls.ptr(), failure.ptr());
    throw py::error_already_set();
  });
  throw py::error_already_set();
}

// One POST on a pooled connection, read whole and handed back to the pool for the next request; a
// connection whose answer failed is closed, never pooled again. Returns (status, body).
py::tuple postOnce(py::object self, py::object address, py::object data, py::object timeout) {
  // Read once and kept, so the request stays with one pool even if swapPool replaces _http
  // meanwhile. The caller must hold the master's lock, which is what swapPool waits for.
  py::object http = self.attr(QV_ID("_http"));
  py::object url = py::str("http://") + address;
  // The binding's default time-out of 0 counts as none given, so the pool's own time-out and
  // retries apply. The content is not preloaded in either case, which leaves the reading of the
  // body to the guarded step below.
  py::object ret;
  // as the other requests of the family: a time-out given makes the first failure final
  if (qv::truthy(timeout))
    ret = http.attr(QV_ID("request"))("POST", url, "body"_a = data, "timeout"_a = timeout, "retries"_a = false,
                                      "preload_content"_a = false);
  else
    ret = http.attr(QV_ID("request"))("POST", url, "body"_a = data, "preload_content"_a = false);
  // Taken before the body is read: urllib3 gives the connection back and forgets it once the
  // answer is read to its end, and the response would then yield None.
  py::object conn = ret.attr(QV_ID("connection"));
  py::object body;
  try {
    // This reads the whole body, so a time-out or a broken stream surfaces here and reaches the
    // clean-up below.
    body = ret.attr(QV_ID("data"));
    // http.client ends the header block at the end of the stream: an answer cut inside its headers
    // comes with neither a length nor chunks, and nothing after them.
    // Another status is refused by it alone, its body not looked at.
    // A body ended by the close the answer announced is whole, an empty one included.
    if (qv::compare(ret.attr(QV_ID("status")), py::int_(200), Py_EQ) && !qv::truthy(ret.attr(QV_ID("chunked"))) &&
        ret.attr(QV_ID("length_remaining")).is_none() && py::len(body) == 0 &&
        !qv::contains(py::str(ret.attr(QV_ID("headers")).attr(QV_ID("get"))("Connection", "")).attr(QV_ID("lower"))(),
                      py::str("close")))
      qv::raise(urllib3Error("ProtocolError"),
                qv::pformat("Connection broken: answer of %s cut inside its headers", address));
  } catch (py::error_already_set&) {
    // Closed before it is released, so what the pool gets back holds no socket and the next
    // request connects anew instead of reading the rest of this answer.
    if (!conn.is_none()) conn.attr(QV_ID("close"))();
    ret.attr(QV_ID("release_conn"))();
    throw;
  }
  // a closed base driver keeps no connection: its pool was cleared at the start of its close
  if (!conn.is_none() && !qv::truthy(self.attr(QV_ID("_active")))) conn.attr(QV_ID("close"))();
  // Does nothing when reading to the end has already given the connection back, as with an answer
  // that came in full.
  ret.attr(QV_ID("release_conn"))();
  return py::make_tuple(ret.attr(QV_ID("status")), body);
}

// The unnamed parameters are stat, auth, noLock and wait: they are accepted for the common
// signature and not used. The master's lock is therefore taken here even when a caller passes
// noLock as true.
py::object sendRcv(py::object self, py::object address, py::object data, py::object, py::object, py::object,
                   py::object timeout, py::object) {
  // Noted before the exchange, so a request that fails moves the time as well.
  self.attr(QV_ID("_lastEventCheckTime"))[address] = qv::now();
  py::object lock = masterLock(self, address);
  py::object flags = self.attr(QV_ID("_hasConnErr"));
  py::tuple ret;
  {
    // One exchange at a time per master, while different masters run in parallel. The lock is
    // released at the end of this block, before the status is judged and the answer logged.
    qv::With held(lock);
    py::object logger = qv::logger();
    if (!qv::logDrops(logger, "debugSendRecv"))
      logger.attr(QV_ID("debugSendRecv"))("ifm-IP %s: send %s", address, fw::ip::logsafe::shownBody(data));
    try {
      ret = postOnce(self, address, data, timeout);
    } catch (py::error_already_set& e) {
      // The order of these tests matters: HTTPError is the base of the client's other errors, so
      // testing it first would hide both the connection failures and the broken exchanges.
      if (connectFailure(e)) {
        // Logged only when the flag changes: ten failures in a row give one "connection error"
        // line, and the next answer gives one "connection back again".
        if (!qv::truthy(qv::getOr(flags, address, py::bool_(false))))
          qv::log("debug", "ifm-IP %s: connection error", address);
        // Must be set before the raise below, which does not return.
        flags[address] = true;
        raiseLinkFailure(e);
      }
      // A broken-off exchange is a failure of its own: it must not read as "item absent" (404).
      if (qv::matches(e, urllib3Error("ProtocolError"))) {
        // Becomes a plain RequestException with only the text of the client's error, unlike the
        // link failures, which keep the client's class as well.
        py::str text = py::str(e.value());
        qv::whileHandling(e, [&] { qv::raiseT("RequestException", text); });
      }
      // What is left of the client's errors, a read time-out for example; the flag keeps its value
      // because this is no failure to connect.
      if (qv::matches(e, urllib3Error("HTTPError"))) raiseLinkFailure(e);
      throw;
    }
  }
  // Any complete answer counts as the link being back, one with status 500 too, because the status
  // is checked only afterwards.
  if (qv::truthy(qv::getOr(flags, address, py::bool_(false)))) qv::log("debug", "ifm-IP %s: connection back again", address);
  flags[address] = false;
  py::object status = ret[0];
  // Only 200 is a success; another status, 204 included, raises with the address and the number in
  // its text.
  if (!qv::compare(status, py::int_(200), Py_EQ))
    qv::raiseT("DriverException", py::str("Failed to read request for ") + py::str(address) + py::str(": ") +
                                      py::str(status));
  py::object body = ret[1];
  py::object logger = qv::logger();
  if (!qv::logDrops(logger, "debugSendRecv"))
    logger.attr(QV_ID("debugSendRecv"))("ifm-IP %s: recv %s", address, fw::ip::logsafe::shownBody(body));
  return body;
}

// ---------------------------------------------------------------- bound tree requests

py::object getTlg(py::object self, py::object address, py::object adr, py::object stat, py::object data,
                  py::object auth, py::object, py::object noLock) {
  // The unnamed parameter is the caller's cid: it is ignored and the driver's own _cid is sent
  // instead. The five requests below do the same, and the listener compares the cid of each push
  // with that same _cid.
  return comm().attr(QV_ID("_getTlg"))(address, sendRcvOf(self), adr, stat, data, auth, self.attr(QV_ID("_cid")),
                                       "noLock"_a = noLock);
}

py::object getTlgData(py::object self, py::object address, py::object adr, py::object stat, py::object data,
                      py::object auth, py::object, py::object noLock) {
  return comm().attr(QV_ID("_getTlgData"))(address, sendRcvOf(self), adr, stat, data, auth,
                                           self.attr(QV_ID("_cid")), "noLock"_a = noLock);
}

py::object getTlgValue(py::object self, py::object address, py::object adr, py::object stat, py::object data,
                       py::object auth, py::object, py::object noLock) {
  return comm().attr(QV_ID("_getTlgValue"))(address, sendRcvOf(self), adr, stat, data, auth,
                                            self.attr(QV_ID("_cid")), "noLock"_a = noLock);
}

// The address list, base and strip are passed on as they come; base and strip follow the cid by
// position, so their order here must match that of _getTlgMulti.
py::object getTlgMulti(py::object self, py::object address, py::object adrs, py::object stat, py::object auth,
                       py::object, py::object base, py::object strip, py::object noLock) {
  return comm().attr(QV_ID("_getTlgMulti"))(address, sendRcvOf(self), adrs, stat, auth, self.attr(QV_ID("_cid")),
                                            base, strip, "noLock"_a = noLock);
}

// Differs from setTlgValueStr only in the function it forwards to; in both, duration goes by
// position after the cid and noLock by name.
py::object setTlgValue(py::object self, py::object address, py::object adr, py::object stat, py::object value,
                       py::object auth, py::object, py::object duration, py::object noLock) {
  return comm().attr(QV_ID("_setTlgValue"))(address, sendRcvOf(self), adr, stat, value, auth,
                                            self.attr(QV_ID("_cid")), duration, "noLock"_a = noLock);
}

py::object setTlgValueStr(py::object self, py::object address, py::object adr, py::object stat, py::object value,
                          py::object auth, py::object, py::object duration, py::object noLock) {
  return comm().attr(QV_ID("_setTlgValueStr"))(address, sendRcvOf(self), adr, stat, value, auth,
                                               self.attr(QV_ID("_cid")), duration, "noLock"_a = noLock);
}

}  // namespace vend::ifm::ipbase

namespace vend::ifm {

void bindIfmIpCommDriver(qv::ClassDef& c) {
  c.def("__init__", ipbase::commInit);
}

// pybind11 pairs the arg entries with the C++ parameters by position after self, so the unnamed,
// unused ones need an entry too. Swapping two entries would still compile and silently exchange
// the values, since nearly all are plain objects.
void bindIfmIpBaseDriver(qv::ClassDef& c) {
  namespace op = ipbase;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .def("getMaster", op::getMaster, arg("target"), arg("options") = none, arg("connect") = false,
           "Get master at the specified target.\nReturns a new IfmIpMasterDriver for `target` (an IP "
           "address or a bridge) with the driver's options merged with `options`, connected when `connect` "
           "is true. Raises CouldNotOpenMasterException when the master cannot be reached or answers no "
           "JSON.")
      .def("getMasterInfo", op::getMasterInfo, arg("address"), arg("stat"), arg("noLock") = false,
           "Reads the master's data tree and device information at `address` and registers the address as "
           "an ifm master; returns the information as a dict (name: value).\nRaises RequestException when "
           "the master refuses or cannot be reached.")
      .def("discover", op::discover, arg("address") = none, arg("options") = none, arg("match") = none,
           "Discover masters.\nFinds ifm IP masters (MAC addresses starting 00:02:01) at `address` (None: "
           "all host interfaces); returns one IoddMasterBridge for an address given and found, else a list "
           "of them.")
      .def("discoveryBlink", op::discoveryBlink, arg("target"),
           "Activate discovery blinking for the specified master\nSends \"firmware/signal\" to the master "
           "at `target` (an address or a bridge); returns None. Raises RequestException when the master "
           "refuses or cannot be reached.")
      .def("refreshOptions", op::refreshOptions, arg("options"),
           "Refresh driver options\nReads \"timeout\" (or the deprecated \"httpTimeout\"), "
           "\"eventListenerPort\", \"maxConnections\", \"eventListenerMaxConnections\", "
           "\"discoverTimeout\", \"maxNumParallelDiscoveries\", \"smobEnabled\" and \"timersEnabled\" from "
           "`options`; a new time-out replaces the HTTP pool. Returns None.")
      .def("_getTlgValue", op::getTlgValue, arg("address"), arg("adr"), arg("stat"), arg("data") = none,
           arg("auth") = none, arg("cid") = -1, arg("noLock") = false)
      .def("_getTlgMulti", op::getTlgMulti, arg("address"), arg("adrs"), arg("stat"), arg("auth") = none,
           arg("cid") = -1, arg("base") = "", arg("strip") = none, arg("noLock") = false)
      .def("_getTlgData", op::getTlgData, arg("address"), arg("adr"), arg("stat"), arg("data") = none,
           arg("auth") = none, arg("cid") = -1, arg("noLock") = false)
      .def("_setTlgValueStr", op::setTlgValueStr, arg("address"), arg("adr"), arg("stat"), arg("value"),
           arg("auth") = none, arg("cid") = -1, arg("duration") = none, arg("noLock") = false)
      .def("_setTlgValue", op::setTlgValue, arg("address"), arg("adr"), arg("stat"), arg("value"),
           arg("auth") = none, arg("cid") = -1, arg("duration") = none, arg("noLock") = false)
      .def("_getTlg", op::getTlg, arg("address"), arg("adr"), arg("stat"), arg("data") = none, arg("auth") = none,
           arg("cid") = -1, arg("noLock") = false)
      .def("_sendRcv", op::sendRcv, arg("address"), arg("data"), arg("stat") = none, arg("auth") = none,
           arg("noLock") = false, arg("timeout") = 0, arg("wait") = 0);
  // The push side adds its methods to this same class definition, so requests and listeners share
  // one Python object and its attributes.
  bindIfmIpListener(c);
}

}  // namespace vend::ifm
