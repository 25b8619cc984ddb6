// ifm_master_tree.cpp — IfmMasterDriver's link-independent tree work: construction, the data-tree
// address builders, the requests bound to the master's link and client id, tree values, pin-2 and SIO
// signals, push subscriptions, the master event table, multi-data preparation and the printable form.
// Tests: tests/vendors/test_ifm_master_tree.py.
#include "vendors/ifm/ifm.hpp"

#include <string>

namespace vend::ifm::tree {

using namespace pybind11::literals;

py::object comm() {
  return qv::global("IfmCommDriver");
}

py::object ifmMaster() {
  return qv::global("IfmMasterDriver");
}

py::object masterConst(const char* name) {
  return ifmMaster().attr(qv::interned(name));
}

std::string text(py::handle o) {
  return py::str(o).cast<std::string>();
}

bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// ---------------------------------------------------------------------------------------------
// Construction

void init(py::object self, py::object baseDrv, py::object address, py::object options, py::object connect,
          py::object numPorts) {
  self.attr(QV_ID("_commAddr")) = py::none();
  self.attr(QV_ID("_timerWithIntervals")) = py::list();
  self.attr(QV_ID("_lastEvent")) = py::dict();
  self.attr(QV_ID("_statusEvents")) = py::dict();
  if (options.is_none()) options = py::dict();  // the link classes are built without options
  qv::global("CommonMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, address, options, connect, numPorts);
}

// ---------------------------------------------------------------------------------------------
// Addresses (ports counted from 0 here, from 1 in the tree; timers unchanged)

py::str portAdr(py::object port) {
  py::object n = port + py::int_(1);
  return py::str(text(masterConst("STR_IOLINK_MASTER")) + "port[" + text(n) + "]/");
}

py::str devAdr(py::object port) {
  return py::str(text(portAdr(port)) + text(masterConst("STR_IOLINK_DEVICE")));
}

py::str dsAdr(py::object port) {
  return py::str(text(portAdr(port)) + "datastorage/");
}

py::str portEventAdr(py::object port) {
  return py::str(text(portAdr(port)) + "portevent");
}

py::str iolEventAdr(py::object port) {
  return py::str(text(devAdr(port)) + text(masterConst("STR_IOLINK_EVENT")));
}

py::tuple pdInAdrs(py::object ports) {
  py::list out;
  for (py::handle p : ports) out.append(py::str(text(devAdr(py::reinterpret_borrow<py::object>(p))) + "pdin"));
  return py::tuple(out);
}

py::str timerAdr(py::object idx) {
  return py::str("/timer[" + text(idx) + "]/");
}

py::str timerIntervalAdr(py::object idx) {
  return py::str(text(timerAdr(idx)) + "interval");
}

py::str timerCounterAdr(py::object idx) {
  return py::str(text(timerAdr(idx)) + text(masterConst("STR_COUNTER")));
}

py::str iotSetupAdr() {
  return py::str("/" + text(masterConst("STR_IOT_SETUP")) + "/");
}

py::str smobAdr() {
  return py::str(text(iotSetupAdr()) + "smob");
}

py::object parseAdrPort(py::object key, py::object prefixlen) {
  py::object rest = key[py::slice(prefixlen, py::none(), py::none())];
  py::object number = rest.attr(QV_ID("split"))("]")[py::int_(0)];
  return qv::builtin("int")(number) - py::int_(1);
}

// ---------------------------------------------------------------------------------------------
// Requests bound to the master's link and its base driver's client id (the `cid` argument is not used)

py::object cidOf(py::object self) {
  return self.attr(QV_ID("baseDrv")).attr(QV_ID("_cid"));
}

py::object link(py::object self) {
  return self.attr(QV_ID("_sendRcv"));
}

py::object addr(py::object self) {
  return self.attr(QV_ID("_commAddr"));
}

py::object getTlg(py::object self, py::object adr, py::object stat, py::object data, py::object auth, py::object,
                  py::object iodd, py::object noLock, py::object timeout) {
  return comm().attr(QV_ID("_getTlg"))(addr(self), link(self), adr, stat, data, auth, cidOf(self), iodd, noLock,
                                       timeout);
}

py::object getTlgData(py::object self, py::object adr, py::object stat, py::object data, py::object auth, py::object,
                      py::object iodd, py::object noLock) {
  return comm().attr(QV_ID("_getTlgData"))(addr(self), link(self), adr, stat, data, auth, cidOf(self), iodd, noLock);
}

py::object getTlgValue(py::object self, py::object adr, py::object stat, py::object data, py::object auth, py::object,
                       py::object iodd, py::object noLock, py::object timeout) {
  return comm().attr(QV_ID("_getTlgValue"))(addr(self), link(self), adr, stat, data, auth, cidOf(self), iodd, noLock,
                                            timeout);
}

py::object getTlgMulti(py::object self, py::object adrs, py::object stat, py::object auth, py::object,
                       py::object base, py::object strip, py::object iodd, py::object noLock) {
  return comm().attr(QV_ID("_getTlgMulti"))(addr(self), link(self), adrs, stat, auth, cidOf(self), base, strip, iodd,
                                            noLock);
}

py::object setTlgValue(py::object self, py::object adr, py::object stat, py::object value, py::object auth,
                       py::object, py::object duration, py::object iodd, py::object noLock) {
  return comm().attr(QV_ID("_setTlgValue"))(addr(self), link(self), adr, stat, value, auth, cidOf(self), duration,
                                            iodd, noLock);
}

py::object setTlgValueStr(py::object self, py::object adr, py::object stat, py::object value, py::object auth,
                          py::object, py::object duration, py::object iodd, py::object noLock) {
  return comm().attr(QV_ID("_setTlgValueStr"))(addr(self), link(self), adr, stat, value, auth, cidOf(self), duration,
                                               iodd, noLock);
}

// True when e is a RequestException carrying `code`.
bool isRequestCode(const py::error_already_set& e, py::handle code) {
  if (!qv::matchesT(e, "RequestException")) return false;
  return qv::compare(e.value().attr(QV_ID("code")), code, Py_EQ);
}

py::object getTlgValueWithNoneCode(py::object self, py::object adr, py::object stat, py::object noneCode,
                                   py::object data, py::object auth, py::object cid, py::object iodd,
                                   py::object noLock, py::object timeout) {
  try {
    return qv::callMethod(self, QV_ID("_getTlgValue"), adr, stat, data, auth, cid, iodd, noLock, timeout);
  } catch (py::error_already_set& e) {
    if (isRequestCode(e, noneCode)) return py::none();
    throw;
  }
}

py::object getTlgValueNotAvail(py::object self, py::object adr, py::object stat, py::object data, py::object auth,
                               py::object cid, py::object iodd, py::object noLock, py::object timeout) {
  return qv::callMethod(self, QV_ID("_getTlgValueWithNoneCode"), adr, stat, 503, data, auth, cid, iodd, noLock,
                        timeout);
}

py::object getTlgValueNotExist(py::object self, py::object adr, py::object stat, py::object data, py::object auth,
                               py::object cid, py::object iodd, py::object noLock) {
  return qv::callMethod(self, QV_ID("_getTlgValueWithNoneCode"), adr, stat, 404, data, auth, cid, iodd, noLock);
}

py::object setTlgValueWithNoneCode(py::object self, py::object adr, py::object stat, py::object value,
                                   py::object noneCode, py::object auth, py::object cid, py::object duration,
                                   py::object iodd, py::object noLock) {
  try {
    qv::callMethod(self, QV_ID("_setTlgValue"), adr, stat, value, auth, cid, duration, iodd, noLock);
    return py::bool_(true);
  } catch (py::error_already_set& e) {
    if (isRequestCode(e, noneCode)) return py::bool_(false);
    throw;
  }
}

py::object setTlgValueNotExist(py::object self, py::object adr, py::object stat, py::object value, py::object auth,
                               py::object cid, py::object duration, py::object iodd, py::object noLock) {
  return qv::callMethod(self, QV_ID("_setTlgValueWithNoneCode"), adr, stat, value, 404, auth, cid, duration, iodd,
                        noLock);
}

// ---------------------------------------------------------------------------------------------
// Tree values

py::object getTree(py::object self, py::object auth, py::object cid) {
  py::object stat = qv::callMethod(self, QV_ID("_getStat"), -1);
  py::object tree = self.attr(QV_ID("baseDrv"))
                        .attr(QV_ID("_getTree"))(self.attr(QV_ID("address")), link(self), stat, auth, cid);
  py::list timers = self.attr(QV_ID("_timerWithIntervals"));
  if (timers.size() == 0) {
    for (int i = 0; i < 3; ++i) {
      py::object adr = ifmMaster().attr(QV_ID("_getTimerIntervalAdr"))(i);
      if (qv::truthy(comm().attr(QV_ID("_hasService"))(tree, adr))) timers.append(i);
    }
  }
  return tree;
}

// The label of an enumeration value; None for a value that the list does not hold.
py::object label(py::handle values, py::handle value) {
  try {
    return qv::getOr(values, value, py::none());
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_TypeError)) throw;  // an unhashable value is no enumeration value
    return py::none();
  }
}

