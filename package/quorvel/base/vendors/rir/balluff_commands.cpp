// balluff_commands.cpp — the Balluff master command sets: naming the master, login and logout,
// reboot, the log, the status LEDs (V1) and the clock (V2). Web commands check the HTTP status of the
// master's answer: a refused page raises, and reboot takes only 200.
// Tests: tests/vendors/test_balluff_commands.py.
#include "vendors/rir/balluff_tables.hpp"
#include "vendors/rir/master_parts.hpp"
#include "vendors/rir/rir.hpp"

namespace vend::rir::balluff_commands {

using namespace pybind11::literals;

py::object master(py::handle self) {
  return self.attr(QV_ID("_master"));
}

// Raises "<what> failed: <reason> (<status>)" unless the status compares with `ok` as `op` asks.
void checkStatus(py::handle response, const char* what, int ok, int op) {
  py::object status = response.attr(QV_ID("status"));
  if (qv::compare(status, py::int_(ok), op)) return;
  qv::raiseT("DriverException", qv::pformat("%s failed: %s (%s)", what, response.attr(QV_ID("reason")), status));
}

// A web command's post: a page the master refused (400 and above) raises, any other status passes;
// the answer page is read as text, as every page is.
py::object post(py::handle self, const char* page, py::object body, const char* what) {
  py::object r = qv::callMethod(master(self), QV_ID("_postHtmlRaw"), page, body);
  checkStatus(r, what, 400, Py_LT);
  return r.attr(QV_ID("data")).attr(QV_ID("decode"))("UTF-8").attr(QV_ID("splitlines"))();
}

// The entry of `d` under `key` in any case of letters; None when there is none.
py::object anyCase(py::handle d, const char* key) {
  py::str wanted = py::str(key).attr(QV_ID("lower"))();
  for (py::handle k : d)
    if (py::isinstance<py::str>(k) && qv::compare(k.attr(QV_ID("lower"))(), wanted, Py_EQ)) return d[k];
  return py::none();
}

const char* const kFields[][2] = {{"Name", "ModuleDesc"}, {"Location", "ModuleLoca"}, {"Contact", "ModuleCont"}};

py::object configNames(py::object self, py::object name, py::object location, py::object contact) {
  if (py::isinstance<py::dict>(name)) {
    py::object d = name;
    name = anyCase(d, "Name");
    location = anyCase(d, "Location");
    contact = anyCase(d, "Contact");
  }
  py::object values[] = {name, location, contact};
  py::object info = py::none();
  int given = 3;
  for (int i = 0; i < 3; ++i) {
    if (!values[i].is_none()) continue;
    if (info.is_none()) info = qv::callMethod(master(self), QV_ID("getMasterInfo"));
    --given;
    values[i] = info[py::str(kFields[i][0])];
  }
  if (given == 0) {
    py::dict current;
    for (int i = 0; i < 3; ++i) current[kFields[i][0]] = values[i];
    return current;
  }
  py::dict form;
  for (int i = 0; i < 3; ++i) form[kFields[i][1]] = values[i];
  post(self, "/config.htm", form, "Configure names");
  return py::none();
}

py::object login(py::object self, py::object password) {
  py::dict form;
  form["Password"] = password;
  py::object m = master(self);
  py::object lines = qv::callMethod(m, QV_ID("_postHtml"), "/user.htm", form);
  py::object code = qv::callMethod(m, QV_ID("_findLineData"), lines, "chkDialog()", 1, "switch (\"", "\")");
  py::object message = py::str("unknown result");
  if (py::len(code) == 1) {
    py::str id = py::str("case \"") + py::str(code) + py::str("\"");
    message = qv::callMethod(m, QV_ID("_findLineData"), lines, id, 3, " = \"", "\"");
  }
  if (qv::compare(message, py::str("Successfully logged in."), Py_NE))
    qv::raiseT("DriverException", py::str("Login failed: ") + py::str(message));
  return py::none();
}

py::object logout(py::object self) {
  post(self, "/user.htm", py::str("Logout=Logout"), "Logout");
  return py::none();
}

py::object reboot(py::object self, py::object user, py::object password) {
  py::object r = qv::callMethod(master(self), QV_ID("_postHtmlRaw"), "/reset", py::str("cnf=true"),
                                py::make_tuple(user, password));
  checkStatus(r, "Reboot", 200, Py_EQ);
  return py::none();
}

// answer[index] of a page's JSON answer, failing as the subscript does: KeyError for an object,
// IndexError past the end of a list (the interpreter's own) or text, TypeError for anything else.
py::object item(py::handle answer, long long index, py::handle address, const char* what) {
  if (py::isinstance<py::dict>(answer)) {
    qv::raiseBuiltin("KeyError",
                     qv::pformat("%s of %s: an object where a list was expected: %r", what, address, answer));
  }
  if (!py::isinstance<py::list>(answer) && !py::isinstance<py::str>(answer))
    qv::raiseT("DriverTypeError", qv::pformat("%s of %s: no list: %r", what, address, answer));
  if (py::isinstance<py::list>(answer) && index >= static_cast<long long>(py::len(answer)))
    qv::raiseBuiltin("IndexError", "list index out of range");
  if (index >= static_cast<long long>(py::len(answer)))
    qv::raiseT("DriverIndexError", qv::pformat("%s of %s: no element %s in %r", what, address, index, answer));
  return answer[py::int_(index)];
}

// The names of a table, indexed by their codes.
py::list nameTable(std::optional<std::string> (*names)(long long), int tableSize) {
  py::list table;
  for (int code = 0; code < tableSize; ++code) table.append(py::str(*names(code)));
  return table;
}

// A code is named by its place in the table, looked up as the list does; a negative one is refused
// (counted from the end, -1 was named as the table's last entry).
void nameEntry(py::handle entry, int at, const py::list& table, const char* field, py::handle address) {
  py::object code = entry[py::int_(at)];
  if (PyLong_Check(code.ptr()) && qv::compare(code, py::int_(0), Py_LT)) {
    qv::raiseT("DriverIndexError", qv::pformat("Log entry of %s: %s code %s outside the table (0 to %s): %r",
                                               address, field, code, py::len(table) - 1, entry));
  }
  entry[py::int_(at)] = table[code];
}

py::object getLog(py::object self) {
  py::object entries = qv::callMethod(master(self), QV_ID("_getJson"), "/log.jsn");
  // an empty list holds no entry either
  if (py::isinstance<py::list>(entries) && py::len(entries) == 0) return py::list();
  if (py::isinstance<py::str>(entries[py::int_(0)])) return py::list();
  py::object address = master(self).attr(QV_ID("address"));
  py::list severities = nameTable(&::balluff::severityName, 8);
  py::list origins = nameTable(&::balluff::originName, 12);
  for (py::handle entry : entries) {
    nameEntry(entry, 1, severities, "severity", address);
    nameEntry(entry, 3, origins, "origin", address);
  }
  return entries;
}

py::object clearLog(py::object self) {
  post(self, "/intf.jsn", py::str("command=ClearLog"), "Clear log");
  return py::none();
}

// ---------------------------------------------------------------- status LEDs

py::object ledName(py::handle value) {
  if (!py::isinstance<py::str>(value)) return py::reinterpret_borrow<py::object>(value);
  auto colour = ::balluff::ledColour(value.cast<std::string>());
  return colour ? py::object(py::str(*colour)) : py::reinterpret_borrow<py::object>(value);
}

py::object decodeLed(const std::string& group, py::object value, bool decode) {
  if (!decode || !py::isinstance<py::str>(value)) return value;
  auto meaning = ::balluff::ledMeaning(group, value.cast<std::string>());
  return meaning ? py::object(py::str(*meaning)) : value;
}

// status[key], failing as the subscript does: the interpreter's KeyError for a missing LED, TypeError
// for a status that is no object.
py::object led(py::handle status, const std::string& key, py::handle address) {
  if (!py::isinstance<py::dict>(status))
    qv::raiseT("DriverTypeError", qv::pformat("LED status of %s is no object: %r", address, status));
  if (!qv::contains(status, py::str(key))) qv::raiseBuiltin("KeyError", py::str(key));
  return ledName(status[py::str(key)]);
}

py::object getStatus(py::object self, py::object decode) {
  py::object address = master(self).attr(QV_ID("address"));
  py::object answer = qv::callMethod(master(self), QV_ID("_getJson"), "/index.jsn");
  py::object status = item(answer, 0, address, "LED status");
  bool d = qv::truthy(decode);
  long long n = qv::index(master(self).attr(QV_ID("numPorts")));
  py::list cq, dio;
  for (long long i = 0; i < n; ++i) {
    cq.append(decodeLed("cq", led(status, ::balluff::portLedKey(static_cast<int>(2 * i)), address), d));
    dio.append(decodeLed("dio", led(status, ::balluff::portLedKey(static_cast<int>(2 * i + 1)), address), d));
  }
  py::dict result;
  result["C/Q"] = cq;
  result["DIO"] = dio;
  for (const char* key : {"US", "UA", "MODST", "NETST", "US2", "UA2"}) {
    std::string field = ::balluff::ledField(key);
    result[py::str(field)] = decodeLed(field, led(status, key, address), d);
  }
  return result;
}

// ---------------------------------------------------------------- clock

py::object getRTC(py::object self, py::object format) {
  py::object m = master(self);
  ::rir::Bytes request = ::rir::request(0xB6, 0);
  py::tuple t = m.attr(QV_ID("baseDrv")).attr(QV_ID("_processRIR"))(m.attr(QV_ID("address")),
                               wire::toBytes(request), self.attr(QV_ID("_stat")), "raiseErr"_a = false);
  if (t[0].is_none()) wire::raiseRefused(m.attr(QV_ID("address")), request, t[1], py::none());
  py::object data = t[0];
  if (py::len(data) == 0) qv::raiseT("DriverException", qv::pformat("Clock of %s read without value", m.attr(QV_ID("address"))));
  py::object seconds = qv::builtin("int").attr(QV_ID("from_bytes"))(data, "big");
  py::object dt = qv::global("datetime");
  py::object moment = dt.attr(QV_ID("datetime"))(1970, 1, 1) + dt.attr(QV_ID("timedelta"))("seconds"_a = seconds);
  if (qv::truthy(format)) return moment.attr(QV_ID("strftime"))(format);
  return moment;
}

}  // namespace vend::rir::balluff_commands

