// rest_flavours.cpp — the Balluff login and the SICK commands (find-me, port owners, checked values of
// the "/api/" resources, the master's own OpenAPI document). Tests: tests/vendors/test_rest_flavours.py.
#include "vendors/rest/rest.hpp"

namespace vend::rest::flavours {

using namespace pybind11::literals;

namespace {

const char* const kLoginPath = "/api/balluff/v1/users/login";

py::object master(py::handle self) {
  return self.attr(QV_ID("_master"));
}

py::str ownerResource(py::handle port) {
  return py::str("PortOwner") + py::str(py::int_(py::reinterpret_borrow<py::object>(port) + py::int_(1))) +
         py::str("_Fieldbus");
}

long portCount(py::handle self) {
  return static_cast<long>(qv::index(master(self).attr(QV_ID("numPorts"))));
}

}  // namespace

// The password and the session id stay out of every message; the transport's log lines hide them.
py::object login(py::object self, py::object password, py::object username) {
  py::dict body;
  body["username"] = username;
  body["password"] = password;
  py::object answer = master(self).attr(QV_ID("_getTlg"))(kLoginPath, self.attr(QV_ID("_stat")), body);
  // An answer without a session leaves none: later posts and deletes go without the header.
  if (!PyDict_Check(answer.ptr()) || !qv::contains(answer, py::str("JSESSIONID"))) {
    master(self).attr(QV_ID("_auth")) = py::none();
    return py::none();
  }
  master(self).attr(QV_ID("_auth")) = py::str("Bearer ") + py::str(answer[py::str("JSESSIONID")]);
  return py::none();
}

py::object checkRet(py::object, py::object ret) {
  py::object header = ret[py::str("header")];
  py::object status = header[py::str("status")];
  if (!qv::compare(status, py::int_(0), Py_EQ))
    qv::raiseT("DriverException", qv::pformat("%s (status %s)", header[py::str("message")], status));
  return py::none();
}

py::object getDataValue(py::object self, py::object adr, py::object port, py::object masterNumber, py::object device,
                        py::object base) {
  py::object ret = self.attr(QV_ID("getValue"))(adr, port, masterNumber, device, base);
  self.attr(QV_ID("_checkRet"))(ret);
  return ret[py::str("data")];
}

py::object setDataValue(py::object self, py::object adr, py::object value, py::object port, py::object masterNumber,
                        py::object device, py::object base) {
  py::dict body;
  body["data"] = value;
  py::object ret = self.attr(QV_ID("setValue"))(adr, body, port, masterNumber, device, base);
  self.attr(QV_ID("_checkRet"))(ret);
  return ret;
}

py::object findMe(py::object self, py::object start) {
  py::dict value;
  value["Start"] = py::bool_(qv::truthy(start));
  self.attr(QV_ID("setDataValue"))("crown/ac/FindMe", value, "base"_a = "api");
  return py::none();
}

py::object getPortOwner(py::object self, py::object port) {
  if (port.is_none()) {
    py::list owners;
    for (long p = 0; p < portCount(self); ++p) owners.append(self.attr(QV_ID("getPortOwner"))(p));
    return std::move(owners);
  }
  py::str name = ownerResource(port);
  py::object data = self.attr(QV_ID("getDataValue"))(name, "base"_a = "api");
  return self.attr(QV_ID("_portOwners"))[data[name]];
}

py::object setPortOwner(py::object self, py::object owner, py::object port) {
  if (port.is_none()) {
    py::list answers;
    for (long p = 0; p < portCount(self); ++p) answers.append(self.attr(QV_ID("setPortOwner"))(owner, p));
    return std::move(answers);
  }
  py::object wanted = owner.attr(QV_ID("lower"))();
  py::object value = py::none();
  for (auto item : py::reinterpret_borrow<py::dict>(self.attr(QV_ID("_portOwners"))))
    if (qv::compare(py::reinterpret_borrow<py::object>(item.second).attr(QV_ID("lower"))(), wanted, Py_EQ)) {
      value = py::reinterpret_borrow<py::object>(item.first);
      break;
    }
  if (value.is_none()) qv::raiseBuiltin("ValueError", "Invalid port owner value");
  py::str name = ownerResource(port);
  py::dict body;
  body[name] = value;
  return self.attr(QV_ID("setDataValue"))(name, body, "base"_a = "api");
}

py::object sickChkDlTree(py::object self) {
  py::object m = master(self);
  if (!m.attr(QV_ID("_tree")).is_none()) return py::none();
  try {
    m.attr(QV_ID("_tree")) = self.attr(QV_ID("getValue"))("openapi");
  } catch (py::error_already_set& e) {
    if (!e.matches(qv::T("RequestException"))) throw;
    m.attr(QV_ID("_tree")) = py::int_(0);
  }
  return py::none();
}

}  // namespace vend::rest::flavours

namespace vend::rest {

void bindBalluffRestMasterCommands(qv::ClassDef& c) {
  c.def("login", flavours::login, py::arg("password"), py::arg("username") = "admin",
        "Logs in to the Balluff master as `username` with `password` and keeps the session for later "
        "requests; returns None. An answer without a session drops the session held so far.\n"
        "Raises RequestException when the master refuses.");
}

void bindSickRestMasterCommands(qv::ClassDef& c) {
  namespace op = flavours;
  using py::arg;
  py::object none = py::none();
  c.def("findMe", op::findMe, arg("start") = true,
        "Starts (or with `start` false stops) the find-me signal of the SICK master; returns None.\n"
        "Raises DriverException when the master reports a failure status.")
      .def("getPortOwner", op::getPortOwner, arg("port") = none,
           "Returns the owner of `port` by name (\"Fieldbus\", \"REST\" or \"Logic Editor\"), or a list of "
           "them for every port.\n"
           "Raises DriverException when the master reports a failure status.")
      .def("setPortOwner", op::setPortOwner, arg("owner"), arg("port") = none,
           "Sets the owner of `port` (or of every port) to the named `owner`; returns the master's answer, "
           "or a list of them.\n"
           "Raises ValueError for an unknown owner, DriverException when the master reports a failure "
           "status.")
      .def("getDataValue", op::getDataValue, arg("adr"), arg("port") = none, arg("masterNumber") = none,
           arg("device") = false, arg("base") = none,
           "Reads address `adr` as getValue does and checks the answer's status; returns its \"data\".\n"
           "Raises DriverException when the status reports a failure.")
      .def("_checkRet", op::checkRet, arg("ret"))
      .def("setDataValue", op::setDataValue, arg("adr"), arg("value"), arg("port") = none, arg("masterNumber") = none,
           arg("device") = false, arg("base") = none,
           "Writes `value` as {\"data\": value} to address `adr` as setValue does and checks the answer's "
           "status; returns the answer.\n"
           "Raises DriverException when the status reports a failure.")
      .def("_chkDlTree", op::sickChkDlTree);
}

}  // namespace vend::rest