py::str withSlashes(const std::string& adr) {
  std::string s = adr;
  if (s.empty() || s.front() != '/') s = "/" + s;
  if (s.back() != '/') s += "/";
  return py::str(s);
}

py::object getTlgTreeValue(py::object self, py::object name, py::object adr, py::object stat, py::object auth,
                           py::object cid, py::object raw, py::object check) {
  bool isRaw = qv::truthy(raw);
  bool doCheck = !isRaw || qv::truthy(check);
  py::object values = py::none(), type = py::none(), tree;
  if (doCheck) {
    tree = qv::callMethod(self, QV_ID("_getTree"));
    py::tuple info = comm().attr(QV_ID("_getTreeValueInfo"))(tree, adr, name, false);
    values = info[0];
    type = info[1];
  }
  if (qv::compare(type, py::str("structure"), Py_EQ)) {
    py::object leaves = comm().attr(QV_ID("_getServices"))(tree, adr, "getdata", "", name);
    return self.attr(QV_ID("_getTlgMultiTreeValues"))(name, leaves, stat, "strip"_a = withSlashes(text(adr)),
                          "raw"_a = raw);
  }
  std::string a = text(adr);
  if (!endsWith(a, "/getdata")) a += "/getdata";
  py::object value = qv::callMethod(self, QV_ID("_getTlgValue"), py::str(a), stat, py::none(), auth, cid);
  if (!isRaw && qv::truthy(values)) return label(values, value);
  return value;
}

