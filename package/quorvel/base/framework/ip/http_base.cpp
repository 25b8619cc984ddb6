// http_base.cpp — HttpBaseDriver: one urllib3 pool per base driver, the connected masters and their
// connection-error flags, the plain requests and the JSON exchange of one master under its own lock.
#include "framework/ip/binders.hpp"
#include "framework/ip/http_pools.hpp"
#include "framework/ip/log_shown.hpp"

namespace fw::ip::http_base {

namespace {

py::object baseDriver() {
  return qv::global("IoddBaseDriver");
}

py::object urllib3Error(const char* name) {
  return qv::global("urllib3").attr(QV_ID("exceptions")).attr(name);
}

// Connection failures and time-outs: the errors that flag a connected master.
bool isConnectionFailure(const py::error_already_set& e) {
  for (const char* name : {"MaxRetryError", "ConnectTimeoutError", "ReadTimeoutError"})
    if (qv::matches(e, urllib3Error(name))) return true;
  return false;
}

// The lock of one master; two first exchanges at once end up with the same one.
py::object masterLock(py::object self, py::handle address) {
  py::object locks = self.attr(QV_ID("_masterThreadLocks"));
  py::object lock = qv::getOr(locks, address, py::none());
  if (!lock.is_none()) return lock;
  return locks.attr(QV_ID("setdefault"))(address, baseDriver().attr(QV_ID("getThreadingLock"))());
}

void noteConnectionFailure(py::object self, py::handle name, py::handle address) {
  if (!qv::truthy(qv::callMethod(self, QV_ID("isConnected"), address))) return;
  py::object flags = self.attr(QV_ID("_hasConnErr"));
  if (!qv::truthy(qv::getOr(flags, address, py::bool_(false))))
    qv::log("debug", "%s %s: connection error", name, address);
  flags[address] = true;
}

void noteAnswer(py::object self, py::handle name, py::handle address) {
  py::object flags = self.attr(QV_ID("_hasConnErr"));
  if (qv::truthy(qv::getOr(flags, address, py::bool_(false))))
    qv::log("debug", "%s %s: connection back again", name, address);
  flags[address] = false;
}

// The request of one exchange: a body or REQ_POST posts (the body decides before req), REQ_DELETE
// deletes, anything else reads.
py::object request(py::object self, py::handle url, py::handle data, py::handle auth, py::handle timeout,
                   py::handle req) {
  py::dict header;
  header["Content-Type"] = "application/json";
  py::object mode = qv::global("HttpBaseDriver").attr(QV_ID("ReqMode"));
  bool post = qv::truthy(data) || qv::compare(req, mode.attr(QV_ID("REQ_POST")), Py_EQ);
  bool del = !post && qv::compare(req, mode.attr(QV_ID("REQ_DELETE")), Py_EQ);
  if (!post && !del) return qv::callMethod(self, QV_ID("getHttp"), url, header, timeout);
  if (qv::truthy(auth)) header["Authorization"] = auth;
  return qv::callMethod(self, post ? QV_ID("postHttp") : QV_ID("deleteHttp"), url, data, header, timeout);
}

// The answer's body as text; a body that is no UTF-8 text raises the decoding error.
py::object answerText(py::handle ret) {
  py::object data = ret.attr(QV_ID("data"));
  if (!PyBytes_Check(data.ptr())) return data;
  return data.attr(QV_ID("decode"))("utf-8");
}

// http.client ends the header block at the end of the stream, so an answer cut inside its headers
// arrives as one that neither gives its length nor brings a body. A success that would carry data
// (200 to 203) is raised as the HTTP library raises other cut answers, not taken as an empty success;
// any other status is the master's answer as it stands. An empty body that a 200 ends by the close
// without announcing it looks the same and is refused too.
bool cutInHeaders(py::handle ret) {
  long long status = qv::index(ret.attr(QV_ID("status")));
  if (status < 200 || status > 203) return false;
  py::object headers = ret.attr(QV_ID("headers"));
  py::object length = qv::getOr(headers, py::str("Content-Length"), py::none());
  if (!length.is_none() && qv::truthy(py::str(length).attr(QV_ID("strip"))().attr(QV_ID("isdigit"))())) return false;
  py::object coding = qv::getOr(headers, py::str("Transfer-Encoding"), py::str(""));
  if (qv::contains(py::str(coding).attr(QV_ID("lower"))(), py::str("chunked"))) return false;
  // a body ended by the close the answer announced is a whole answer, an empty one included
  py::object connection = qv::getOr(headers, py::str("Connection"), py::str(""));
  if (qv::contains(py::str(connection).attr(QV_ID("lower"))(), py::str("close"))) return false;
  return py::len(ret.attr(QV_ID("data"))) == 0;
}

// A JSON error answer ({... "code": ...}) is the caller's to decode whatever its status.
bool accepted(py::handle status, py::handle text) {
  if (qv::compare(status, py::int_(200), Py_GE) && qv::compare(status, py::int_(204), Py_LE)) return true;
  if (!PyUnicode_Check(text.ptr()) || !qv::truthy(text)) return false;
  return qv::truthy(text.attr(QV_ID("startswith"))("{")) && qv::contains(text, py::str("\"code\":"));
}

}  // namespace

py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering,
                py::object timeout) {
  self.attr(QV_ID("_active")) = false;
  self.attr(QV_ID("_http")) = py::none();
  self.attr(QV_ID("_connected")) = py::list();
  self.attr(QV_ID("_hasConnErr")) = py::dict();
  self.attr(QV_ID("_firstPing")) = true;
  self.attr(QV_ID("_version")) = py::none();
  self.attr(QV_ID("_build")) = py::none();
  self.attr(QV_ID("_datum")) = py::none();
  self.attr(QV_ID("_httpTimeout")) = timeout;
  self.attr(QV_ID("_maxNumParallelDiscoveries")) = 32;
  baseDriver().attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering);
  qv::global("EthBaseDriver").attr(QV_ID("__init__"))(self);
  return py::none();
}