namespace vend::rir {

void bindBalluffMasterCommandsV1(qv::ClassDef& c) {
  namespace op = balluff_commands;
  using py::arg;
  py::object none = py::none();
  c.def("configNames", op::configNames, arg("name") = none, arg("location") = none, arg("contact") = none,
        "Configure master description.\n"
        "Posts name, location and contact (a dict may carry all three; None keeps the master's value); "
        "returns None, or the dict of the current Name, Location and Contact when no value is given. "
        "Raises DriverException when the page answers with an error.")
      .def("login", op::login, arg("password"),
           "Login user.\n"
           "Logs in to the master's web server with `password`; returns None. Raises DriverException when "
           "the login fails.")
      .def("logout", op::logout,
           "Logout user.\n"
           "Logs out of the master's web server; returns None. Raises DriverException when the page "
           "answers with an error.")
      .def("reboot", op::reboot, arg("user"), arg("password"),
           "Reboot master.\n"
           "Restarts the master, authenticated as `user` with `password`; returns None. Raises "
           "DriverException when the master refuses.")
      .def("getLog", op::getLog,
           "Get log.\n"
           "Returns the master's log as a list of entries [No., Severity, Date, Origin, Message] with "
           "severity and origin named; [] for an empty log. Raises IndexError for a code outside the "
           "tables or a short entry, KeyError or TypeError for an answer that is no list.")
      .def("clearLog", op::clearLog,
           "Clear log.\n"
           "Clears the master's log; returns None. Raises DriverException when the page answers with an "
           "error.")
      .def("getStatus", op::getStatus, arg("decode") = true,
           "Get master LEDs status: the lists \"C/Q\" and \"DIO\" (one LED per port) and US, UA, SF, BF, "
           "US2, UA2.\n"
           "Returns them as colour words, or with `decode` as their meaning. Raises KeyError for a missing "
           "LED, IndexError for an empty answer.");
}

void bindBalluffMasterCommandsV2(qv::ClassDef& c) {
  c.def("getRTC", balluff_commands::getRTC, py::arg("format") = "%Y-%m-%d %H:%M:%S",
        "Get real time clock.\n"
        "Reads the master's clock; returns it as text in `format`, or as a datetime when `format` is "
        "empty. Raises DriverException when the master refuses or sends no value.");
}

}  // namespace vend::rir