py::object getTlgMultiTreeValues(py::object self, py::object name, py::object adrs, py::object stat, py::object auth,
                                 py::object cid, py::object base, py::object strip, py::object raw) {
  py::object tree = qv::callMethod(self, QV_ID("_getTree"));
  bool isRaw = qv::truthy(raw);
  py::list maps;  // (key in the result, value list)
  std::string cut = qv::truthy(strip) ? text(strip) : std::string();
  if (!isRaw) {
    for (py::handle a : adrs) {
      py::object values = comm().attr(QV_ID("_getTreeValueList"))(tree, a, name, false);
      if (!qv::truthy(values)) continue;
      std::string key = text(a);
      if (endsWith(key, "/getdata")) key.resize(key.size() - 8);
      if (key.empty() || key.front() != '/') key = "/" + key;
      if (!cut.empty() && key.compare(0, cut.size(), cut) == 0) key = key.substr(cut.size());
      maps.append(py::make_tuple(py::str(key), values));
    }
  }
  py::dict result = qv::callMethod(self, QV_ID("_getTlgMulti"), adrs, stat, auth, cid, base, strip);
  for (py::handle m : maps) {
    py::object key = m[py::int_(0)];
    if (qv::contains(result, key)) result[key] = label(m[py::int_(1)], result[key]);
  }
  return std::move(result);
}

void printHelp(py::object name, py::object values, py::object type, py::object valuation) {
  py::object print = qv::builtin("print");
  if (qv::truthy(values)) {
    print(name);
    for (auto item : py::reinterpret_borrow<py::dict>(values))
      print(py::str("  value ") + py::str(item.first) + py::str(" : ") + py::str(item.second));
    return;
  }
  py::str line = py::str(name) + py::str(": ") + py::str(type);
  if (qv::truthy(valuation) && PyDict_Check(valuation.ptr())) {
    py::list parts;
    for (auto item : py::reinterpret_borrow<py::dict>(valuation))
      parts.append(py::str(item.first) + py::str(": ") + py::str(item.second));
    line = py::str(line + py::str(" (") + py::str(", ").attr(QV_ID("join"))(parts) + py::str(")"));
  }
  print(line);
}

py::object setTlgTreeValue(py::object self, py::object name, py::object adr, py::object stat, py::object value,
                           py::object auth, py::object cid) {
  py::object tree = qv::callMethod(self, QV_ID("_getTree"));
  py::tuple info = comm().attr(QV_ID("_getTreeValueInfo"))(tree, adr, name, false);
  if (PyUnicode_Check(value.ptr()) && text(value) == "?") {
    printHelp(name, info[0], info[1], info[2]);
    return py::none();
  }
  if (qv::truthy(info[0])) value = qv::global("IoddBaseDriver").attr(QV_ID("_getSetValue"))(info[0], value);
  return qv::callMethod(self, QV_ID("_setTlgValue"), adr, stat, value, auth, cid);
}

