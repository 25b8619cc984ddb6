// ifm_commands.cpp — IfmMasterDriver.IfmMasterCommands: the master's status, set-up, access rights,
// port power, timer subscriptions, reset and reboot, tags, and free browsing of its data tree.
// Tests: tests/vendors/test_ifm_commands.py.
#include "vendors/ifm/ifm.hpp"

#include <string>

namespace vend::ifm::commands {

using namespace pybind11::literals;

py::object comm() {
  return qv::global("IfmCommDriver");
}

py::object master(py::object self) {
  return self.attr(QV_ID("_master"));
}

py::object stat(py::object self) {
  return self.attr(QV_ID("_stat"));
}

std::string text(py::handle o) {
  return py::str(o).cast<std::string>();
}

void init(py::object self, py::object m) {
  qv::global("IoddMasterDriver").attr(QV_ID("IpMasterCommands")).attr(QV_ID("__init__"))(self, m);
  self.attr(QV_ID("_stat")) = qv::callMethod(m, QV_ID("_getStat"), -1);
}

py::object treeValue(py::object self, const char* name, const char* adr) {
  return qv::callMethod(master(self), QV_ID("_getTlgTreeValue"), name, adr, stat(self));
}

py::object getStatus(py::object self) {
  py::object tree = qv::callMethod(master(self), QV_ID("_getTree"));
  py::object adrs = comm().attr(QV_ID("_getServices"))(tree, "processdatamaster", "name"_a = "Status",
                                                       "stripGetSetData"_a = true);
  py::object values = master(self).attr(QV_ID("_getTlgMultiTreeValues"))("Status", adrs, stat(self),
                                     "strip"_a = "/processdatamaster");
  return qv::T("dictReplace")(values, "/", "_", "strip"_a = "/");
}

py::object getIotSetup(py::object self) {
  return treeValue(self, "iotsetup", "iotsetup");
}

py::object getIotSecurity(py::object self) {
  return treeValue(self, "iotsetup/security", "iotsetup/security");
}

py::object getFieldbusSetup(py::object self) {
  return treeValue(self, "fieldbussetup", "fieldbussetup");
}

py::object getAccessRights(py::object self) {
  return treeValue(self, "Access Rights", "iotsetup/accessrights");
}

py::object setAccessRights(py::object self, py::object access) {
  return qv::callMethod(master(self), QV_ID("_setTlgTreeValue"), "Access Rights", "iotsetup/accessrights", stat(self),
                        access);
}

py::object getPortPowerControl(py::object self, py::object ports) {
  py::object m = master(self);
  py::object tree = qv::callMethod(m, QV_ID("_getTree"));
  py::object ifm = qv::global("IfmMasterDriver");
  std::string pattern = text(ifm.attr(QV_ID("_getPortAdr"))(1)) + "powercontrol";
  py::list items = comm().attr(QV_ID("_getServices"))(tree, py::str(pattern), "name"_a = "Port Power Control",
                                                      "stripGetSetData"_a = true);
  py::list result;
  for (py::handle p : qv::callMethod(m, QV_ID("_parsePorts"), ports)) {
    std::string branch = text(ifm.attr(QV_ID("_getPortAdr"))(p)) + "powercontrol";
    py::list adrs;
    for (py::handle item : items) adrs.append(py::str(branch + text(item).substr(pattern.size())));
    result.append(m.attr(QV_ID("_getTlgMulti"))(adrs, stat(self), "strip"_a = py::str(branch)));
  }
  if (!ports.is_none() && result.size() == 1) return result[0];
  return std::move(result);
}

py::object getTimerSubscriptionInfo(py::object self, py::object timer, py::object adr, py::object cid) {
  return master(self).attr(QV_ID("_getTimerSubscriptionInfo"))(timer, adr, stat(self), "cid"_a = cid);
}

py::object unsubscribeTimer(py::object self, py::object timer, py::object adr, py::object cid) {
  master(self).attr(QV_ID("_unsubscribeTimer"))(timer, adr, stat(self), "cid"_a = cid);
  return py::none();
}

py::object factoryReset(py::object self) {
  qv::callMethod(master(self), QV_ID("_getTlg"), "firmware/factoryreset", stat(self));
  return py::none();
}

py::object reboot(py::object self) {
  qv::callMethod(master(self), QV_ID("_getTlg"), "firmware/reboot", stat(self));
  return py::none();
}

py::object configNames(py::object self, py::object names, py::kwargs kwargs) {
  py::object m = master(self);
  bool noNames = names.is_none() || !qv::truthy(names);
  if (kwargs.size() == 0 && noNames) {
    return comm().attr(QV_ID("_getTagInfo"))(m.attr(QV_ID("_commAddr")), qv::callMethod(m, QV_ID("_getTree")),
                                             m.attr(QV_ID("_sendRcv")), stat(self));
  }
  py::object tags;
  if (names.is_none()) {
    tags = kwargs;
  } else {
    if (qv::truthy(names)) names.attr(QV_ID("update"))(kwargs);
    tags = names;
  }
  py::object result = py::none();
  for (py::handle key : tags) {
    py::object ret = qv::callMethod(m, QV_ID("_setTlgValue"), py::str("/devicetag/" + text(key)), stat(self),
                                    tags[key]);
    if (!ret.is_none()) result = ret;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Tree browsing

py::object statFor(py::object self, py::object port) {
  return port.is_none() ? stat(self) : qv::callMethod(master(self), QV_ID("_getStat"), port);
}

py::str fullAdr(py::object port, py::object adr) {
  if (port.is_none()) return py::str(adr);
  return py::str(text(qv::global("IfmMasterDriver").attr(QV_ID("_getPortAdr"))(port)) + text(adr));
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

py::tuple rawGetTree(py::object self, py::object adr, py::object port, py::object typeFilter, py::object mode) {
  py::object tree = qv::callMethod(master(self), QV_ID("_getTree"));
  std::string first = text(qv::global("IfmMasterDriver").attr(QV_ID("_getPortAdr"))(0));
  std::string portPrefix = first.substr(0, first.size() - 3);
  bool isPort = qv::truthy(port);
  std::string a = text(adr);
  std::string start = a;
  std::string cut;
  if (isPort) {
    start = a.empty() ? first.substr(0, first.size() - 1) : first + a;
    cut = first;
  }
  py::list services = comm().attr(QV_ID("_getServices"))(tree, py::str(start), "strip"_a = py::str(cut), "name"_a = adr);
  long long m = mode.cast<long long>();
  bool withTypes = !(m >= 0 && m <= 1);
  bool filter = qv::truthy(typeFilter);
  py::list adrs;
  py::object types = withTypes ? py::object(py::list()) : py::object(py::none());
  for (py::handle s : services) {
    std::string entry = text(s);
    std::string shown = entry;
    if (!isPort && entry.compare(0, portPrefix.size(), portPrefix) == 0) {
      if (entry.compare(0, first.size(), first) != 0) continue;
      shown = replaceAll(entry, "[1]", "[x]");
    }
    py::object type = py::none();
    if (withTypes || filter) {
      std::string full = isPort ? first + entry : entry;
      type = comm().attr(QV_ID("_getTreeValueInfo"))(tree, py::str(full), "raiseException"_a = false)[py::int_(1)];
    }
    if (filter && !qv::compare(typeFilter, type, Py_EQ)) continue;
    adrs.append(py::str(shown));
    if (withTypes) types.attr(QV_ID("append"))(type);
  }
  return py::make_tuple(adrs, types);
}

py::object getTree(py::object self, py::object adr, py::object port) {
  return qv::callMethod(self, QV_ID("_rawGetTree"), adr, port)[py::int_(0)];
}

py::object helpTree(py::object self, py::object adr, py::object port, py::object typeFilter, py::object doPrint) {
  std::string a = text(adr);
  int marks = 0;
  while (!a.empty() && a.back() == '?') {
    a.pop_back();
    ++marks;
  }
  int mode = marks == 0 ? 1 : marks;
  py::tuple listing = qv::callMethod(self, QV_ID("_rawGetTree"), py::str(a), port, typeFilter, mode);
  py::list adrs = listing[0];
  std::string out;
  if (listing[1].is_none()) {
    out = text(py::str("\n").attr(QV_ID("join"))(adrs));
  } else {
    py::list types = listing[1];
    for (std::size_t i = 0; i < adrs.size(); ++i) out += text(adrs[i]) + ": " + text(types[i]) + "\n";
    if (!out.empty()) out.pop_back();
  }
  if (qv::truthy(doPrint)) {
    qv::builtin("print")(py::str(out));
    return py::none();
  }
  return py::str(out);
}

py::object getTreeValue(py::object self, py::object adr, py::object port) {
  return qv::callMethod(master(self), QV_ID("_getTlgTreeValue"), adr, fullAdr(port, adr), statFor(self, port));
}

py::object getTreeValueRaw(py::object self, py::object adr, py::object port, py::object check) {
  return master(self).attr(QV_ID("_getTlgTreeValue"))(adr, fullAdr(port, adr), statFor(self, port),
                        "raw"_a = true, "check"_a = check);
}

py::object setTreeValue(py::object self, py::object adr, py::object value, py::object port) {
  return qv::callMethod(master(self), QV_ID("_setTlgTreeValue"), adr, fullAdr(port, adr), statFor(self, port), value);
}

py::object execTreeService(py::object self, py::object adr, py::object data, py::object port, py::object,
                           py::object check) {
  py::object m = master(self);
  py::str full = fullAdr(port, adr);
  if (qv::truthy(check)) {
    py::object tree = qv::callMethod(m, QV_ID("_getTree"));
    comm().attr(QV_ID("_getTreeType"))(tree, full, adr, false);
  }
  py::object ret = qv::callMethod(m, QV_ID("_getTlg"), full, statFor(self, port), data);
  if (PyDict_Check(ret.ptr())) return qv::getOr(ret, py::str("data"), py::none());
  return py::none();
}

}  // namespace vend::ifm::commands

namespace vend::ifm {

void bindIfmMasterCommands(qv::ClassDef& c) {
  namespace op = commands;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("master"))
      .def("configNames", op::configNames, arg("names") = none,
           "Reads or writes the master's device tags. Without names and keywords returns the tags as a "
           "dict; otherwise writes each tag of the dict `names` and of the keywords (name: value) and "
           "returns the last write's answer (None when all answered nothing).\nRaises RequestException when "
           "the master refuses.")
      .def("getStatus", op::getStatus,
           "Reads the master's status values (the \"Status\" items under \"processdatamaster\"); returns a "
           "dict keyed by item path with \"/\" replaced by \"_\".")
      .def("getIotSetup", op::getIotSetup,
           "Reads the master's IoT set-up (tree branch \"iotsetup\"); returns its values.\nRaises "
           "RequestException when the master refuses.")
      .def("getIotSecurity", op::getIotSecurity,
           "Reads the IoT security settings (tree branch \"iotsetup/security\"); returns its values.\n"
           "Raises RequestException when the master refuses.")
      .def("getFieldbusSetup", op::getFieldbusSetup,
           "Reads the fieldbus set-up (tree branch \"fieldbussetup\"); returns its values.\nRaises "
           "RequestException when the master refuses.")
      .def("getAccessRights", op::getAccessRights,
           "Reads the access rights of the IoT port (\"iotsetup/accessrights\"); returns the value.\nRaises "
           "RequestException when the master refuses.")
      .def("setAccessRights", op::setAccessRights, arg("access") = "?",
           "Writes the access rights of the IoT port (\"iotsetup/accessrights\"); \"?\" (the default) "
           "prints the values it takes and returns None. Otherwise returns the master's answer.\nRaises "
           "RequestException when the master refuses.")
      .def("getPortPowerControl", op::getPortPowerControl, arg("ports") = none,
           "Reads the \"Port Power Control\" items of the given ports (None: all); returns a dict of item "
           "values for one port, else a list of such dicts.")
      .def("getTimerSubscriptionInfo", op::getTimerSubscriptionInfo, arg("timer"), arg("adr") = "/",
           arg("cid") = -1,
           "Reads the subscription of timer `timer` at callback address `adr` under client id `cid` (sent as "
           "given); returns the master's subscription record.\nRaises RequestException when the "
           "master refuses.")
      .def("unsubscribeTimer", op::unsubscribeTimer, arg("timer"), arg("adr") = "/", arg("cid") = -1,
           "Ends the subscription of timer `timer` at callback address `adr` under client id `cid` (sent as "
           "given); returns None.\nRaises RequestException when the master refuses.")
      .def("factoryReset", op::factoryReset,
           "Resets the master to its factory settings (\"firmware/factoryreset\"); returns None.\nRaises "
           "RequestException when the master refuses.")
      .def("reboot", op::reboot,
           "Restarts the master (\"firmware/reboot\"); returns None.\nRaises RequestException when the "
           "master refuses.")
      .def("getTree", op::getTree, arg("adr") = "", arg("port") = false,
           "Lists the addresses of the master's data tree below `adr` (with `port` true: below port 1's "
           "branch, relative to it); returns a list of texts.")
      .def("helpTree", op::helpTree, arg("adr") = "", arg("port") = false, arg("typeFilter") = none,
           arg("doPrint") = true,
           "Lists the tree below `adr`; a trailing \"?\" adds nothing, \"??\" adds each entry's type; "
           "`typeFilter` keeps entries of that type. Prints the list (`doPrint`) and returns None, or "
           "returns it as a text.")
      .def("getTreeValue", op::getTreeValue, arg("adr"), arg("port") = none,
           "Reads the value of tree item `adr` (with `port`: the item of that port's branch); returns it "
           "converted by the item's type.\nRaises NotSupportedError for an item the tree lacks, "
           "RequestException when the master refuses.")
      .def("getTreeValueRaw", op::getTreeValueRaw, arg("adr"), arg("port") = none, arg("check") = true,
           "Reads the value of tree item `adr` (with `port`: the item of that port's branch) as the master "
           "sends it, unconverted; `check` false skips the look-up of the item in the tree.\nRaises "
           "NotSupportedError for an item the tree lacks (with `check`), RequestException when the master "
           "refuses.")
      .def("setTreeValue", op::setTreeValue, arg("adr"), arg("value") = "?", arg("port") = none,
           "Writes `value` to tree item `adr` (with `port`: the item of that port's branch), an enum value "
           "given by its name or number; \"?\" (the default) prints the values the item takes and returns "
           "None. Otherwise returns the master's answer.\nRaises NotSupportedError for an item the tree "
           "lacks, ValueError for a value its enum lacks, RequestException when the master refuses.")
      .def("execTreeService", op::execTreeService, arg("adr"), arg("data") = none, arg("port") = none,
           arg("cid") = -1, arg("check") = true,
           "Calls service `adr` of the tree (with `port`: of that port's branch) with request data `data`; "
           "returns the answer's \"data\" entry, or None. `check` true first looks the service up in the "
           "tree (NotSupportedError when absent).\nRaises RequestException when the master refuses.")
      .def("_rawGetTree", op::rawGetTree, arg("adr") = "", arg("port") = false, arg("typeFilter") = none,
           arg("mode") = 0);
}

}  // namespace vend::ifm
