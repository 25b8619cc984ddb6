// rest_commands.cpp — RestMasterDriver.RestMasterCommands: raw reads, writes and services at any path of a
// master's REST API, gateway reboot and reset, and the master's description tags.
#include "vendors/rest/rest.hpp"

namespace vend::rest::commands {

using namespace pybind11::literals;

namespace {

py::object restMaster() {
  return qv::cls("RestMasterDriver");
}

py::object master(py::handle self) {
  return self.attr(QV_ID("_master"));
}

py::object statOf(py::handle self, py::handle port) {
  return master(self).attr(QV_ID("_getStat"))(port.is_none() ? py::object(py::int_(-1)) : py::reinterpret_borrow<py::object>(port));
}

}  // namespace

py::object init(py::object self, py::object masterDrv) {
  qv::global("IoddMasterDriver").attr(QV_ID("IpMasterCommands")).attr(QV_ID("__init__"))(self, masterDrv);
  self.attr(QV_ID("_stat")) = masterDrv.attr(QV_ID("_getStat"))(-1);
  return py::none();
}

// The path of a request: the device, port, master or root address, then `adr` as it was given.
py::object getAdr(py::object port, py::object masterNumber, py::object device, py::object adr, py::object base) {
  py::object rm = restMaster();
  py::object path;
  if (PyUnicode_Check(device.ptr())) {
    path = rm.attr(QV_ID("_getDevAdr"))(device, base);
  } else if (!port.is_none()) {
    py::object number = masterNumber.is_none() ? py::object(py::int_(1)) : masterNumber;
    path = qv::truthy(device) ? rm.attr(QV_ID("_getDevAdr"))(py::make_tuple(number, port), base)
                              : rm.attr(QV_ID("_getPortAdr"))(port, number, base);
  } else if (!masterNumber.is_none()) {
    path = rm.attr(QV_ID("_getMasterAdr"))(masterNumber, base);
  } else {
    path = rm.attr(QV_ID("_getBaseAdr"))(base);
  }
  if (adr.is_none()) return path;
  if (!PyUnicode_Check(adr.ptr())) qv::raiseBuiltin("TypeError", "the address is text");
  std::string a = py::str(adr);
  if (!a.empty() && a[0] == '/') a.erase(0, 1);
  return path + py::str(a);
}

py::object getValue(py::object self, py::object adr, py::object port, py::object masterNumber, py::object device,
                    py::object base) {
  py::object path = commandsCls().attr(QV_ID("_getAdr"))(port, masterNumber, device, adr, base);
  return master(self).attr(QV_ID("_getTlg"))(path, statOf(self, port));
}

py::object setValue(py::object self, py::object adr, py::object value, py::object port, py::object masterNumber,
                    py::object device, py::object base) {
  py::object path = commandsCls().attr(QV_ID("_getAdr"))(port, masterNumber, device, adr, base);
  return master(self).attr(QV_ID("_getTlg"))(path, statOf(self, port), value);
}

py::object execService(py::object self, py::object adr, py::object data, py::object port, py::object base) {
  std::string a = py::str(adr);
  std::size_t cut = a.rfind('/');
  std::string mode = cut == std::string::npos ? a : a.substr(cut + 1);
  std::string rest = cut == std::string::npos ? "" : a.substr(0, cut);
  py::object reqMode = qv::global("HttpBaseDriver").attr(QV_ID("ReqMode"));
  py::object req;
  if (mode == "delete") req = reqMode.attr(QV_ID("REQ_DELETE"));
  else if (mode == "post") req = reqMode.attr(QV_ID("REQ_POST"));
  else qv::raiseBuiltin("ValueError", "Invalid request mode: " + mode + ". Valid are: post, delete");
  py::object none = py::none();
  py::object path = commandsCls().attr(QV_ID("_getAdr"))(none, none, none, py::str(rest), base);
  py::object answer = master(self).attr(QV_ID("_getTlg"))(path, statOf(self, port), data, "req"_a = req);
  if (data.is_none()) return py::none();
  if (PyDict_Check(data.ptr()))
    return PyDict_Check(answer.ptr()) ? qv::getOr(answer, py::str("data"), py::none()) : py::object(py::none());
  return answer;
}

// The address without a trailing operation word ("get", "set", "post", "delete"), and that word.
py::object isAdrSpec(py::object adr) {
  std::string a = py::str(adr);
  std::size_t cut = a.rfind('/');
  std::string word = cut == std::string::npos ? a : a.substr(cut + 1);
  if (a.size() >= 5 && (word == "get" || word == "set" || word == "post" || word == "delete")) {
    std::string rest = cut == std::string::npos ? "" : a.substr(0, cut);
    return py::make_tuple(rest, word == "set" ? std::string("post") : word);
  }
  return py::make_tuple(adr, py::none());
}

// The path pattern of `adr` as the document's "paths" write it: the request path with placeholders as
// selectors (a text port is not counted on), without the default base but its last "/".
py::object getHelpAdr(py::object adr, py::object port, py::object masterNumber, py::object device) {
  py::object none = py::none();
  py::object portSel = qv::truthy(port) ? py::object(py::str("{portNumber}")) : none;
  py::object masterSel = qv::truthy(masterNumber) || qv::truthy(port) ? py::object(py::str("{masterNumber}")) : none;
  py::object deviceSel = qv::truthy(device) ? py::object(py::str("{deviceAlias}")) : none;
  std::string path = py::str(commandsCls().attr(QV_ID("_getAdr"))(portSel, masterSel, deviceSel, adr));
  std::string base = py::str(restMaster().attr(QV_ID("_getBaseAdr"))());
  return py::str(path.substr(base.size() - 1));
}

py::object getTreeInfo(py::object self) {
  self.attr(QV_ID("_chkDlTree"))();
  py::object info = self.attr(QV_ID("_getTree"))()[py::str("info")];
  py::object title = qv::truthy(master(self).attr(QV_ID("_tree"))) ? py::object(info[py::str("title")])
                                                                    : py::object(py::str("Generic IO-Link Master"));
  return qv::add(qv::add(title, py::str(" REST API, Version ")), info[py::str("version")]);
}

py::object getTreePaths(py::object self, py::object adr, py::object port, py::object masterNumber, py::object device) {
  self.attr(QV_ID("_chkDlTree"))();
  py::object sadr = commandsCls().attr(QV_ID("_getHelpAdr"))(adr, port, masterNumber, device);
  py::list found;
  for (py::handle key : self.attr(QV_ID("_getTree"))()[py::str("paths")])
    if (qv::truthy(key.attr(QV_ID("startswith"))(sadr))) found.append(key);
  if (found.size() == 0) qv::raiseBuiltin("ValueError", py::str("Not found: ") + py::str(sadr));
  return std::move(found);
}

py::object getTreeTags(py::object self) {
  self.attr(QV_ID("_chkDlTree"))();
  py::dict tags;
  for (py::handle tag : self.attr(QV_ID("_getTree"))()[py::str("tags")]) tags[tag[py::str("name")]] = tag[py::str("description")];
  return std::move(tags);
}

py::object reboot(py::object self) {
  return self.attr(QV_ID("execService"))("gateway/reboot/post");
}

py::object reset(py::object self) {
  return self.attr(QV_ID("execService"))("gateway/reset/post");
}

py::object configNames(py::object self, py::object names, py::kwargs kwargs) {
  // An empty dictionary of names sets nothing: it reads like no names at all.
  if (!qv::truthy(names) && kwargs.size() == 0) {
    py::object ident = self.attr(QV_ID("getValue"))("identification", "masterNumber"_a = 1);
    py::dict tags;
    for (const char* key : {"applicationSpecificTag", "locationTag", "functionTag"})
      if (qv::contains(ident, py::str(key))) tags[key] = ident[py::str(key)];
    return std::move(tags);
  }
  // The caller's dictionary takes the keyword arguments and is sent itself.
  py::object tags = qv::truthy(names) ? names : py::object(py::dict());
  tags.attr(QV_ID("update"))(kwargs);
  return self.attr(QV_ID("setValue"))("identification", tags, "masterNumber"_a = 1);
}

py::object getTree(py::object self) {
  py::object own = master(self).attr(QV_ID("_tree"));
  if (qv::truthy(own)) return own;
  return master(self).attr(QV_ID("baseDrv")).attr(QV_ID("_tree"));
}

py::object chkDlTree(py::object) {
  return py::none();
}

}  // namespace vend::rest::commands

