// eth_base.cpp — EthBaseDriver: the host interfaces an IP family discovers on, from the option
// "interfaces" or from the operating system's IPv4 interfaces.
#include "framework/ip/binders.hpp"

namespace fw::ip::eth_base {

namespace {

py::object broadcastOf(py::handle address, py::handle netmask) {
  return qv::global("HttpBaseDriver").attr(QV_ID("_getBroadcastIP"))(address, netmask);
}

py::dict entry(py::handle address, py::handle netmask, py::handle broadcast) {
  py::dict e;
  e["addr"] = address;
  e["netmask"] = netmask;
  e["broadcast"] = broadcast;
  return e;
}

bool sameBroadcast(const py::list& entries, py::handle broadcast) {
  for (py::handle e : entries)
    if (qv::compare(e[py::str("broadcast")], broadcast, Py_EQ)) return true;
  return false;
}

// Every IPv4 address of the host except 127.0.0.1, one per network (the first found).
py::list hostInterfaces() {
  py::list found;
  py::object interfaces = qv::global("psutil").attr(QV_ID("net_if_addrs"))();
  for (py::handle item : interfaces.attr(QV_ID("items"))()) {
    for (py::handle a : py::reinterpret_borrow<py::tuple>(item)[1]) {
      // Some platforms report the link family as a plain number without a name.
      py::object family = py::getattr(a.attr(QV_ID("family")), QV_ID("name"), py::none());
      if (!qv::compare(family, py::str("AF_INET"), Py_EQ)) continue;
      py::object address = a.attr(QV_ID("address"));
      if (qv::compare(address, py::str("127.0.0.1"), Py_EQ)) continue;
      py::object netmask = a.attr(QV_ID("netmask"));
      py::object broadcast = a.attr(QV_ID("broadcast"));
      if (!qv::truthy(broadcast)) broadcast = broadcastOf(address, netmask);
      if (sameBroadcast(found, broadcast)) continue;
      found.append(entry(address, netmask, broadcast));
    }
  }
  return found;
}

// The entries of the option "interfaces": an address alone takes the default netmask; a mapping is
// copied, so the caller's stays as it was.
py::list givenInterfaces(py::handle interfaces, py::handle defaultNetmask) {
  py::list items;
  if (qv::isPyList(interfaces) || qv::isPyTuple(interfaces)) {
    items = qv::builtin("list")(interfaces);
  } else {
    items.append(interfaces);
  }
  py::list entries;
  for (py::handle item : items) {
    py::dict e;
    if (PyUnicode_Check(item.ptr())) {
      e["addr"] = item;
      e["netmask"] = defaultNetmask;
    } else {
      e = qv::builtin("dict")(item);
    }
    e["broadcast"] = broadcastOf(e[py::str("addr")], e[py::str("netmask")]);
    entries.append(e);
  }
  return entries;
}

void announce(py::handle logger, const char* fmt, py::handle name, const py::list& entries) {
  for (py::handle e : entries)
    logger.attr(QV_ID("debug"))(fmt, name, e[py::str("addr")], e[py::str("netmask")]);
}

}  // namespace

py::object init(py::object self) {
  self.attr(QV_ID("_addresses")) = py::list();
  return py::none();
}

py::object exist(py::object) {
  py::list hosts = hostInterfaces();
  py::object error =
      hosts.empty() ? py::object(py::str("no network interfaces found or specified")) : py::none();
  return py::make_tuple(hosts, py::none(), py::none(), error);
}

// The list is built whole and then bound, so a discovery on another thread sees the old or the new one.
py::object refreshOptions(py::object self, py::object options) {
  py::object logger = qv::logger();
  if (options.is_none()) options = py::dict();
  qv::super(qv::cls("EthBaseDriver"), self).attr(QV_ID("refreshOptions"))(options);
  py::object name = self.attr(QV_ID("driverName"))();
  py::object interfaces = options.attr(QV_ID("get"))("interfaces");
  py::list entries;
  const char* announcement;
  if (qv::truthy(interfaces)) {
    entries = givenInterfaces(interfaces, qv::getOr(options, py::str("netmask"), py::str("/24")));
    announcement = "%s: using host interface: %s, netmask %s";
  } else {
    entries = py::list(self.attr(QV_ID("exist"))()[py::int_(0)]);
    if (entries.empty())
      qv::raiseT("DriverException",
                 py::str(name) + py::str(": failed to get interfaces (not connected to network)"));
    announcement = "%s: host interface found: %s, netmask %s";
  }
  if (qv::compare(entries, self.attr(QV_ID("_addresses")), Py_NE))
    announce(logger, announcement, name, entries);
  self.attr(QV_ID("_addresses")) = entries;
  return py::none();
}

}  // namespace fw::ip::eth_base

namespace fw::ip {

// Tests: tests/framework/test_ip_hosts.py.
void bindEthBaseDriver(qv::ClassDef& c) {
  namespace op = eth_base;
  using py::arg;
  c.def("__init__", op::init);
  c.def_static("exist", op::exist, arg("searchPaths") = py::none(),
               "Returns (host interfaces, None, None, error): the host's IPv4 "
               "interfaces, and an error text when\n"
               "there are none, else None.");
  c.def("refreshOptions", op::refreshOptions, arg("options"),
        "Applies the options; takes the host interfaces from the option "
        "\"interfaces\" (with \"netmask\", default\n"
        "/24) or from the host. Returns None. Raises DriverException when the host has no interface.");
}

}  // namespace fw::ip