// ---------------------------------------------------------------------------------------------
// Pin 2 and SIO signals

bool isPortItem(const std::string& adr) {
  return adr.compare(0, 4, "pin2") == 0;
}

py::str itemAdr(py::object port, const std::string& adr) {
  py::object branch = isPortItem(adr) ? ifmMaster().attr(QV_ID("_getPortAdr"))(port)
                                      : ifmMaster().attr(QV_ID("_getDevAdr"))(port);
  return py::str(text(branch) + adr);
}

// The first byte of a device's hexadecimal process data; the index error of empty data.
py::object firstByte(py::object value) {
  return hexData(value)[py::int_(0)];
}

py::object readDigitalInput(py::object self, py::object ports, py::object /*stat*/, py::object adr) {
  bool tolerate = qv::truthy(qv::T("is_list_none")(ports));
  std::string item = text(adr);
  py::list result;
  for (py::handle p : qv::callMethod(self, QV_ID("_parsePorts"), ports)) {
    py::object port = py::reinterpret_borrow<py::object>(p);
    py::object st = qv::callMethod(self, QV_ID("_getStat"), port);
    py::object value;
    try {
      value = qv::callMethod(self, QV_ID("_getTlgValue"), py::str(text(itemAdr(port, item)) + "/getdata"), st);
    } catch (py::error_already_set& e) {
      if (!tolerate || !qv::matchesT(e, "VarnixException")) throw;
      result.append(py::none());
      continue;
    }
    result.append(isPortItem(item) ? value : firstByte(value));
  }
  if (qv::truthy(qv::global("IoddMasterDriver").attr(QV_ID("isSinglePortRet"))(result, ports))) return result[0];
  return std::move(result);
}

