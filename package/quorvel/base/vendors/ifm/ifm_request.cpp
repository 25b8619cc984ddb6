// ifm_request.cpp — IfmCommDriver: the JSON request and reply of ifm masters, value and multi-item
// requests, subscriptions, the master information, and the binding of its class methods (the tree
// look-ups are in ifm_tree.cpp); the base-driver mixin IfmBaseDriver (client id, tree cache).
// Tests: tests/vendors/test_ifm_codec.py, tests/vendors/test_ifm_tree.py.
#include <string>
#include <vector>

#include "vendors/ifm/ifm_tree.hpp"

namespace vend::ifm::request {

using namespace pybind11::literals;
using lookup::comm;
using lookup::isStr;
using lookup::text;
using lookup::withoutGetSetData;
using lookup::endsWith;
using lookup::startsWith;
using lookup::getTreeSub;
using lookup::getTreeValueInfo;
using lookup::getTreeValueList;
using lookup::getTreeType;
using lookup::getServices;
using lookup::getServicesEnd;
using lookup::hasService;

[[noreturn]] void badReply(py::handle address, const char* why) {
  qv::raiseT("DriverException", qv::pformat("ifm %s: invalid reply: %s", address, why));
}

// ---------------------------------------------------------------------------------------------
// Response codes (the table is a class attribute of the IP base driver, read at each call)

py::object codeEntry(py::handle code) {
  py::object codes = qv::global("IfmIpBaseDriver").attr(QV_ID("_codes"));
  return qv::getOr(codes, code, py::none());
}

py::str getCodeText(py::object code) {
  py::object entry = codeEntry(code);
  if (entry.is_none()) return qv::pformat("code %s", code);
  return qv::pformat("%s (%s)", entry[py::int_(0)], code);
}

py::str getError(py::object code) {
  py::object entry = codeEntry(code);
  if (entry.is_none()) return qv::pformat("code %s", code);
  return py::str(entry[py::int_(0)]);
}

py::str getErrorDescription(py::object code) {
  py::object entry = codeEntry(code);
  if (entry.is_none()) return qv::pformat("code %s", code);
  return py::str(entry[py::int_(1)]);
}

// ---------------------------------------------------------------------------------------------
// The request

py::str b64(py::handle part) {
  py::object raw = py::reinterpret_borrow<py::object>(part);
  if (!PyBytes_Check(raw.ptr()) && !PyByteArray_Check(raw.ptr())) raw = py::str(raw).attr(QV_ID("encode"))("utf-8");
  return py::str(qv::import("base64").attr(QV_ID("b64encode"))(raw).attr(QV_ID("decode"))("ascii"));
}

// The member "data": a dictionary as it is; a text holds JSON members and must make one object.
py::object requestData(py::object data) {
  if (qv::isDict(data)) return data;
  py::str members = qv::pformat("{%s}", data);
  py::object parsed;
  try {
    parsed = qv::import("json").attr(QV_ID("loads"))(members);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_RecursionError)) throw;
    qv::raiseT("DriverException", qv::pformat("ifm: request data is not a JSON object: %r", members));
  }
  if (!qv::isDict(parsed)) qv::raiseT("DriverException", qv::pformat("ifm: request data is not a JSON object: %r", members));
  return parsed;
}

py::dict credentials(py::object auth) {
  py::object user, passwd;
  try {
    user = auth[py::int_(0)];
    passwd = auth[py::int_(1)];
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    // the values stay out of the message
    qv::raiseT("DriverException", "ifm: credentials must be a pair (user, password)");
  }
  py::dict out;
  out["user"] = b64(user);
  out["passwd"] = b64(passwd);
  return out;
}

py::str encodeRequest(py::object adr, py::object data, py::object auth, py::object cid) {
  py::dict request;
  request["code"] = "request";
  request["cid"] = py::int_(cid);
  request["adr"] = py::str(adr);
  if (qv::truthy(data)) request["data"] = requestData(data);
  if (qv::truthy(auth)) request["auth"] = credentials(auth);
  // One encoder made once: json.dumps with options would build a new one for every request.
  static PyObject* encode = py::object(qv::import("json")
                                           .attr(QV_ID("JSONEncoder"))("separators"_a = py::make_tuple(",", ":"),
                                                                      "ensure_ascii"_a = true, "allow_nan"_a = false)
                                           .attr(QV_ID("encode")))
                                .release()
                                .ptr();
  try {
    return py::str(py::handle(encode)(request));
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_TypeError) && !e.matches(PyExc_ValueError) && !e.matches(PyExc_RecursionError)) throw;
    // the message names the address only: the request may carry credentials
    qv::raiseT("DriverException", qv::pformat("ifm: request for %s cannot be written as JSON", adr));
  }
}

