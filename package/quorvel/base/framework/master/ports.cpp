// ports.cpp — port selections, per-port data and multi-data collections; the plural port-mode operations.
#include "framework/master/master.hpp"

namespace fw::master::ports {

py::list allPorts(py::object self) {
  return py::list(qv::builtin("range")(self.attr(QV_ID("numPorts"))));
}

py::object multiDataFlag(const char* name) {
  return qv::global("MultiDataFunc").attr(name);
}

bool isDeviceRequest(py::object func) {
  return qv::truthy(func & multiDataFlag("DEVICE"));
}

// One entry of a multi-data collection as Python's `func, _, *args = entry` unpacks it.
std::pair<py::object, py::list> unpackEntry(py::handle entry) {
  py::list items(py::iter(entry));
  if (items.size() < 2) {
    qv::raiseBuiltin("ValueError",
                     qv::pformat("not enough values to unpack (expected at least 2, got %d)", items.size()));
  }
  py::list args;
  for (size_t i = 2; i < items.size(); ++i) args.append(items[i]);
  return {items[0], args};
}

py::object _parsePorts(py::object self, py::object ports, py::object data) {
  py::list result;
  if (ports.is_none()) {
    py::object count =
        py::isinstance<py::list>(data) ? py::object(py::int_(py::len(data))) : self.attr(QV_ID("numPorts"));
    result = py::list(qv::builtin("range")(count));
  } else if (qv::isListLike(ports)) {
    py::object toInt = qv::builtin("int");
    for (py::handle p : ports) result.append(toInt(p));
  } else {
    result.append(qv::builtin("int")(ports));
  }
  // -1 .. -numPorts count from the last port; anything else stays as given.
  py::object numPorts = self.attr(QV_ID("numPorts"));
  py::object zero = py::int_(0);
  for (size_t i = 0; i < result.size(); ++i) {
    py::object p = result[i];
    if (-numPorts <= p && p < zero) result[i] = p + numPorts;
  }
  return std::move(result);
}

py::object _getPorts(py::object self, py::object onlyConnected) {
  if (onlyConnected.is_none()) return allPorts(self);
  py::object registered =
      qv::cls("IoddBaseDriver").attr(QV_ID("commonDrivers")).attr(QV_ID("getPorts"))(self.attr(QV_ID("address")));
  py::list connectedPorts(registered.attr(QV_ID("keys"))());
  if (qv::truthy(onlyConnected)) return std::move(connectedPorts);
  py::list free;
  for (py::handle p : allPorts(self)) {
    if (!connectedPorts.contains(p)) free.append(p);
  }
  return std::move(free);
}

py::object _isMultiPorts(py::object self, py::object ports) {
  if (!(py::object(self.attr(QV_ID("numPorts"))) > py::int_(1))) return py::bool_(false);
  return py::bool_(ports.is_none() || (qv::isListLike(ports) && py::len(ports) >= 2));
}

py::object extractData(py::object data, py::object index, py::object islist, py::object length) {
  if (!qv::truthy(islist)) return data;
  if (index < length) return data[index];
  return data[py::int_(-1)];
}

py::object isSinglePortRet(py::object ret, py::object ports) {
  bool number = py::isinstance<py::int_>(ports) || py::isinstance<py::float_>(ports);
  return py::bool_(py::len(ret) == 1 && number);
}

py::object getPortModes(py::object self, py::object ports) {
  py::list checkports = self.attr(QV_ID("_parsePorts"))(ports);
  // only a list (or None) gives a list; any other selection, a tuple too, the mode of its first port
  if (!ports.is_none() && !qv::isPyList(ports)) return self.attr(QV_ID("getPortMode"))(checkports[0]);
  py::list modes;
  for (py::handle p : checkports) modes.append(self.attr(QV_ID("getPortMode"))(p));
  return std::move(modes);
}

py::object setPortModes(py::object self, py::object ports, py::object pinCQ, py::object pinDIO,
                        py::object dsCfg, py::object iolVer, py::object inspLevel, py::object vid,
                        py::object did, py::object inBytes, py::object outBytes) {
  py::list checkports = self.attr(QV_ID("_parsePorts"))(ports);
  if (checkports.empty()) qv::raiseBuiltin("IndexError", "list index out of range");
  const size_t last = checkports.size() - 1;
  for (size_t i = 0; i <= last; ++i) {
    self.attr(QV_ID("setPortConfig"))(checkports[i], pinCQ, pinDIO, inBytes, outBytes, dsCfg, iolVer, inspLevel, vid,
                               did, py::arg("lastPort") = i == last);
  }
  return py::none();
}

py::object _isMultiPortVar(py::object coll) {
  py::object rwMask = multiDataFlag("RW_MASK");
  py::object read = multiDataFlag("READ");
  py::object write = multiDataFlag("WRITE");
  py::list targets;
  for (py::handle entry : coll) {
    auto [func, args] = unpackEntry(entry);
    py::object kind = func & rwMask;
    if (!kind.equal(read) && !kind.equal(write)) continue;  // process data and digital I/O do not count
    // every device request shares one target; a master request targets its port selection
    py::object target = isDeviceRequest(func) ? py::object(py::int_(-1)) : py::object(args[0]);
    if (!targets.contains(target)) targets.append(target);
  }
  return py::bool_(targets.size() >= 2);
}

py::object _getMultiDataPort(py::object func, py::object args) {
  if (isDeviceRequest(func)) {
    py::object iodd = args[py::int_(0)];
    py::list ports;
    ports.append(iodd.attr(QV_ID("port"))[py::int_(1)]);
    return py::make_tuple(ports, iodd);
  }
  return py::make_tuple(args[py::int_(0)], py::none());
}

}  // namespace fw::master::ports

