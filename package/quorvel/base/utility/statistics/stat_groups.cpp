// stat_groups.cpp — the global statistics (Statistics) with their master and device views
// (MasterStatistics, DevStatistics) and the stand-alone connection statistics (ConnStatistics).
//
// Views hold the very Stat objects and port dictionaries of the global tables; entries are never
// removed, only emptied. Tests: tests/tessaly/test_statistics.py.
#include "utility/setup/pyutil.hpp"
#include "utility/statistics/statistics.hpp"

namespace tessaly {

namespace stat_groups {

struct Table {
  const char* name;
  const char* flavour;  // the Stat class of its statistics
};

// Per master selector, in the order of the global statistics' attributes.
const Table kMasterTables[] = {{"discoveryAllDuration", "StatMs"},
                               {"discoveryAddrDuration", "StatMs"},
                               {"discoveryAllRepeats", "Stat"},
                               {"discoveryAddrRepeats", "Stat"},
                               {"masterConnectDuration", "StatSec"}};
// Per master selector and port, in the order they are created.
const Table kPortTables[] = {{"receiveRepeats", "Stat"},
                             {"sendRepeats", "Stat"},
                             {"receiveDuration", "StatMs"},
                             {"sendReceiveDuration", "StatMs"},
                             {"drvConnectDuration", "StatSec"}};
// The port figures in the order the results show them.
const char* const kPortFigures[] = {"drvConnectDuration", "receiveRepeats", "sendRepeats", "receiveDuration",
                                    "sendReceiveDuration"};

py::object cls(const char* name) {
  return qv::global(name);
}

// Statistics.stat / Statistics.mergestat, looked up on the class at call time.
py::object statOf(py::handle stat) {
  return cls("Statistics").attr(QV_ID("stat"))(stat);
}
py::object mergeOf(py::handle stats) {
  return cls("Statistics").attr(QV_ID("mergestat"))(stats);
}

// A true text becomes a one-element list.
py::object listIfText(py::object v) {
  if (!py::isinstance<py::str>(v) || !qv::truthy(v)) return v;
  return qv::copyList(py::make_tuple(v));
}

// `values` of the clear operations: a text becomes a list, a false value means every statistic.
py::object statNames(py::object self, py::object values) {
  values = listIfText(values);
  return qv::truthy(values) ? values : self.attr(QV_ID("_statNames"));
}

py::object item(py::handle container, py::handle key) {
  return container[key];
}

// dict.get(key): the entry or None.
py::object getOrNone(py::handle dict, py::handle key) {
  return qv::getOr(dict, key, py::none());
}

// ---------------------------------------------------------------------------------------------
// Statistics

void statisticsInit(py::object self, py::object drivers) {
  self.attr(QV_ID("active")) = true;
  for (const Table& t : kMasterTables) self.attr(qv::interned(t.name)) = py::dict();
  for (const Table& t : kPortTables) self.attr(qv::interned(t.name)) = py::dict();
  self.attr(QV_ID("devConnectDuration")) = py::dict();
  self.attr(QV_ID("_cache")) = py::dict();
  py::dict addrPorts;
  addrPorts["sim"] = py::list();
  self.attr(QV_ID("_addrPorts")) = addrPorts;
  py::list driverStats;
  for (const Table& t : kMasterTables) driverStats.append(self.attr(qv::interned(t.name)));
  for (const char* n : kPortFigures) driverStats.append(self.attr(qv::interned(n)));
  self.attr(QV_ID("_driverStats")) = driverStats;
  py::list names;
  for (py::handle d : drivers) names.append(d.attr(QV_ID("driverName"))());
  self.attr(QV_ID("_driverNames")) = names;
  cls("BaseStatistics").attr(QV_ID("__init__"))(self);
}

py::tuple getMasterSel(py::object drv, py::object addr) {
  py::object name = drv.attr(QV_ID("driverName"))();
  if (name.equal(py::str("Sim"))) return py::make_tuple(name, "sim");
  if (qv::truthy(addr)) return py::make_tuple(name, addr);
  return py::make_tuple(drv.attr(QV_ID("baseDrv")).attr(QV_ID("driverName"))(), drv.attr(QV_ID("address")));
}

py::tuple getDeviceSel(py::object drv, py::object port, py::object address) {
  py::object name = drv.attr(QV_ID("driverName"))();
  if (name.equal(py::str("Sim"))) return py::make_tuple(name, "sim", 0);
  if (port.is_none() && py::hasattr(drv, QV_ID("master")))
    return py::make_tuple(drv.attr(QV_ID("baseDrv")).attr(QV_ID("driverName"))(),
                          drv.attr(QV_ID("master")).attr(QV_ID("address")), drv.attr(QV_ID("port")));
  if (address.is_none())
    return py::make_tuple(drv.attr(QV_ID("baseDrv")).attr(QV_ID("driverName"))(), drv.attr(QV_ID("address")),
                          port);
  return py::make_tuple(name, address, port);
}

// The cache keeps the first view made for a selector, also when two threads make one at once.
py::object cached(py::object self, py::handle sel) {
  return getOrNone(self.attr(QV_ID("_cache")), sel);
}
py::object keep(py::object self, py::handle sel, py::object view) {
  return self.attr(QV_ID("_cache")).attr(QV_ID("setdefault"))(sel, view);
}

py::object getMasterStatistics(py::object self, py::object drv, py::object addr) {
  py::tuple sel = self.attr(QV_ID("getMasterSel"))(drv, addr);
  py::object view = cached(self, sel);
  if (!view.is_none()) return view;
  self.attr(QV_ID("_addrPorts")).attr(QV_ID("setdefault"))(sel[1], py::list());
  return keep(self, sel, cls("MasterStatistics")(self, drv, addr));
}

py::object getDevStatistics(py::object self, py::object drv, py::object port, py::object address) {
  py::tuple sel = self.attr(QV_ID("getDeviceSel"))(drv, port, address);
  py::object view = cached(self, sel);
  if (!view.is_none()) return view;
  py::object ports = self.attr(QV_ID("_addrPorts")).attr(QV_ID("setdefault"))(sel[1], py::list());
  if (!qv::contains(ports, sel[2])) ports.attr(QV_ID("append"))(sel[2]);
  return keep(self, sel, cls("DevStatistics")(self, drv, port, address));
}

// setdefault keeps the statistic made first when two threads create the same entry.
void ensure(py::handle table, py::handle key, const char* flavour) {
  if (!qv::contains(table, key)) table.attr(QV_ID("setdefault"))(key, cls(flavour)());
}

void checkMaster(py::object self, py::object sel) {
  for (const Table& t : kMasterTables) ensure(self.attr(qv::interned(t.name)), sel, t.flavour);
  for (const Table& t : kPortTables) {
    py::object table = self.attr(qv::interned(t.name));
    if (!qv::contains(table, sel)) table.attr(QV_ID("setdefault"))(sel, py::dict());
  }
}

void checkDev(py::object self, py::object drvName, py::object addr, py::object port) {
  py::tuple sel = py::make_tuple(drvName, addr);
  self.attr(QV_ID("checkMaster"))(sel);
  for (const Table& t : kPortTables) ensure(item(self.attr(qv::interned(t.name)), sel), port, t.flavour);
  ensure(self.attr(QV_ID("devConnectDuration")), py::make_tuple(addr, port), "StatSec");
}

void clearStat(py::object astat) {
  if (qv::isDict(astat)) {
    for (py::handle v : astat.attr(QV_ID("values"))()) clearStat(py::reinterpret_borrow<py::object>(v));
  } else {
    astat.attr(QV_ID("clear"))();
  }
}

// Refuses, before anything is emptied, names that the collection does not know.
void checkKnown(py::handle given, py::handle known, const char* message) {
  for (py::handle v : given)
    if (!qv::contains(known, v)) qv::raiseBuiltin("KeyError", qv::pformat(message, v));
}

bool isDriverTable(py::object self, py::handle table) {
  for (py::handle t : self.attr(QV_ID("_driverStats")))
    if (t.is(table)) return true;
  return false;
}

void statisticsClear(py::object self, py::object addr, py::object values, py::object driver) {
  addr = listIfText(addr);
  driver = listIfText(driver);
  bool byDriver = qv::truthy(driver);
  bool byAddr = qv::truthy(addr);
  if (byDriver) checkKnown(driver, self.attr(QV_ID("_driverNames")), "Driver not found: %s");
  if (byAddr) checkKnown(addr, self.attr(QV_ID("_addrPorts")), "Address not found: %s");
  py::object clear = self.attr(QV_ID("_clearStat"));
  for (py::handle n : statNames(self, values)) {
    py::object table = self.attr(QV_ID("getStatistic"))(n);
    if ((!byDriver && !byAddr) || !isDriverTable(self, table)) {
      clear(table);
      continue;
    }
    for (py::handle kv : table.attr(QV_ID("items"))()) {
      py::tuple entry = py::reinterpret_borrow<py::tuple>(kv);
      py::object sel = entry[0];
      if (byDriver && !qv::contains(driver, sel[py::int_(0)])) continue;
      if (byAddr && !qv::contains(addr, sel[py::int_(1)])) continue;
      clear(entry[1]);
    }
  }
}

py::object stat(py::object s) {
  return qv::truthy(s) ? s.attr(QV_ID("getStat"))() : py::none();
}

py::object mergestat(py::object stats) {
  if (!qv::truthy(stats)) return py::none();
  return cls("StatMerge")(qv::copyList(stats.attr(QV_ID("values"))())).attr(QV_ID("getStat"))();
}

// The five figures of one port of a master, from the master's port dictionaries.
py::dict portFigures(py::handle tables, py::handle port) {
  py::dict d;
  for (const char* n : kPortFigures) d[n] = statOf(getOrNone(tables.attr(qv::interned(n)), port));
  return d;
}

py::dict statisticsGetStat(py::object self, py::object getPorts) {
  py::dict d;
  for (const Table& t : kMasterTables) d[t.name] = mergeOf(self.attr(qv::interned(t.name)));
  d["drvConnectDuration"] = mergeOf(self.attr(QV_ID("drvConnectDuration")));
  d["devConnectDuration"] = mergeOf(self.attr(QV_ID("devConnectDuration")));
  for (const char* n : {"receiveRepeats", "sendRepeats", "receiveDuration", "sendReceiveDuration"})
    d[n] = mergeOf(self.attr(qv::interned(n)));
  py::dict masters;
  bool withPorts = qv::truthy(getPorts);
  for (py::handle sel : self.attr(QV_ID("receiveRepeats"))) {
    py::dict m;
    m["driver"] = sel[py::int_(0)];
    for (const Table& t : kMasterTables) m[t.name] = statOf(item(self.attr(qv::interned(t.name)), sel));
    for (const char* n : kPortFigures) m[n] = mergeOf(item(self.attr(qv::interned(n)), sel));
    py::object ports = item(self.attr(QV_ID("receiveRepeats")), sel);
    if (withPorts && qv::truthy(ports)) {
      py::dict byPort;
      for (py::handle port : ports) {
        py::dict f;
        for (const char* n : kPortFigures) f[n] = statOf(item(item(self.attr(qv::interned(n)), sel), port));
        byPort[port] = f;
      }
      m["ports"] = byPort;
    }
    masters[sel[py::int_(1)]] = m;
  }
  d["masters"] = masters;
  return d;
}

py::str wrapped(const char* key, py::object figures) {
  py::dict d;
  d[key] = figures;
  return qv::jsonDumps(d);
}

// ---------------------------------------------------------------------------------------------
// MasterStatistics

void masterInit(py::object self, py::object stat, py::object drv, py::object addr) {
  py::tuple sel = cls("Statistics").attr(QV_ID("getMasterSel"))(drv, addr);
  stat.attr(QV_ID("checkMaster"))(sel);
  self.attr(QV_ID("_drvName")) = sel[0];
  self.attr(QV_ID("_addr")) = sel[1];
  py::list addrStats;
  for (const Table& t : kMasterTables) {
    py::object s = item(stat.attr(qv::interned(t.name)), sel);
    self.attr(qv::interned(t.name)) = s;
    addrStats.append(s);
  }
  for (const char* n : kPortFigures) self.attr(qv::interned(n)) = item(stat.attr(qv::interned(n)), sel);
  self.attr(QV_ID("_addrStats")) = addrStats;
  cls("BaseStatistics").attr(QV_ID("__init__"))(self);
}

bool isMasterFigure(py::object self, py::handle s) {
  for (py::handle a : self.attr(QV_ID("_addrStats")))
    if (a.is(s)) return true;
  return false;
}

void masterClear(py::object self, py::object ports, py::object values) {
  if (py::isinstance<py::int_>(ports)) ports = qv::copyList(py::make_tuple(ports));
  for (py::handle n : statNames(self, values)) {
    py::object s = self.attr(QV_ID("getStatistic"))(n);
    if (isMasterFigure(self, s)) {
      s.attr(QV_ID("clear"))();
      continue;
    }
    py::object selected = qv::truthy(ports) ? ports : py::object(qv::copyList(s));
    for (py::handle port : selected) {
      if (qv::contains(s, port)) item(s, port).attr(QV_ID("clear"))();
    }
  }
}

py::dict masterGetPortStat(py::object self, py::object port) {
  return portFigures(self, port);
}

py::object masterGetStat(py::object self, py::object port) {
  if (!port.is_none()) return self.attr(QV_ID("getPortStat"))(port);
  py::dict d;
  d["driver"] = self.attr(QV_ID("_drvName"));
  d["address"] = self.attr(QV_ID("_addr"));
  for (const char* n : {"discoveryAllDuration", "discoveryAllRepeats", "discoveryAddrDuration",
                        "discoveryAddrRepeats", "masterConnectDuration"})
    d[n] = statOf(self.attr(qv::interned(n)));
  for (const char* n : kPortFigures) d[n] = mergeOf(self.attr(qv::interned(n)));
  py::dict ports;
  for (py::handle p : self.attr(QV_ID("receiveRepeats"))) ports[p] = self.attr(QV_ID("getPortStat"))(p);
  d["ports"] = ports;
  return d;
}

// ---------------------------------------------------------------------------------------------
// DevStatistics

void devInit(py::object self, py::object stat, py::object drv, py::object port, py::object address) {
  py::tuple sel = cls("Statistics").attr(QV_ID("getDeviceSel"))(drv, port, address);
  stat.attr(QV_ID("checkDev"))(sel[0], sel[1], sel[2]);
  self.attr(QV_ID("_drvName")) = sel[0];
  self.attr(QV_ID("_addr")) = sel[1];
  self.attr(QV_ID("_port")) = sel[2];
  py::tuple master = py::make_tuple(sel[0], sel[1]);
  for (const Table& t : kPortTables)
    self.attr(qv::interned(t.name)) = item(item(stat.attr(qv::interned(t.name)), master), sel[2]);
  self.attr(QV_ID("devConnectDuration")) =
      item(stat.attr(QV_ID("devConnectDuration")), py::make_tuple(sel[1], sel[2]));
  cls("BaseStatistics").attr(QV_ID("__init__"))(self);
}

void devClear(py::object self, py::object values) {
  for (py::handle n : statNames(self, values)) self.attr(QV_ID("getStatistic"))(n).attr(QV_ID("clear"))();
}

py::dict devGetStat(py::object self) {
  py::dict d;
  d["driver"] = self.attr(QV_ID("_drvName"));
  d["address"] = self.attr(QV_ID("_addr"));
  d["port"] = self.attr(QV_ID("_port"));
  for (const char* n : {"drvConnectDuration", "devConnectDuration", "sendRepeats", "receiveRepeats",
                        "receiveDuration", "sendReceiveDuration"})
    d[n] = statOf(self.attr(qv::interned(n)));
  return d;
}

// ---------------------------------------------------------------------------------------------
// ConnStatistics

void connInit(py::object self) {
  self.attr(QV_ID("repeats")) = cls("Stat")();
  self.attr(QV_ID("duration")) = cls("StatSec")(0);
  self.attr(QV_ID("errors")) = 0;
  cls("BaseStatistics").attr(QV_ID("__init__"))(self);
}

void connClear(py::object self) {
  self.attr(QV_ID("repeats")).attr(QV_ID("clear"))();
  self.attr(QV_ID("duration")).attr(QV_ID("clear"))();
  self.attr(QV_ID("errors")) = 0;
}

py::dict connGetStat(py::object self) {
  py::dict d;
  d["duration"] = statOf(self.attr(QV_ID("duration")));
  d["repeats"] = statOf(self.attr(QV_ID("repeats")));
  d["errors"] = self.attr(QV_ID("errors"));
  return d;
}

}  // namespace stat_groups

// Exercised by tests/tessaly/test_statistics.py (global statistics).
void bindStatistics(qv::ClassDef& c) {
  using namespace stat_groups;
  c.def("__init__", statisticsInit, py::arg("drivers"))
      .def("getMasterStatistics", getMasterStatistics, py::arg("drv"), py::arg("addr") = py::none(),
           "Get cached master stat.")
      .def("getDevStatistics", getDevStatistics, py::arg("drv"), py::arg("port") = py::none(),
           py::arg("address") = py::none(), "Get cached dev stat.")
      .def("checkMaster", checkMaster, py::arg("sel"), "Check master stat and add missing")
      .def("checkDev", checkDev, py::arg("drvName"), py::arg("addr"), py::arg("port"),
           "Check device stat and add missing")
      .def("clear", statisticsClear, py::arg("addr") = py::none(), py::arg("values") = py::none(),
           py::arg("driver") = py::none(), "Clear all statistics")
      .def_static("_clearStat", clearStat, py::arg("astat"))
      .def("getStat", statisticsGetStat, py::arg("getPorts") = false, "Get overall statistics (dict)")
      .def(
          "__repr__",
          [](py::object self) { return wrapped("GlobalStatistics", self.attr(QV_ID("getStat"))()); },
          "Returns the object data in JSON format")
      .def_static("getMasterSel", getMasterSel, py::arg("drv"), py::arg("addr") = py::none(),
                  "Get master selector")
      .def_static("getDeviceSel", getDeviceSel, py::arg("drv"), py::arg("port") = py::none(),
                  py::arg("address") = py::none(), "Get device selector")
      .def_static("stat", stat, py::arg("stat"), "Get statistics")
      .def_static("mergestat", mergestat, py::arg("stats"), "Get collected statistics");
}

// Exercised by tests/tessaly/test_statistics.py (master view).
void bindMasterStatistics(qv::ClassDef& c) {
  using namespace stat_groups;
  c.def("__init__", masterInit, py::arg("stat"), py::arg("drv"), py::arg("addr") = py::none())
      .def("clear", masterClear, py::arg("ports") = py::none(), py::arg("values") = py::none(),
           "Clear some or all statistics.")
      .def("getPortStat", masterGetPortStat, py::arg("port"), "Get master port statistics (dict or None)")
      .def("getStat", masterGetStat, py::arg("port") = py::none(), "Get master statistics (dict)")
      .def(
          "__repr__",
          [](py::object self) { return wrapped("MasterStatistics", self.attr(QV_ID("getStat"))()); },
          "Returns the object data in JSON format");
}

// Exercised by tests/tessaly/test_statistics.py (device view).
void bindDevStatistics(qv::ClassDef& c) {
  using namespace stat_groups;
  c.def("__init__", devInit, py::arg("stat"), py::arg("drv"), py::arg("port") = py::none(),
        py::arg("address") = py::none())
      .def("clear", devClear, py::arg("values") = py::none(), "Clear some or all statistics.")
      .def("getStat", devGetStat, "Get device statistics (dict)")
      .def(
          "__repr__",
          [](py::object self) { return wrapped("DeviceStatistics", self.attr(QV_ID("getStat"))()); },
          "Returns the object data in JSON format");
}

// Exercised by tests/tessaly/test_statistics.py (connection statistics).
void bindConnStatistics(qv::ClassDef& c) {
  using namespace stat_groups;
  c.def("__init__", connInit)
      .def("clear", connClear, "Clear statistics")
      .def("getStat", connGetStat, "Get connection statistics (dict)")
      .def(
          "__repr__", [](py::object self) { return qv::jsonDumps(self.attr(QV_ID("getStat"))()); },
          "Returns the object data in JSON format");
}

}  // namespace tessaly