py::object decodeReply(py::handle address, py::object reply) {
  try {
    static PyObject* loads = py::object(qv::import("json").attr(QV_ID("loads"))).release().ptr();
    return py::handle(loads)(reply);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError) && !e.matches(PyExc_RecursionError)) throw;
    // the parser's error stays attached, so opening a master can tell an unreadable answer apart
    return qv::whileHandling(e, [&]() -> py::object { badReply(address, "not JSON"); });
  }
}

py::object getTlg(py::object address, py::object sendRcvFnc, py::object adr, py::object stat, py::object data,
                  py::object auth, py::object cid, py::object iodd, py::object noLock, py::object timeout) {
  double start = qv::now();
  py::str request = encodeRequest(adr, data, auth, cid);
  py::object raw = sendRcvFnc(address, request, stat, auth, noLock, timeout);
  py::object reply = decodeReply(address, raw);
  double end = qv::now();
  if (qv::truthy(stat)) stat.attr(QV_ID("receiveDuration")).attr(QV_ID("add"))(end - start);
  if (!qv::isDict(reply)) badReply(address, "not an object");
  py::object code = qv::getOr(reply, py::str("code"), py::none());
  if (!PyLong_Check(code.ptr()) || PyBool_Check(code.ptr())) badReply(address, "no reply code");
  long long c = code.cast<long long>();
  if (c == 230) return getCodeText(code);
  if (c == 200) return reply;
  py::object error = qv::getOr(reply, py::str("error"), py::none());
  if (c == 531 && qv::truthy(error)) {
    py::object value;
    try {
      // the hexadecimal digits of the code, whether the master writes them as a text or as a number
      value = qv::builtin("int")(py::str(error), 16);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_ValueError)) throw;
      value = py::object();
    }
    if (value) qv::raiseT("IOLinkException", value, iodd);
  }
  qv::raiseT("RequestException", py::str("Request failed for ") + py::str(address) + py::str(": ") + getCodeText(code),
             code);
}

py::object getTlgData(py::object address, py::object sendRcvFnc, py::object adr, py::object stat, py::object data,
                      py::object auth, py::object cid, py::object iodd, py::object noLock, py::object timeout) {
  py::object reply = comm().attr(QV_ID("_getTlg"))(address, sendRcvFnc, adr, stat, data, auth, cid, iodd, noLock, timeout);
  // Code 230 counts as success but its reply text carries no data: a read has nothing to give.
  if (!qv::isDict(reply))
    qv::raiseT("RequestException", py::str("Request failed for ") + py::str(address) + py::str(": ") + py::str(reply) +
                                       py::str(" without data"),
               230);
  if (!qv::contains(reply, py::str("data"))) badReply(address, "no data");
  return reply[py::str("data")];
}

py::object getTlgValue(py::object address, py::object sendRcvFnc, py::object adr, py::object stat, py::object data,
                       py::object auth, py::object cid, py::object iodd, py::object noLock, py::object timeout) {
  py::object d =
      comm().attr(QV_ID("_getTlgData"))(address, sendRcvFnc, adr, stat, data, auth, cid, iodd, noLock, timeout);
  if (!qv::isDict(d) || !qv::contains(d, py::str("value"))) badReply(address, "no value");
  return d[py::str("value")];
}

// The written value as JSON gives it: a text (or any value with asStr) as a string, every other value
// as itself, so True/False/None are literals and a number stays a number.
py::object newValue(py::object value, bool asStr) {
  if (asStr || isStr(value)) return py::str(value);
  return value;
}