namespace fw::master {

// Tests: tests/framework/test_master_ports.py.
void bindIoddMasterDriverPorts(qv::ClassDef& c) {
  namespace op = ports;
  py::object none = py::none();
  py::object dsDisabled = qv::cls("IoddMasterDriver.DataStorageCfg").attr(QV_ID("DISABLED"));
  py::object iol11 = qv::cls("IoddMasterDriver.IolVersion").attr(QV_ID("IOL_11"));
  py::object noCheck = qv::cls("IoddMasterDriver.InspectionLevel").attr(QV_ID("NO_CHECK"));
  c.def("getPortModes", op::getPortModes, py::arg("ports") = none,
        "Get port mode.\n"
        "\n"
        "ports: None for all ports, int for one port, list of int for several ports\n"
        "Returns one Mode for one port, else a list of Mode.")
      .def("setPortModes", op::setPortModes, py::arg("ports"), py::arg("pinCQ") = none,
           py::arg("pinDIO") = none, py::arg("dsCfg") = dsDisabled, py::arg("iolVer") = iol11,
           py::arg("inspLevel") = noCheck, py::arg("vid") = 0, py::arg("did") = 0, py::arg("inBytes") = 32,
           py::arg("outBytes") = 32,
           "Set port(s) mode.\n"
           "\n"
           "ports: None for all ports, int for one port, list of int for several ports\n"
           "pinCQ: mode for pin 4 (C/Q), None: no change\n"
           "pinDIO: mode for pin 2 (DI/DO), None: no change")
      .def("_getPorts", op::_getPorts, py::arg("onlyConnected") = none, "Get list of master port ids.")
      .def("_isMultiPorts", op::_isMultiPorts, py::arg("ports"))
      .def("_parsePorts", op::_parsePorts, py::arg("ports"), py::arg("data") = none)
      .def_static("extractData", op::extractData, py::arg("data"), py::arg("index"), py::arg("islist"),
                  py::arg("length"),
                  "Returns data itself when islist is false, else data[index], or data's last entry "
                  "when index is not below length.")
      .def_static("_isMultiPortVar", op::_isMultiPortVar, py::arg("coll"))
      .def_static("_getMultiDataPort", op::_getMultiDataPort, py::arg("func"), py::arg("args"))
      .def_static("isSinglePortRet", op::isSinglePortRet, py::arg("ret"), py::arg("ports"),
                  "Returns True when ret has exactly one entry and ports is a "
                  "single port number (int or float).");
}

}  // namespace fw::master