namespace vend::rest {

void bindRestMasterCommandsCore(qv::ClassDef& c) {
  namespace op = commands;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("master"))
      .def("configNames", op::configNames, arg("names") = none,
           "Without arguments returns the master's applicationSpecificTag, locationTag and functionTag as "
           "a dict; with `names` (a dict) or keywords writes those tags to master 1 and returns the "
           "answer.\n"
           "Raises RequestException or IOLinkException when the master answers with an error.")
      .def("getValue", op::getValue, arg("adr"), arg("port") = none, arg("masterNumber") = none, arg("device") = false,
           arg("base") = none,
           "Reads the value at address `adr` under the gateway, master, port or device that the other "
           "arguments select; returns the decoded JSON answer (None without body).\n"
           "Raises RequestException or IOLinkException when the master answers with an error.")
      .def("setValue", op::setValue, arg("adr"), arg("value"), arg("port") = none, arg("masterNumber") = none,
           arg("device") = false, arg("base") = none,
           "Writes `value` to address `adr` under the gateway, master, port or device that the other "
           "arguments select; returns the decoded JSON answer (None without body).\n"
           "Raises RequestException or IOLinkException when the master answers with an error.")
      .def("execService", op::execService, arg("adr"), arg("data") = none, arg("port") = none,
           arg("base") = none,
           "Calls the service at `adr`, which ends with the request mode \"post\" or \"delete\", with the "
           "JSON body `data`; returns None without data, the answer's \"data\" for a dict body, else the "
           "answer.\n"
           "Raises ValueError for another request mode; RequestException or IOLinkException when the "
           "master answers with an error.")
      .def("reboot", op::reboot, py::doc("Reboot the Gateway including all Masters"))
      .def("reset", op::reset, py::doc("Reset the Gateway including all Masters"))
      .def("getTreeInfo", op::getTreeInfo,
           "Returns the title and version of the REST API document in use, as text.")
      .def("getTree", op::getTreePaths, arg("adr") = "", arg("port") = false, arg("masterNumber") = false,
           arg("device") = false,
           "Returns the paths of the REST API document that begin with `adr` under the selected master, "
           "port or device level.\n"
           "Raises ValueError when there is none.")
      .def("getTreeTags", op::getTreeTags,
           "Returns the tags of the REST API document as a dict name -> description.")
      .def("_getTree", op::getTree)
      .def_static("_isAdrSpec", op::isAdrSpec, arg("adr"))
      .def_static("_getHelpAdr", op::getHelpAdr, arg("adr"), arg("port"), arg("masterNumber"), arg("device"))
      .def("_chkDlTree", op::chkDlTree)
      .def_static("_getAdr", op::getAdr, arg("port"), arg("masterNumber"), arg("device"), arg("adr") = none,
                  arg("base") = none);
}

}  // namespace vend::rest