py::object setTlgValue(py::object address, py::object sendRcvFnc, py::object adr, py::object stat, py::object value,
                       py::object auth, py::object cid, py::object duration, py::object iodd, py::object noLock,
                       py::object asStr) {
  std::string target = text(adr);
  if (!endsWith(target, "/setdata")) target += "/setdata";
  py::dict data;
  data["newvalue"] = newValue(value, qv::truthy(asStr));
  if (!duration.is_none()) data["duration"] = py::str(duration);
  py::object ret =
      comm().attr(QV_ID("_getTlg"))(address, sendRcvFnc, py::str(target), stat, data, auth, cid, iodd, noLock);
  return qv::isDict(ret) ? py::object(py::none()) : ret;
}

py::object setTlgValueStr(py::object address, py::object sendRcvFnc, py::object adr, py::object stat, py::object value,
                          py::object auth, py::object cid, py::object duration, py::object iodd, py::object noLock) {
  return comm().attr(QV_ID("_setTlgValue"))(address, sendRcvFnc, adr, stat, value, auth, cid, duration, iodd, noLock,
                                            true);
}

py::dict getTlgMulti(py::object address, py::object sendRcvFnc, py::object adrs, py::object stat, py::object auth,
                     py::object cid, py::object base, py::object strip, py::object iodd, py::object noLock) {
  std::string prefix = text(base);
  if (!prefix.empty() && strip.is_none()) strip = base;
  py::list items;
  for (py::handle a : adrs) {
    std::string adr = text(a);
    if (endsWith(adr, "/getdata")) adr.resize(adr.size() - 8);
    items.append(py::str(prefix + adr));
  }
  py::dict data;
  data["datatosend"] = items;
  py::object reply = comm().attr(QV_ID("_getTlgData"))(address, sendRcvFnc, "/getdatamulti", stat, data, auth, cid,
                                                       iodd, noLock);
  if (!qv::isDict(reply)) badReply(address, "multi read data is not an object");
  bool cut = qv::truthy(strip);
  std::string head = cut ? text(strip) : std::string();
  py::dict result;
  for (auto item : py::reinterpret_borrow<py::dict>(reply)) {
    std::string key = text(item.first);
    if (!startsWith(key, "/")) key = "/" + key;
    if (!qv::isDict(item.second)) badReply(address, "multi read item is not an object");
    py::object code = qv::getOr(item.second, py::str("code"), py::none());
    if (cut && startsWith(key, head)) key = key.substr(head.size());
    if (qv::compare(code, py::int_(200), Py_EQ)) {
      if (!qv::contains(item.second, py::str("data"))) badReply(address, "multi read item without data");
      result[py::str(key)] = item.second[py::str("data")];
    } else {
      qv::raiseT("DriverException", py::str("Failed to read " + key + ": ") + getError(code));
    }
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Subscriptions

py::object subscribe(py::object address, py::object sendRcvFnc, py::object adr, py::object stat, py::object callback,
                     py::object datatosend, py::object auth, py::object cid, py::object duration) {
  py::list adrs;
  // a tuple of addresses is a list of them too; any other value is one address
  if (qv::isPyList(datatosend) || PyTuple_Check(datatosend.ptr())) {
    for (py::handle a : datatosend) adrs.append(py::str(a));
  } else {
    adrs.append(py::str(datatosend));
  }
  py::dict data;
  data["callback"] = py::str(callback);
  data["datatosend"] = adrs;
  if (!duration.is_none()) data["duration"] = py::str(duration);
  return comm().attr(QV_ID("_getTlg"))(address, sendRcvFnc, py::str(text(adr) + "/datachanged/subscribe"), stat, data,
                                       auth, cid);
}

py::dict callbackData(py::object callback) {
  py::dict data;
  data["callback"] = py::str(callback);
  return data;
}

py::object unsubscribe(py::object address, py::object sendRcvFnc, py::object adr, py::object stat, py::object callback,
                       py::object auth, py::object cid) {
  return comm().attr(QV_ID("_getTlg"))(address, sendRcvFnc, py::str(text(adr) + "/datachanged/unsubscribe"), stat,
                                       callbackData(callback), auth, cid);
}

py::object getSubscriptionInfo(py::object address, py::object sendRcvFnc, py::object adr, py::object stat,
                               py::object callback, py::object auth, py::object cid) {
  return comm().attr(QV_ID("_getTlgData"))(address, sendRcvFnc,
                                           py::str(text(adr) + "/datachanged/getsubscriptioninfo"), stat,
                                           callbackData(callback), auth, cid);
}

// ---------------------------------------------------------------------------------------------
// Master information

py::object getTagInfo(py::object address, py::object tree, py::object sendRcvFnc, py::object stat, py::object noLock) {
  py::object adrs = comm().attr(QV_ID("_getServices"))(tree, "devicetag", "getdata");
  return comm().attr(QV_ID("_getTlgMulti"))(address, sendRcvFnc, adrs, stat, "strip"_a = "/devicetag/",
                                            "noLock"_a = noLock);
}

py::dict getMasterInfo(py::object address, py::object tree, py::object /*options*/, py::object sendRcvFnc, py::object stat,
                       py::object noLock) {
  static const char* const kOld[] = {"productcode",  "serialnumber", "swrevision",     "bootloaderrevision",
                                     "fieldbustype", "hwrevision",   "vendor",         "devicefamily",
                                     "applicationtag", "applicationgroup", "machinecode", "tenant"};
  static const char* const kNew[] = {"Product Code",      "Serial Number",  "Firmware Version", "Bootloader Revision",
                                     "Fieldbus Type",     "Hardware Revision", "Vendor Name",   "Device Family",
                                     "Application Tag",   "Application Group", "Machine Code",  "Tenant"};
  py::object adrs = comm().attr(QV_ID("_getServices"))(tree, "deviceinfo", "stripGetSetData"_a = true);
  py::dict info = comm().attr(QV_ID("_getTlgMulti"))(address, sendRcvFnc, adrs, stat, "strip"_a = "/deviceinfo/",
                                                     "noLock"_a = noLock);
  py::dict result;
  result["Address"] = address;
  result["Product Name"] = info[py::str("productcode")];
  py::object tags = comm().attr(QV_ID("_getTagInfo"))(address, tree, sendRcvFnc, stat, noLock);
  info.attr(QV_ID("update"))(tags);
  py::list oldNames, newNames;
  for (const char* n : kOld) oldNames.append(n);
  for (const char* n : kNew) newNames.append(n);
  result.attr(QV_ID("update"))(qv::T("dictRename")(info, oldNames, newNames));
  py::str key("Fieldbus Type");
  py::object fieldbus = result[key];
  py::object labels = comm().attr(QV_ID("_getTreeValueList"))(tree, "deviceinfo/fieldbustype", "Fieldbus Type");
  if (qv::isDict(labels) && qv::contains(labels, fieldbus)) result[key] = labels[fieldbus];
  return result;
}

// ---------------------------------------------------------------------------------------------
// IfmBaseDriver

void baseInit(py::object self) {
  self.attr(QV_ID("_cid")) = py::int_(7317);
  self.attr(QV_ID("_tree")) = py::dict();
  self.attr(QV_ID("_eventSubscribedPorts")) = py::dict();
  self.attr(QV_ID("_timerSubscribedPorts")) = py::dict();
}

py::object baseGetTree(py::object self, py::object address, py::object sendRcv, py::object stat, py::object auth,
                       py::object /*cid*/, py::object noLock) {
  py::object cache = self.attr(QV_ID("_tree"));
  if (qv::contains(cache, address)) return cache[address];
  py::object timeout = qv::global("IfmIpBaseDriver").attr(QV_ID("_discoverTimeout"));
  py::object tree = comm().attr(QV_ID("_getTlgData"))(address, sendRcv, "gettree", stat, py::none(), auth,
                                                      self.attr(QV_ID("_cid")), py::none(), noLock, timeout);
  if (!qv::isDict(tree)) badReply(address, "data tree is not an object");
  cache[address] = tree;
  return tree;
}

py::object getSubscribedPorts(py::object self, py::object address) {
  py::object ports = self.attr(QV_ID("_eventSubscribedPorts"));
  if (qv::contains(ports, address)) return ports[address];
  return py::list();
}

py::object checkUpdateEvents(py::object, py::object) {
  return py::none();
}

}  // namespace vend::ifm::request

namespace vend::ifm {

void bindIfmCommDriver(qv::ClassDef& c) {
  namespace op = request;
  using py::arg;
  py::object none = py::none();
  c.def("_checkUpdateEvents", op::checkUpdateEvents, arg("address") = none)
      .def_static("_getTagInfo", op::getTagInfo, arg("address"), arg("tree"), arg("sendRcvFnc"), arg("stat"),
                  arg("noLock") = false)
      .def_static("_getMasterInfo", op::getMasterInfo, arg("address"), arg("tree"), arg("options"),
                  arg("sendRcvFnc"), arg("stat"), arg("noLock") = false)
      .def_static("_getTlgValue", op::getTlgValue, arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"),
                  arg("data") = none, arg("auth") = none, arg("cid") = -1, arg("iodd") = none, arg("noLock") = false,
                  arg("timeout") = 0)
      .def_static("_getTlgMulti", op::getTlgMulti, arg("address"), arg("sendRcvFnc"), arg("adrs"), arg("stat"),
                  arg("auth") = none, arg("cid") = -1, arg("base") = "", arg("strip") = none, arg("iodd") = none,
                  arg("noLock") = false)
      .def_static("_getTlgData", op::getTlgData, arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"),
                  arg("data") = none, arg("auth") = none, arg("cid") = -1, arg("iodd") = none, arg("noLock") = false,
                  arg("timeout") = 0)
      .def_static("_setTlgValueStr", op::setTlgValueStr, arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"),
                  arg("value"), arg("auth") = none, arg("cid") = -1, arg("duration") = none, arg("iodd") = none,
                  arg("noLock") = false)
      .def_static("_setTlgValue", op::setTlgValue, arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"),
                  arg("value"), arg("auth") = none, arg("cid") = -1, arg("duration") = none, arg("iodd") = none,
                  arg("noLock") = false, arg("asStr") = false)
      .def_static("_getSubscriptionInfo", op::getSubscriptionInfo, arg("address"), arg("sendRcvFnc"), arg("adr"),
                  arg("stat"), arg("callback"), arg("auth") = none, arg("cid") = -1)
      .def_static("_subscribe", op::subscribe, arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"),
                  arg("callback"), arg("datatosend"), arg("auth") = none, arg("cid") = -1, arg("duration") = none)
      .def_static("_unsubscribe", op::unsubscribe, arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"),
                  arg("callback"), arg("auth") = none, arg("cid") = -1)
      .def_static("_getTlg", op::getTlg, arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"),
                  arg("data") = none, arg("auth") = none, arg("cid") = -1, arg("iodd") = none, arg("noLock") = false,
                  arg("timeout") = 0)
      .def_static("_getTreeSub", op::getTreeSub, arg("tree"), arg("sub"), arg("retData") = false, arg("name") = none,
                  arg("raiseException") = true)
      .def_static("_getTreeValueList", op::getTreeValueList, arg("tree"), arg("adr"), arg("name") = none,
                  arg("raiseException") = true)
      .def_static("_getTreeType", op::getTreeType, arg("tree"), arg("adr"), arg("name") = none,
                  arg("raiseException") = true)
      .def_static("_getTreeValueInfo", op::getTreeValueInfo, arg("tree"), arg("adr"), arg("name") = none,
                  arg("raiseException") = true)
      .def_static("_getServicesEnd", op::getServicesEnd, arg("tree"), arg("sub") = none, arg("ident") = none,
                  arg("pre") = "", arg("name") = none)
      .def_static("_hasService", op::hasService, arg("tree"), arg("sub") = none, arg("ident") = none,
                  arg("pre") = "")
      .def_static("_getServices", op::getServices, arg("tree"), arg("sub") = "", arg("ident") = none,
                  arg("pre") = "", arg("name") = none, arg("stripGetSetData") = false, arg("strip") = none);
}

void bindIfmBaseDriver(qv::ClassDef& c) {
  using py::arg;
  py::object none = py::none();
  c.def("__init__", request::baseInit)
      .def("_getTree", request::baseGetTree, arg("address"), arg("sendRcv"), arg("stat"), arg("auth") = none,
           arg("cid") = -1, arg("noLock") = false)
      .def("_getSubscribedPorts", request::getSubscribedPorts, arg("address"));
}

void bindIfmUsbCommEvents(qv::ClassDef& c) {
  c.def("_checkUpdateEvents", request::checkUpdateEvents, py::arg("address") = py::none());
}

void bindIfmResponseCodes(qv::ClassDef& c) {
  using py::arg;
  c.def_static("_getCodeText", request::getCodeText, arg("code"))
      .def_static("_getError", request::getError, arg("code"))
      .def_static("_getErrorDescription", request::getErrorDescription, arg("code"));
}

}  // namespace vend::ifm