// The pool is emptied first: a master that the base driver's close then disconnects still reaches it
// through a new connection, which is closed once the masters are, so no socket outlives the close.
py::object close(py::object self) {
  py::object http = self.attr(QV_ID("_http"));
  if (!http.is_none()) http_pools::clearAndClose(http);
  baseDriver().attr(QV_ID("close"))(self);
  if (!http.is_none()) http_pools::clearAndClose(http);
  return py::none();
}

py::object isConnected(py::object self, py::object address) {
  return py::bool_(qv::contains(self.attr(QV_ID("_connected")), address));
}

py::object addConnected(py::object self, py::object address) {
  if (qv::truthy(qv::callMethod(self, QV_ID("isConnected"), address)))
    qv::raiseT("DriverException", "Internal error. Please contact support");
  self.attr(QV_ID("_connected")).attr(QV_ID("append"))(address);
  return py::none();
}

py::object removeConnected(py::object self, py::object address) {
  if (!qv::truthy(qv::callMethod(self, QV_ID("isConnected"), address)))
    qv::raiseT("DriverException", "Internal error. Please contact support");
  self.attr(QV_ID("_connected")).attr(QV_ID("remove"))(address);
  return py::none();
}

// A request that finds every connection of its host busy waits for one (block=True). Connections stay
// open between requests; the pool drops one that the master closed or that holds unread data.
py::object initHttp(py::object self, py::object maxsize) {
  if (!self.attr(QV_ID("_http")).is_none()) return py::none();
  self.attr(QV_ID("_http")) = qv::global("urllib3").attr(QV_ID("PoolManager"))(
      py::arg("maxsize") = maxsize, py::arg("timeout") = self.attr(QV_ID("_httpTimeout")),
      py::arg("block") = true);
  return py::none();
}

// With a time-out the first failure is raised at once; without one the pool's default time-out and
// urllib3's default retries apply.
py::object _reqHttp(py::object self, py::object meth, py::object addr, py::object body, py::object headers,
                    py::object timeout) {
  py::object url = py::str("http://") + addr;
  py::object http = self.attr(QV_ID("_http"));
  if (qv::truthy(timeout))
    return qv::callMethodKw(http, QV_ID("request"),
                            {QV_ID("headers"), QV_ID("body"), QV_ID("timeout"), QV_ID("retries")}, meth, url, headers,
                            body, timeout, false);
  return qv::callMethodKw(http, QV_ID("request"), {QV_ID("headers"), QV_ID("body")}, meth, url, headers, body);
}