py::object writeDigitalOutput(py::object self, py::object ports, py::object value, py::object /*stat*/,
                              py::object adr) {
  bool isList = qv::isListLike(value);
  py::int_ length(isList ? py::len(value) : 0);
  std::string item = text(adr);
  py::object extract = qv::global("IoddMasterDriver").attr(QV_ID("extractData"));
  int i = 0;
  for (py::handle p : qv::callMethod(self, QV_ID("_parsePorts"), ports, value)) {
    py::object port = py::reinterpret_borrow<py::object>(p);
    py::object st = qv::callMethod(self, QV_ID("_getStat"), port);
    py::object v = qv::builtin("int")(extract(value, i++, isList, length));
    if (isPortItem(item)) {
      qv::callMethod(self, QV_ID("_setTlgValue"), itemAdr(port, item), st, v);
    } else {
      py::object byte = v.attr(QV_ID("to_bytes"))(1, "big");  // OverflowError outside 0..255
      qv::callMethod(self, QV_ID("_setTlgValueStr"), itemAdr(port, item), st, byte.attr(QV_ID("hex"))());
    }
  }
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Push subscriptions

py::object callbackUrl(py::object self, py::object callbackAddr) {
  if (!py::hasattr(self, QV_ID("_getSubscriptionCallback")))
    qv::raise(qv::T("NotSupportedError"), "name"_a = "Push subscriptions");
  return qv::callMethod(self, QV_ID("_getSubscriptionCallback"), callbackAddr);
}

py::object getTimerInterval(py::object self, py::object idx, py::object stat, py::object auth, py::object cid) {
  return qv::callMethod(self, QV_ID("_getTlgData"), ifmMaster().attr(QV_ID("_getTimerIntervalAdr"))(idx), stat,
                        py::none(), auth, cid);
}

py::object setTimerInterval(py::object self, py::object idx, py::object intervalMs, py::object stat, py::object auth,
                            py::object cid) {
  qv::callMethod(self, QV_ID("_setTlgValue"), ifmMaster().attr(QV_ID("_getTimerIntervalAdr"))(idx), stat, intervalMs,
                 auth, cid);
  return py::none();
}

py::object getTimerSubscriptionInfo(py::object self, py::object idx, py::object callbackAddr, py::object stat,
                                    py::object auth, py::object cid) {
  py::object adr = ifmMaster().attr(QV_ID("_getTimerCounterAdr"))(idx);
  py::object url = callbackUrl(self, callbackAddr);
  return comm().attr(QV_ID("_getSubscriptionInfo"))(addr(self), link(self), adr, stat, url, auth, cid);
}

py::object subscribeTimer(py::object self, py::object idx, py::object callbackAddr, py::object adrs, py::object stat,
                          py::object auth, py::object cid) {
  py::object adr = ifmMaster().attr(QV_ID("_getTimerCounterAdr"))(idx);
  py::object url = callbackUrl(self, callbackAddr);
  qv::log("debug", "ifm (%s): subscribe to timer[%s] at %s", self.attr(QV_ID("address")), idx, url);
  comm().attr(QV_ID("_subscribe"))(addr(self), link(self), adr, stat, url, adrs, auth, cid);
  return py::none();
}

// False when the subscription info says there is nothing to end: the member "subscription" false, or
// the masters' documented reply (its "callback" and the list "datatosend") with no item subscribed.
bool reportsSubscription(py::handle info) {
  if (!qv::truthy(info) || !PyDict_Check(info.ptr())) return true;
  py::object flag = qv::getOr(info, py::str("subscription"), py::none());
  if (flag.ptr() == Py_False) return false;
  if (qv::contains(info, py::str("subscription"))) return true;
  if (!qv::contains(info, py::str("datatosend")) && !qv::contains(info, py::str("callback"))) return true;
  py::object items = qv::getOr(info, py::str("datatosend"), py::none());
  return !items.is_none() && qv::truthy(items);
}

py::object unsubscribeTimer(py::object self, py::object idx, py::object callbackAddr, py::object stat, py::object auth,
                            py::object cid, py::object check) {
  if (qv::truthy(check)) {
    py::object info = qv::callMethod(self, QV_ID("_getTimerSubscriptionInfo"), idx, callbackAddr, stat, auth, cid);
    if (!reportsSubscription(info)) return py::none();
  }
  py::object adr = ifmMaster().attr(QV_ID("_getTimerCounterAdr"))(idx);
  py::object url = callbackUrl(self, callbackAddr);
  qv::log("debug", "ifm (%s): unsubscribe from timer[%s] at %s", self.attr(QV_ID("address")), idx, url);
  comm().attr(QV_ID("_unsubscribe"))(addr(self), link(self), adr, stat, url, auth, cid);
  return py::none();
}

py::object setSmobAddr(py::object self, py::object callbackAddr, py::object stat, py::object auth, py::object cid) {
  std::string smob = text(ifmMaster().attr(QV_ID("_getSmobAdr"))());
  qv::callMethod(self, QV_ID("_setTlgValueStr"), py::str(smob + "ip"), stat, py::str(callbackAddr), auth, cid);
  qv::callMethod(self, QV_ID("_setTlgValue"), py::str(smob + "port"), stat, self.attr(QV_ID("_netport")), auth, cid);
  return py::none();
}

py::object setSmobInterval(py::object self, py::object intervalMs, py::object stat, py::object auth, py::object cid) {
  std::string smob = text(ifmMaster().attr(QV_ID("_getSmobAdr"))());
  qv::callMethod(self, QV_ID("_setTlgValue"), py::str(smob + "interval"), stat, intervalMs, auth, cid);
  return py::none();
}

py::object setSmobSendData(py::object self, py::object port, py::object value, py::object stat, py::object auth,
                           py::object cid) {
  py::str adr(text(ifmMaster().attr(QV_ID("_getPortAdr"))(port)) + "senddatatosmob");
  qv::callMethod(self, QV_ID("_setTlgValue"), adr, stat, value, auth, cid);
  return py::none();
}

py::object enableSmobPort(py::object self, py::object port, py::object stat, py::object auth, py::object cid) {
  return qv::callMethod(self, QV_ID("_setSmobSendData"), port, 1, stat, auth, cid);
}

py::object disableSmobPort(py::object self, py::object port, py::object stat, py::object auth, py::object cid) {
  return qv::callMethod(self, QV_ID("_setSmobSendData"), port, 0, stat, auth, cid);
}

py::object getIolEventsSubscriptionInfo(py::object self, py::object port, py::object callbackAddr, py::object stat,
                                        py::object auth, py::object cid) {
  py::object adr = ifmMaster().attr(QV_ID("_getIolEventAdr"))(port);
  py::object url = callbackUrl(self, callbackAddr);
  return comm().attr(QV_ID("_getSubscriptionInfo"))(addr(self), link(self), adr, stat, url, auth, cid);
}

py::object subscribeIolEvents(py::object self, py::object port, py::object callbackAddr, py::object stat,
                              py::object auth, py::object cid) {
  py::object adr = ifmMaster().attr(QV_ID("_getIolEventAdr"))(port);
  py::object url = callbackUrl(self, callbackAddr);
  qv::logger().attr(QV_ID("debug"))(py::str("ifm (") + py::str(self.attr(QV_ID("address"))) + py::str(" port ") +
                                    py::str(port) + py::str("): subscribe to IO-Link events at ") + py::str(url));
  // each item of "datatosend" must be one the master can read (getdata): the event item itself
  comm().attr(QV_ID("_subscribe"))(addr(self), link(self), adr, stat, url, py::str(adr), auth, cid);
  return py::none();
}

py::object unsubscribeIolEvents(py::object self, py::object port, py::object callbackAddr, py::object stat,
                                py::object auth, py::object cid) {
  qv::logger().attr(QV_ID("debug"))(py::str("ifm (") + py::str(self.attr(QV_ID("address"))) + py::str(" port ") +
                                    py::str(port) + py::str("): unsubscribe from IO-Link events"));
  py::object adr = ifmMaster().attr(QV_ID("_getIolEventAdr"))(port);
  py::object url = callbackUrl(self, callbackAddr);
  comm().attr(QV_ID("_unsubscribe"))(addr(self), link(self), adr, stat, url, auth, cid);
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Master events, multi-data, printable form

py::object getMasterEventDef() {
  return qv::global("CommonMasterDriver").attr(QV_ID("_masterEvents"))[py::str("IFM")];
}

py::bool_ isMasterEventCode(py::object code) {
  return py::bool_(qv::contains(getMasterEventDef(), code));
}

py::object getMasterEventName(py::object code, py::object mode) {
  return qv::global("IoddMasterDriver").attr(QV_ID("getMasterEventNameEx"))(getMasterEventDef(), code, mode);
}

py::tuple multiDataCapabilities() {
  py::object caps = qv::global("IoddMasterDriver").attr(QV_ID("MultiDataCapabilities"));
  return py::make_tuple(caps.attr(QV_ID("READ_PROCESSDATA")), caps.attr(QV_ID("READ_DIGITAL_INPUT")), caps.attr(QV_ID("MULTI_PORT")));
}

py::tuple prepareMultiData(py::object self, py::object func, py::object globalColl, py::args args) {
  py::object flags = qv::global("MultiDataFunc");
  py::tuple sel = qv::global("IoddMasterDriver").attr(QV_ID("_getMultiDataPort"))(func, args);
  py::object masked = py::int_(func) & py::int_(flags.attr(QV_ID("RW_MASK")));
  py::list adrs;
  for (py::handle p : qv::callMethod(self, QV_ID("_parsePorts"), sel[0])) {
    py::object port = py::reinterpret_borrow<py::object>(p);
    if (qv::compare(masked, flags.attr(QV_ID("READ_PROCESS_DATA")), Py_EQ)) {
      adrs.append(py::str(text(ifmMaster().attr(QV_ID("_getDevAdr"))(port)) + "pdin"));
    } else if (qv::compare(masked, flags.attr(QV_ID("READ_DIGITAL_INPUT")), Py_EQ)) {
      adrs.append(py::str(text(ifmMaster().attr(QV_ID("_getPortAdr"))(port)) + "pin2in"));
    } else {
      qv::raiseT("DriverException", "Function not supported for multi data by this master");
    }
  }
  return py::make_tuple(adrs, globalColl);
}

py::object orUndefined(py::object v) {
  return v.is_none() ? py::object(py::str("undefined")) : v;
}

py::str repr(py::object self) {
  bool locked = qv::truthy(self.attr(QV_ID("_threadLock")).attr(QV_ID("locked"))());
  py::dict outer;
  if (!qv::truthy(qv::callMethod(self, QV_ID("isValid")))) {
    outer["IoddMasterDriver"] = "invalid";
    return qv::jsonDumps(outer);
  }
  if (!locked && !qv::truthy(py::getattr(self, QV_ID("_masterInfo"), py::none())))
    qv::callMethod(self, QV_ID("getMasterInfo"));
  py::dict value;
  value["address"] = self.attr(QV_ID("address"));
  value["driverInfo"] = orUndefined(qv::callMethod(self, QV_ID("getDriverInfo")));
  value["masterInfo"] = orUndefined(py::getattr(self, QV_ID("_masterInfo"), py::none()));
  py::object modes = py::getattr(self, QV_ID("_portModes"), py::none());
  if (modes.is_none()) {
    value["portInfo"] = "undefined";
  } else {
    py::list names;
    for (py::handle m : modes) names.append(py::str(m));
    value["portInfo"] = names;
  }
  value["connected"] = py::bool_(qv::truthy(qv::callMethod(self, QV_ID("connected"))));
  outer["IoddMasterDriver"] = value;
  return qv::jsonDumps(outer);
}

}  // namespace vend::ifm::tree

namespace vend::ifm {

void bindIfmMasterTree(qv::ClassDef& c) {
  namespace op = tree;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options"), arg("connect"), arg("numPorts"))
      .def("prepareMultiData", op::prepareMultiData, arg("func"), arg("globalColl"),
           "Collects the tree items for one multi-data read of `func` (process data input or pin-2 digital "
           "input) on the ports given after it; returns (item addresses, `globalColl`).\nRaises "
           "DriverException for any other function.")
      .def("_readDigitalInput", op::readDigitalInput, arg("ports"), arg("stat"), arg("adr") = "pin2in")
      .def("_writeDigitalOutput", op::writeDigitalOutput, arg("ports"), arg("value"), arg("stat"),
           arg("adr") = "pin2out")
      .def("_getTimerInterval", op::getTimerInterval, arg("idx"), arg("stat"), arg("auth") = none, arg("cid") = -1)
      .def("_setTimerInterval", op::setTimerInterval, arg("idx"), arg("intervalMs"), arg("stat"), arg("auth") = none,
           arg("cid") = -1)
      .def("_getTimerSubscriptionInfo", op::getTimerSubscriptionInfo, arg("idx"), arg("callbackAddr"), arg("stat"),
           arg("auth") = none, arg("cid") = -1)
      .def("_subscribeTimer", op::subscribeTimer, arg("idx"), arg("callbackAddr"), arg("adrs"), arg("stat"),
           arg("auth") = none, arg("cid") = -1)
      .def("_unsubscribeTimer", op::unsubscribeTimer, arg("idx"), arg("callbackAddr"), arg("stat"),
           arg("auth") = none, arg("cid") = -1, arg("check") = false)
      .def("_setSmobAddr", op::setSmobAddr, arg("callbackAddr"), arg("stat"), arg("auth") = none, arg("cid") = -1)
      .def("_setSmobInterval", op::setSmobInterval, arg("intervalMs"), arg("stat"), arg("auth") = none,
           arg("cid") = -1)
      .def("_enableSmobPort", op::enableSmobPort, arg("port"), arg("stat"), arg("auth") = none, arg("cid") = -1)
      .def("_disableSmobPort", op::disableSmobPort, arg("port"), arg("stat"), arg("auth") = none, arg("cid") = -1)
      .def("_setSmobSendData", op::setSmobSendData, arg("port"), arg("value"), arg("stat"), arg("auth") = none,
           arg("cid") = -1)
      .def("_getIolEventsSubscriptionInfo", op::getIolEventsSubscriptionInfo, arg("port"), arg("callbackAddr"),
           arg("stat"), arg("auth") = none, arg("cid") = -1)
      .def("_subscribeIolEvents", op::subscribeIolEvents, arg("port"), arg("callbackAddr"), arg("stat"),
           arg("auth") = none, arg("cid") = -1)
      .def("_unsubscribeIolEvents", op::unsubscribeIolEvents, arg("port"), arg("callbackAddr"), arg("stat"),
           arg("auth") = none, arg("cid") = -1)
      .def("_getTree", op::getTree, arg("auth") = none, arg("cid") = -1)
      .def("_getTlgValueNotAvail", op::getTlgValueNotAvail, arg("adr"), arg("stat"), arg("data") = none,
           arg("auth") = none, arg("cid") = -1, arg("iodd") = none, arg("noLock") = false, arg("timeout") = 0)
      .def("_getTlgValueNotExist", op::getTlgValueNotExist, arg("adr"), arg("stat"), arg("data") = none,
           arg("auth") = none, arg("cid") = -1, arg("iodd") = none, arg("noLock") = false)
      .def("_getTlgValueWithNoneCode", op::getTlgValueWithNoneCode, arg("adr"), arg("stat"), arg("noneCode"),
           arg("data") = none, arg("auth") = none, arg("cid") = -1, arg("iodd") = none, arg("noLock") = false,
           arg("timeout") = 0)
      .def("_getTlgTreeValue", op::getTlgTreeValue, arg("name"), arg("adr"), arg("stat"), arg("auth") = none,
           arg("cid") = -1, arg("raw") = false, arg("check") = true)
      .def("_getTlgValue", op::getTlgValue, arg("adr"), arg("stat"), arg("data") = none, arg("auth") = none,
           arg("cid") = -1, arg("iodd") = none, arg("noLock") = false, arg("timeout") = 0)
      .def("_getTlgMultiTreeValues", op::getTlgMultiTreeValues, arg("name"), arg("adrs"), arg("stat"),
           arg("auth") = none, arg("cid") = -1, arg("base") = "", arg("strip") = none, arg("raw") = false)
      .def("_getTlgMulti", op::getTlgMulti, arg("adrs"), arg("stat"), arg("auth") = none, arg("cid") = -1,
           arg("base") = "", arg("strip") = none, arg("iodd") = none, arg("noLock") = false)
      .def("_getTlgData", op::getTlgData, arg("adr"), arg("stat"), arg("data") = none, arg("auth") = none,
           arg("cid") = -1, arg("iodd") = none, arg("noLock") = false)
      .def("_setTlgValueNotExist", op::setTlgValueNotExist, arg("adr"), arg("stat"), arg("value"), arg("auth") = none,
           arg("cid") = -1, arg("duration") = none, arg("iodd") = none, arg("noLock") = false)
      .def("_setTlgValueWithNoneCode", op::setTlgValueWithNoneCode, arg("adr"), arg("stat"), arg("value"),
           arg("noneCode"), arg("auth") = none, arg("cid") = -1, arg("duration") = none, arg("iodd") = none,
           arg("noLock") = false)
      .def("_setTlgValueStr", op::setTlgValueStr, arg("adr"), arg("stat"), arg("value"), arg("auth") = none,
           arg("cid") = -1, arg("duration") = none, arg("iodd") = none, arg("noLock") = false)
      .def("_setTlgTreeValue", op::setTlgTreeValue, arg("name"), arg("adr"), arg("stat"), arg("value"),
           arg("auth") = none, arg("cid") = -1)
      .def("_setTlgValue", op::setTlgValue, arg("adr"), arg("stat"), arg("value"), arg("auth") = none,
           arg("cid") = -1, arg("duration") = none, arg("iodd") = none, arg("noLock") = false)
      .def("_getTlg", op::getTlg, arg("adr"), arg("stat"), arg("data") = none, arg("auth") = none, arg("cid") = -1,
           arg("iodd") = none, arg("noLock") = false, arg("timeout") = 0)
      .def("__repr__", op::repr, "Returns the object data in JSON format")
      .def_static("isMasterEventCode", op::isMasterEventCode, arg("code"),
                  "Returns True when `code` is one of the ifm master's own event codes.")
      .def_static("getMasterEventName", op::getMasterEventName, arg("code"), arg("mode") = none,
                  "Returns the name of ifm master event `code` (for `mode`, when given).")
      .def_static("getMasterEventDef", op::getMasterEventDef,
                  "Returns the table of the ifm master's own events (code: definition).")
      .def_static("multiDataCapabilities", op::multiDataCapabilities,
                  "Returns the multi-data kinds the master supports: READ_PROCESSDATA, READ_DIGITAL_INPUT, "
                  "MULTI_PORT.")
      .def_static("_getIolEventAdr", op::iolEventAdr, arg("port"))
      .def_static("_getPortEventAdr", op::portEventAdr, arg("port"))
      .def_static("_getTimerIntervalAdr", op::timerIntervalAdr, arg("idx"))
      .def_static("_getTimerCounterAdr", op::timerCounterAdr, arg("idx"))
      .def_static("_getTimerAdr", op::timerAdr, arg("idx"))
      .def_static("_getSmobAdr", op::smobAdr)
      .def_static("_getIotSetupAdr", op::iotSetupAdr)
      .def_static("_getPdInAdrs", op::pdInAdrs, arg("ports"))
      .def_static("_getDevAdr", op::devAdr, arg("port"))
      .def_static("_getDsAdr", op::dsAdr, arg("port"))
      .def_static("_getPortAdr", op::portAdr, arg("port"))
      .def_static("_parseAdrPort", op::parseAdrPort, arg("key"), arg("prefixlen"));
}

}  // namespace vend::ifm
