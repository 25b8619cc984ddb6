// balluff_master.cpp — BalluffMasterDriver: construction (command set by web version, registration
// undone on failure), driver information, the web-page helpers, and the master information extended
// by the web server's pages of the three page generations.
// Tests: tests/vendors/test_balluff_master.py.
#include "vendors/rir/master_parts.hpp"
#include "vendors/rir/rir.hpp"

namespace vend::rir::balluff_master {

using namespace pybind11::literals;

bool isException(const py::error_already_set& e) {
  return e.matches(PyExc_Exception);
}

// ---------------------------------------------------------------- construction

py::object init(py::object self, py::object baseDrv, py::object address, py::object options, py::object connect) {
  bool given = qv::truthy(address);
  py::object addr = qv::global("IoddBaseDriver").attr(QV_ID("_targetToAddress"))(address);
  if (given && qv::truthy(qv::commonDrivers().attr(QV_ID("checkActiveMasterDriver"))(addr)))
    qv::raiseT("DriverException", py::str("Master already active for ") + py::str(addr));
  qv::callMethod(baseDrv, QV_ID("initHttp"));
  self.attr(QV_ID("_version")) = "1.5.0";
  self.attr(QV_ID("_build")) = "0005";
  self.attr(QV_ID("_datum")) = "2021/10/13";
  self.attr(QV_ID("_FwMode")) = py::none();
  qv::global("RirIpMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, address, options, connect);
  if (!given) return py::none();
  try {
    py::object version = self.attr(QV_ID("_masterInfo"))[py::str("Web Version")];
    py::object web = qv::builtin("float")(py::str(version)[py::slice(0, 3, 1)]);
    self.attr(QV_ID("webVersion")) = web;
    py::object cls = qv::global("BalluffMasterDriver");
    const char* set = qv::compare(web, py::float_(2.0), Py_LT) ? "BalluffMasterCommandsV1" : "BalluffMasterCommandsV2";
    self.attr(QV_ID("commands")) = cls.attr(set)(self);
  } catch (py::error_already_set&) {
    // A master this driver cannot serve is not left registered (or connected) behind the error.
    py::object a = self.attr(QV_ID("address"));
    if (qv::truthy(qv::callMethod(self, QV_ID("connected")))) qv::callMethod(self, QV_ID("disconnect"), py::none(), true);
    qv::commonDrivers().attr(QV_ID("removeMasterDriver"))(a, true);
    baseDrv.attr(QV_ID("lastConnTime")).attr(QV_ID("pop"))(a, py::none());
    throw;
  }
  return py::none();
}

py::object getDriverInfo(py::object self) {
  py::dict info;
  info["name"] = self.attr(QV_ID("driverName"))();
  info["version"] = self.attr(QV_ID("_version"));
  info["build"] = self.attr(QV_ID("_build"));
  info["date"] = self.attr(QV_ID("_datum"));
  return info;
}

// ---------------------------------------------------------------- pages

py::object url(py::handle self, py::handle addr) {
  return py::str(self.attr(QV_ID("address"))) + py::str(addr);
}

py::object _getHtml(py::object self, py::object addr, py::object encoding, py::object errors) {
  py::object r = qv::callMethod(self.attr(QV_ID("baseDrv")), QV_ID("getHttp"), url(self, addr), py::none());
  return r.attr(QV_ID("data")).attr(QV_ID("decode"))(encoding, errors).attr(QV_ID("splitlines"))();
}

py::object _postHtmlRaw(py::object self, py::object addr, py::object data, py::object auth) {
  if (py::isinstance<py::str>(data)) data = data.attr(QV_ID("encode"))("utf-8");
  py::object headers = py::dict();
  if (qv::truthy(auth)) {
    py::str credentials = py::str(auth[py::int_(0)]) + py::str(":") + py::str(auth[py::int_(1)]);
    headers = qv::global("urllib3").attr(QV_ID("make_headers"))("basic_auth"_a = credentials);
  }
  if (py::isinstance<py::dict>(data)) data = qv::global("urlencode")(data);
  return qv::callMethod(self.attr(QV_ID("baseDrv")), QV_ID("postHttp"), url(self, addr), data, headers);
}

py::object _postHtml(py::object self, py::object addr, py::object data, py::object auth) {
  py::object r = qv::callMethod(self, QV_ID("_postHtmlRaw"), addr, data, auth);
  return r.attr(QV_ID("data")).attr(QV_ID("decode"))("UTF-8").attr(QV_ID("splitlines"))();
}

py::object _getJson(py::object self, py::object addr) {
  py::object r = qv::callMethod(self.attr(QV_ID("baseDrv")), QV_ID("getHttp"), url(self, addr), py::none());
  py::object text = r.attr(QV_ID("data")).attr(QV_ID("decode"))("utf-8");
  return qv::global("json").attr(QV_ID("loads"))(text, "object_pairs_hook"_a = qv::global("OrderedDict"));
}

py::object _findLineData(py::object lines, py::object name, py::object addLines, py::object prefix, py::object suffix,
                         py::object maxLines) {
  py::object found = qv::T("find_line_data")(lines, name, addLines, prefix, suffix, maxLines);
  if (found.is_none()) qv::raiseT("DriverException", py::str("Identifier \"{}\" not found").format(name));
  return found;
}

// ---------------------------------------------------------------- web-server information

const char* const k2013[] = {"Order Code",        "Module Description", "Module Location", "Firmware Revision",
                             "Hardware Revision", "Device name",        "IP Address",      "Subnet Mask",
                             "Gateway Address",   "MAC Address",        "Link Speed Port 1", "Link Speed Port 2"};
const char* const k2016[] = {"Order Code",        "Name",           "Location",        "Contact",
                             "Firmware Revision", "Hardware Revision", "Station name", "IP Address",
                             "Subnet Mask",       "Gateway Address", "MAC Address",   "Link Speed Port 1",
                             "Link Speed Port 2"};

py::object find(py::handle self, py::handle lines, const char* name, int addLines, const char* prefix,
                const char* suffix, int maxLines = 3) {
  return qv::callMethod(self, QV_ID("_findLineData"), lines, name, addLines, prefix, suffix, maxLines);
}

template <typename F>
py::object orElse(F&& f, py::object fallback) {
  try {
    return f();
  } catch (py::error_already_set& e) {
    if (!isException(e)) throw;
    return fallback;
  }
}

template <size_t N>
void readTable(py::handle self, py::dict& info, py::handle lines, const char* const (&labels)[N]) {
  for (const char* label : labels) {
    std::string id = std::string(">") + label + ":<";
    const char* key = std::string(label) == "Order Code" ? "Product Code" : label;
    info[key] = find(self, lines, id.c_str(), 1, ">", "</td>");
  }
}

py::object webServerInfo(py::object self) {
  py::object start = qv::callMethod(self, QV_ID("_getHtml"), "/", "ascii", "ignore");
  py::object product = orElse([&] { return find(self, start, "var productName = ", 0, "\"", "\""); }, py::str(""));
  bool has2016 = qv::truthy(orElse([&] { return find(self, start, ">Order Code:<", 1, ">", "</td>"), py::object(py::bool_(true)); },
                                   py::bool_(false)));
  self.attr(QV_ID("_FwMode")) = has2016 ? 2016 : 2013;
  py::dict info;
  py::object lines = start;
  if (!has2016) {
    lines = qv::callMethod(self, QV_ID("_getHtml"), "/home.htm");
  } else if (!qv::truthy(product)) {
    py::object js = qv::callMethod(self, QV_ID("_getHtml"), "/js/BniData.js");
    product = find(self, js, "Bni.tmpProductName = ", 0, "\"", "\"");
    self.attr(QV_ID("_FwMode")) = 2017;
  }
  info["Product Name"] = product;
  if (has2016) readTable(self, info, lines, k2016);
  else readTable(self, info, lines, k2013);
  info["PLC Connection"] = find(self, lines, "id=\"plcConnection\"", 0, ">", "</td>");
  bool gen2017 = qv::compare(self.attr(QV_ID("_FwMode")), py::int_(2017), Py_EQ);
  self.attr(QV_ID("_strSysUptime")) = gen2017 ? "System uptime" : "System Uptime";
  return info;
}

py::object getMasterWebServerInfo(py::object self) {
  return orElse([&] { return webServerInfo(self); }, py::none());
}

void readLogPage(py::handle self, py::handle info) {
  py::object log = qv::callMethod(self, QV_ID("_getHtml"), "/log.htm");
  py::object version;
  // The fallback pages are read only when the log page names no version.
  try {
    version = find(self, log, "Web Version", 1, ">", "</td>");
  } catch (py::error_already_set& e) {
    if (!isException(e)) throw;
    version = orElse(
        [&] {
          py::object first = find(self, log, "function AddSvnRev()", 2, "rev.textContent = \"", "\"");
          py::object svn = qv::callMethod(self, QV_ID("_getHtml"), "/js/SvnRev.js");
          return py::object(first + find(self, svn, "SvnRevision=", 0, "\"", "\""));
        },
        py::none());
  }
  if (!version.is_none()) info[py::str("Web Version")] = version;
  py::object label = self.attr(QV_ID("_strSysUptime"));
  py::object up = qv::callMethod(self, QV_ID("_findLineData"), log, label, 1, "RunTimeManip(", ")", 4);
  info[py::str("System uptime secs")] = qv::builtin("int")(up) / py::int_(1000);
  info[py::str("Free flash space")] = find(self, log, "Free flash space:", 1, "<td>", "</td>");
}

py::object getMasterInfo(py::object self) {
  py::object info = qv::global("RirIpMasterDriver").attr(QV_ID("getMasterInfo"))(self);
  py::object web = qv::callMethod(self, QV_ID("getMasterWebServerInfo"));
  if (qv::truthy(web)) info.attr(QV_ID("update"))(web);
  orElse([&] { readLogPage(self, info); return py::object(py::none()); }, py::none());
  self.attr(QV_ID("_masterInfo")) = info;
  return info;
}

}  // namespace vend::rir::balluff_master

namespace vend::rir {

void bindBalluffMasterDriver(qv::ClassDef& c) {
  namespace op = balluff_master;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("baseDrv"), arg("address") = none, arg("options") = none, arg("connect") = false)
      .def("getDriverInfo", op::getDriverInfo, py::doc("Retrieve Balluff driver information."))
      .def("getMasterWebServerInfo", op::getMasterWebServerInfo,
           py::doc("Retrieve Balluff master web server information."))
      .def("getMasterInfo", op::getMasterInfo,
           "Reads the RIR-IP master information and adds the web server's information, web version, uptime "
           "and free flash space (each left out when it cannot be read); caches and returns the dict.")
      .def("_getHtml", op::_getHtml, arg("addr"), arg("encoding") = "UTF-8", arg("errors") = "strict")
      .def("_postHtmlRaw", op::_postHtmlRaw, arg("addr"), arg("data"), arg("auth") = none)
      .def("_postHtml", op::_postHtml, arg("addr"), arg("data"), arg("auth") = none)
      .def("_getJson", op::_getJson, arg("addr"))
      .def_static("_findLineData", op::_findLineData, arg("lines"), arg("name"), arg("addLines"), arg("prefix"),
                  arg("suffix"), arg("maxLines") = 3);
}

}  // namespace vend::rir
