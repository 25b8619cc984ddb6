// rest_comm.cpp — RestCommDriver: the request layer of the JSON REST integration (one request, its JSON
// body and the judging of its answer), the error-text table of the integration's OpenAPI document and
// the master information; the marker bases RestBaseDriver and RestIpCommDriver.
// Tests: tests/vendors/test_rest_comm.py.
#include "vendors/rest/rest.hpp"
#include "vendors/rest/rest_text.hpp"

namespace vend::rest::comm {

using namespace pybind11::literals;

namespace {

const char* const kDocument = "JSON_for_IO-Link.yaml";

py::object restComm() {
  return qv::cls("RestCommDriver");
}

// Bytes go on the wire as the list of their byte values.
py::object wireValue(py::handle value) {
  if (PyBytes_Check(value.ptr())) return qv::builtin("list")(value);
  return py::reinterpret_borrow<py::object>(value);
}

py::object body(py::handle data) {
  if (data.is_none() || PyUnicode_Check(data.ptr())) return py::reinterpret_borrow<py::object>(data);
  return qv::import("json").attr(QV_ID("dumps"))(wireValue(data), "separators"_a = py::make_tuple(",", ":"),
                                                 "ensure_ascii"_a = true);
}

py::object decode(py::handle answer, py::handle address) {
  if (answer.is_none() || !qv::truthy(answer)) return py::none();
  try {
    return qv::import("json").attr(QV_ID("loads"))(answer);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError)) throw;
    py::object msg = qv::pformat("Request failed for %s: Invalid JSON data", address);
    qv::whileHandling(e, [&] { qv::raiseT("RequestException", msg, 0); });
    throw;
  }
}

// The published document names the text "message"; older masters sent "text".
py::object errorText(py::handle obj) {
  py::object none = py::none();
  py::object text = qv::getOr(obj, py::str("message"), none);
  return text.is_none() ? qv::getOr(obj, py::str("text"), none) : text;
}

// The master's IO-Link error. A code that is no number (missing, a text, a list) cannot be the
// exception's code: the exception would take it for an error-text source and fail on it. It is shown as it
// came, with the code -1.
[[noreturn]] void raiseIolinkError(py::handle iolErr, py::handle iodd) {
  py::object iolCode = qv::getOr(iolErr, py::str("code"), py::none());
  py::object text = errorText(iolErr);
  bool hasText = PyUnicode_Check(text.ptr()) && qv::truthy(text);
  bool validCode = PyLong_Check(iolCode.ptr());
  if (validCode && hasText) qv::raiseT("IOLinkException", text, iolCode);
  if (validCode) qv::raiseT("IOLinkException", iolCode, iodd);
  qv::raiseT("IOLinkException", hasText ? text : qv::pformat("IO-Link error with an invalid code: %r", iolCode),
             py::int_(-1));
}

void judge(py::handle answer, py::handle address, py::handle iodd) {
  if (!PyDict_Check(answer.ptr())) return;
  py::object code = qv::getOr(answer, py::str("code"), py::none());
  if (!qv::truthy(code)) return;
  py::object iolErr = qv::getOr(answer, py::str("iolinkError"), py::none());
  if (PyDict_Check(iolErr.ptr()) && qv::truthy(iolErr)) raiseIolinkError(iolErr, iodd);
  py::object text = errorText(answer);
  if (qv::compare(code, py::int_(150), Py_EQ))
    qv::raiseT("PermissionDeniedException", qv::pformat("%s for %s (%s)", text, address, code), code);
  qv::raiseT("RequestException", qv::pformat("Request failed for %s: %s (%s)", address, text, code), code);
}

}  // namespace

py::object getTlg(py::object address, py::object sendRcvFnc, py::object adr, py::object stat, py::object data,
                  py::object auth, py::object iodd, py::object noLock, py::object timeout, py::object req) {
  double t0 = qv::now();
  py::object sent = body(data);
  py::object answer = qv::callKw(sendRcvFnc, {QV_ID("req")}, address, adr, sent, stat, auth, noLock, timeout, req);
  py::object decoded = decode(answer, address);
  if (!stat.is_none())
    qv::callMethod(stat.attr(QV_ID("receiveDuration")), QV_ID("add"), qv::now() - t0);
  judge(decoded, address, iodd);
  return decoded;
}

py::object getTlgWithNoneCode(py::object address, py::object sendRcvFnc, py::object adr, py::object stat,
                              py::object noneCode, py::object data, py::object auth, py::object iodd,
                              py::object noLock, py::object timeout) {
  try {
    return restComm().attr(QV_ID("_getTlg"))(address, sendRcvFnc, adr, stat, data, auth, iodd, noLock, timeout);
  } catch (py::error_already_set& e) {
    if (!e.matches(qv::T("RequestException"))) throw;
    py::object code = py::getattr(e.value(), QV_ID("code"), py::none());
    if (qv::compare(code, noneCode, Py_EQ)) return py::none();
    throw;
  }
}

py::object setTlgValue(py::object address, py::object sendRcvFnc, py::object adr, py::object stat,
                       py::object value, py::object auth, py::object iodd, py::object noLock, py::object) {
  py::dict payload;
  payload["value"] = wireValue(value);
  return restComm().attr(QV_ID("_getTlg"))(address, sendRcvFnc, adr, stat, payload, auth, iodd, noLock);
}

