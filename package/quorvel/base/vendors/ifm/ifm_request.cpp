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

// A text between double quotes as it is, except that a quote or a backslash in it is escaped: either
// could end the string early and make the rest of the text members of the request.
std::string quoted(py::handle value) {
  std::string out = "\"";
  for (char c : text(value)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Compact JSON in ASCII, as a dictionary of request data is written.
std::string compactJson(py::handle value) {
  return text(qv::import("json").attr(QV_ID("dumps"))(value, "separators"_a = py::make_tuple(",", ":")));
}

py::str encodeRequest(py::object adr, py::object data, py::object auth, py::object cid) {
  std::string request = "{\"code\":\"request\",\"cid\":" + text(py::int_(cid)) + ",\"adr\":" + quoted(adr);
  // a text of members goes out as it is: the master judges it
  if (qv::truthy(data)) request += ",\"data\":" + (qv::isDict(data) ? compactJson(data) : "{" + text(data) + "}");
  if (qv::truthy(auth)) {
    py::object user = auth[py::int_(0)], passwd = auth[py::int_(1)];
    request += ",\"auth\":{\"user\":\"" + text(b64(user)) + "\",\"passwd\":\"" + text(b64(passwd)) + "\"}";
  }
  return py::str(request + "}");
}

// The member `key` of `part` of a reply: the look-up's own KeyError when an object has no such member,
// TypeError when `part` is no object.
py::object member(py::handle address, py::handle obj, const char* key, const char* part) {
  if (!qv::isDict(obj))
    qv::raiseBuiltin("TypeError", qv::pformat("ifm %s: invalid reply: %s is not a JSON object but %s", address, part,
                                              py::type::of(obj).attr(QV_ID("__name__"))));
  return py::reinterpret_borrow<py::object>(obj)[py::str(key)];
}

py::object getTlg(py::object address, py::object sendRcvFnc, py::object adr, py::object stat, py::object data,
                  py::object auth, py::object cid, py::object iodd, py::object noLock, py::object timeout) {
  double start = qv::now();
  py::str request = encodeRequest(adr, data, auth, cid);
  py::object raw = sendRcvFnc(address, request, stat, auth, noLock, timeout);
  PYBIND11_CONSTINIT static qv::Once<py::object> loads;
  py::object reply = qv::once(loads, [] { return py::object(qv::import("json").attr(QV_ID("loads"))); })(raw);  // a reply that is no JSON: the parser's error
  double end = qv::now();
  if (qv::truthy(stat)) stat.attr(QV_ID("receiveDuration")).attr(QV_ID("add"))(end - start);
  py::object code = member(address, reply, "code", "the reply");
  if (qv::compare(code, py::int_(230), Py_EQ)) return getCodeText(code);
  if (qv::compare(code, py::int_(200), Py_EQ)) return reply;
  py::object error = qv::getOr(reply, py::str("error"), py::none());
  // int() refuses a number with a base, so 8011 is never read as 0x8011 where it may mean 0x1F4B
  if (qv::truthy(error) && qv::compare(code, py::int_(531), Py_EQ))
    qv::raiseT("IOLinkException", qv::builtin("int")(error, 16), iodd);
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
  return member(address, reply, "data", "the reply");
}

py::object getTlgValue(py::object address, py::object sendRcvFnc, py::object adr, py::object stat, py::object data,
                       py::object auth, py::object cid, py::object iodd, py::object noLock, py::object timeout) {
  py::object d =
      comm().attr(QV_ID("_getTlgData"))(address, sendRcvFnc, adr, stat, data, auth, cid, iodd, noLock, timeout);
  return member(address, d, "value", "the reply's data");
}

// The written value in its printable form, between quotes for a text (or any value with asStr).
std::string newValue(py::object value, bool asStr) {
  if (asStr || isStr(value)) return quoted(value);
  std::string shown = quoted(value);
  return shown.substr(1, shown.size() - 2);
}

py::object setTlgValue(py::object address, py::object sendRcvFnc, py::object adr, py::object stat, py::object value,
                       py::object auth, py::object cid, py::object duration, py::object iodd, py::object noLock,
                       py::object asStr) {
  std::string target = text(adr);
  if (!endsWith(target, "/setdata")) target += "/setdata";
  std::string data = "\"newvalue\":" + newValue(value, qv::truthy(asStr));
  if (!duration.is_none()) data += ",\"duration\":" + quoted(duration);
  py::object ret =
      comm().attr(QV_ID("_getTlg"))(address, sendRcvFnc, py::str(target), stat, py::str(data), auth, cid, iodd, noLock);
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
  std::string list;
  for (py::handle a : adrs) {
    std::string adr = text(a);
    if (endsWith(adr, "/getdata")) adr.resize(adr.size() - 8);
    list += (list.empty() ? "" : ", ") + quoted(py::str(prefix + adr));
  }
  py::str data("\"datatosend\":[" + list + "]");
  py::object reply = comm().attr(QV_ID("_getTlgData"))(address, sendRcvFnc, "/getdatamulti", stat, data, auth, cid,
                                                       iodd, noLock);
  if (!qv::isDict(reply))
    qv::raiseBuiltin("TypeError", qv::pformat("ifm %s: invalid reply: multi read data is not a JSON object but %s",
                                              address, py::type::of(reply).attr(QV_ID("__name__"))));
  bool cut = qv::truthy(strip);
  std::string head = cut ? text(strip) : std::string();
  py::dict result;
  for (auto item : py::reinterpret_borrow<py::dict>(reply)) {
    std::string key = text(item.first);
    if (!startsWith(key, "/")) key = "/" + key;
    std::string what = "item " + key;
    py::object code = member(address, item.second, "code", what.c_str());
    if (cut && startsWith(key, head)) key = key.substr(head.size());
    if (qv::compare(code, py::int_(200), Py_EQ)) {
      result[py::str(key)] = member(address, item.second, "data", what.c_str());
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
  // any value other than a list is one address
  if (qv::isPyList(datatosend)) {
    for (py::handle a : datatosend) adrs.append(py::str(a));
  } else {
    adrs.append(py::str(datatosend));
  }
  // the addresses are joined into one quoted text: no address at all is the empty one
  if (adrs.empty()) adrs.append(py::str(""));
  // written as text, as the value requests are: non-ASCII goes out as UTF-8, only quotes and
  // backslashes are escaped
  std::string data = "\"callback\":" + quoted(callback) + ",\"datatosend\":[";
  bool first = true;
  for (py::handle a : adrs) {
    data += (first ? "" : ",") + quoted(a);
    first = false;
  }
  data += "]";
  if (!duration.is_none()) data += ",\"duration\":" + quoted(duration);
  return comm().attr(QV_ID("_getTlg"))(address, sendRcvFnc, py::str(text(adr) + "/datachanged/subscribe"), stat,
                                       py::str(data), auth, cid);
}

py::str callbackData(py::object callback) {
  return py::str("\"callback\":" + quoted(callback));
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

void bindIfmResponseCodes(qv::ClassDef& c) {
  using py::arg;
  c.def_static("_getCodeText", request::getCodeText, arg("code"))
      .def_static("_getError", request::getError, arg("code"))
      .def_static("_getErrorDescription", request::getErrorDescription, arg("code"));
}

}  // namespace vend::ifm