py::object getHttp(py::object self, py::object addr, py::object headers, py::object timeout) {
  return qv::callMethod(self, QV_ID("_reqHttp"), "GET", addr, py::none(), headers, timeout);
}

py::object postHttp(py::object self, py::object addr, py::object body, py::object headers,
                    py::object timeout) {
  return qv::callMethod(self, QV_ID("_reqHttp"), "POST", addr, body, headers, timeout);
}

py::object deleteHttp(py::object self, py::object addr, py::object body, py::object headers,
                      py::object timeout) {
  return qv::callMethod(self, QV_ID("_reqHttp"), "DELETE", addr, body, headers, timeout);
}

// stat, noLock and wait are the other transports' arguments: the master's lock is always taken here.
py::object _sendRcv(py::object self, py::object address, py::object adr, py::object data, py::object,
                    py::object auth, py::object, py::object timeout, py::object, py::object req) {
  self.attr(QV_ID("_lastEventCheckTime"))[address] = qv::now();
  py::object logger = qv::logger();
  py::object lock = masterLock(self, address);
  py::object name = self.attr(QV_ID("driverName"))();
  py::object url = address + adr;
  py::object ret;
  {
    qv::With held(lock);
    if (qv::truthy(data))
      logger.attr(QV_ID("debugSendRecv"))("%s %s: send %s", name, address, logsafe::shownBodyFor(logger, data));
    else
      logger.attr(QV_ID("debugSendRecv"))("%s %s: req", name, address);
    try {
      ret = request(self, url, data, auth, timeout, req);
    } catch (py::error_already_set& e) {
      if (isConnectionFailure(e)) noteConnectionFailure(self, name, address);
      throw;
    }
  }
  if (cutInHeaders(ret))
    qv::raise(urllib3Error("ProtocolError"), qv::pformat("Connection broken: answer of %s cut inside its headers",
                                                          address));
  noteAnswer(self, name, address);
  py::object text = answerText(ret);
  py::object status = ret.attr(QV_ID("status"));
  if (!accepted(status, text))
    qv::raiseT("DriverException", qv::pformat("Failed to read request for %s: %d", address, status));
  logger.attr(QV_ID("debugSendRecv"))("%s %s: recv %s", name, address, logsafe::shownBodyFor(logger, text));
  return text;
}

}  // namespace fw::ip::http_base

namespace fw::ip {

// Tests: tests/framework/test_ip_http.py.
void bindHttpBaseDriver(qv::ClassDef& c) {
  namespace op = http_base;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0,
        arg("timeout") = 5.0)
      .def("close", op::close,
           "Empties the HTTP pool, then closes the base driver. Returns None.")
      .def("isConnected", op::isConnected, arg("address"),
           "Returns True when address is in the list of connected masters, else False.")
      .def("addConnected", op::addConnected, arg("address"),
           "Adds address to the list of connected masters. Returns None.\n"
           "Raises DriverException when it is there already.")
      .def("removeConnected", op::removeConnected, arg("address"),
           "Removes address from the list of connected masters. Returns None.\n"
           "Raises DriverException when it is not there.")
      .def("initHttp", op::initHttp, arg("maxsize") = 3, py::doc("Initialize http manager."))
      .def("getHttp", op::getHttp, arg("addr"), arg("headers"), arg("timeout") = 0,
           py::doc("Read http address"))
      .def("postHttp", op::postHttp, arg("addr"), arg("body"), arg("headers"), arg("timeout") = 0,
           py::doc("Post http address"))
      .def("deleteHttp", op::deleteHttp, arg("addr"), arg("body"), arg("headers"), arg("timeout") = 0,
           py::doc("Delete http address"))
      .def("_reqHttp", op::_reqHttp, arg("meth"), arg("addr"), arg("body"), arg("headers"),
           arg("timeout") = 0)
      .def("_sendRcv", op::_sendRcv, arg("address"), arg("adr"), arg("data"), arg("stat") = none,
           arg("auth") = none, arg("noLock") = false, arg("timeout") = 0, arg("wait") = 0, arg("req") = none);
  bindHttpScan(c);
}

}  // namespace fw::ip