py::object setTlgValueStr(py::object address, py::object sendRcvFnc, py::object adr, py::object stat,
                          py::object value, py::object auth, py::object iodd, py::object noLock) {
  return restComm().attr(QV_ID("_setTlgValue"))(address, sendRcvFnc, adr, stat, value, auth, iodd, noLock, true);
}

py::object checkUpdateEvents(py::object, py::object) {
  return py::none();
}

// The folder of the modules: where the package keeps the document.
py::object documentPath() {
  py::object os = qv::import("os.path");
  py::object here = os.attr(QV_ID("dirname"))(os.attr(QV_ID("abspath"))(qv::thisModule().attr(QV_ID("__file__"))));
  return os.attr(QV_ID("join"))(here, kDocument);
}

py::object readJsonCodes() {
  py::object cls = restComm();
  py::object codes = cls.attr(QV_ID("_jsonCodes"));
  if (qv::truthy(codes)) return py::none();
  py::object file = qv::builtin("open")(documentPath(), "r", "encoding"_a = "utf-8");
  py::object tree;
  {
    qv::With held(file);
    tree = qv::import("yaml").attr(QV_ID("safe_load"))(file);
  }
  cls.attr(QV_ID("_tree")) = tree;
  std::string description = py::str(tree[py::str("info")][py::str("description")]);
  for (const ::rest::ErrorText& e : ::rest::scanErrorSection(description))
    codes[py::str(e.code)] = py::make_tuple(e.text, e.remark);
  return py::none();
}

py::object getMasterInfo(py::object address, py::object, py::object sendRcvFnc, py::object stat,
                         py::object noLock) {
  py::object cls = restComm();
  py::object master = qv::cls("RestMasterDriver");
  py::dict info;
  info["Address"] = address;
  py::object timeout = qv::cls("RestIpBaseDriver").attr(QV_ID("_discoverTimeout"));
  py::object gwAdr = master.attr(QV_ID("_getGatewayAdr"))() + py::str("identification");
  py::object gateway =
      cls.attr(QV_ID("_getTlg"))(address, sendRcvFnc, gwAdr, stat, "noLock"_a = noLock, "timeout"_a = timeout);
  if (!PyDict_Check(gateway.ptr()) || !qv::contains(gateway, py::str("vendorName")) ||
      !qv::contains(gateway, py::str("macAddress")))
    qv::raiseT("DriverException", "Not a REST API master");
  py::object mAdr = master.attr(QV_ID("_getMasterAdr"))(1) + py::str("identification");
  py::object ident = cls.attr(QV_ID("_getTlg"))(address, sendRcvFnc, mAdr, stat, "noLock"_a = noLock);
  if (!PyDict_Check(ident.ptr())) qv::raiseT("DriverException", "Not a REST API master");
  py::object t = qv::tessaly();
  py::object renamed = t.attr(QV_ID("dictRenameCapitals"))(ident);
  py::list oldKeys, newKeys;
  oldKeys.append("Firmware Revision");
  oldKeys.append("Vendor Id");
  newKeys.append("Firmware Version");
  newKeys.append("Vendor ID");
  renamed = t.attr(QV_ID("dictRename"))(renamed, oldKeys, newKeys);
  info.attr(QV_ID("update"))(renamed);
  info["Mac Address"] = gateway[py::str("macAddress")];
  return std::move(info);
}

py::object restCommInit(py::object) {
  restComm().attr(QV_ID("_readJsonCodes"))();
  return py::none();
}

py::object restBaseInit(py::object) {
  return py::none();
}

py::object restIpCommInit(py::object self) {
  qv::global("IpCommDriver").attr(QV_ID("__init__"))(self);
  restComm().attr(QV_ID("__init__"))(self);
  return py::none();
}

}  // namespace vend::rest::comm

namespace vend::rest {

void bindRestCommDriver(qv::ClassDef& c) {
  namespace op = comm;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::restCommInit)
      .def("_checkUpdateEvents", op::checkUpdateEvents, arg("address") = none)
      .def_static("_readJsonCodes", op::readJsonCodes)
      .def_static("_getMasterInfo", op::getMasterInfo, arg("address"), arg("options"), arg("sendRcvFnc"),
                  arg("stat"), arg("noLock") = false)
      .def_static("_setTlgValueStr", op::setTlgValueStr, arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"),
                  arg("value"), arg("auth") = none, arg("iodd") = none, arg("noLock") = false, py::doc("Set new value"))
      .def_static("_setTlgValue", op::setTlgValue, arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"),
                  arg("value"), arg("auth") = none, arg("iodd") = none, arg("noLock") = false,
                  arg("asStr") = false, py::doc("Set new value"))
      .def_static("_getTlgWithNoneCode", op::getTlgWithNoneCode, arg("address"), arg("sendRcvFnc"), arg("adr"),
                  arg("stat"), arg("noneCode"), arg("data") = none, arg("auth") = none, arg("iodd") = none,
                  arg("noLock") = false, arg("timeout") = 0, py::doc("Return data or None if code is noneCode"))
      .def_static("_getTlg", op::getTlg, arg("address"), arg("sendRcvFnc"), arg("adr"), arg("stat"),
                  arg("data") = none, arg("auth") = none, arg("iodd") = none, arg("noLock") = false,
                  arg("timeout") = 0, arg("req") = none, py::doc("Request data and return result"));
}

void bindRestBaseDriver(qv::ClassDef& c) {
  c.def("__init__", comm::restBaseInit);
}

void bindRestIpCommDriver(qv::ClassDef& c) {
  c.def("__init__", comm::restIpCommInit);
}

}  // namespace vend::rest
