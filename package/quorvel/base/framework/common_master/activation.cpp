// activation.cpp — CommonMasterDriver's port activation sequence and its three overridable steps.
// Tests: tests/framework/test_common_master_activation.py.
#include <string>

#include "framework/common_master/binders.hpp"

namespace fw::common_master::activation {

using namespace pybind11::literals;

constexpr double kAfterSetOrSwitch = 0.7;
constexpr double kPollInterval = 0.333;
constexpr double kPollTimeLimit = 2.5;
constexpr int kPollAttemptsTimed = 7;
constexpr int kPollAttempts = 15;
constexpr int kPage1Tries = 7;
constexpr double kPage1Interval = 0.25;

// Ports are Python values throughout: the sequence indexes the master's tables with them as Python
// does (a port outside the table fails there, as it would in the master's own calls).

// Modes may be None while a port's mode is unknown.
bool isActivated(py::handle mode) {
  return !mode.is_none() && qv::truthy(mode.attr(QV_ID("activated"))());
}

// The requested ports: `_getPorts(onlyConnected)` for None, a list as it is, anything else as a list
// of that one item.
py::list requestedPorts(py::object self, py::object ports, py::object onlyConnected) {
  if (ports.is_none()) return qv::copyList(self.attr(QV_ID("_getPorts"))(onlyConnected));
  if (qv::isPyList(ports)) return qv::copyList(ports);
  py::list one;
  one.append(ports);
  return one;
}

// One run of the sequence. The snapshot (a copy of `_portsActivated`) is true for a port that is
// activated, was switched off by an earlier run, or was identified in this run's poll.
class Activation {
 public:
  Activation(py::object self, py::object ports, py::object options, py::object activatePortsDef,
             py::object noLock)
      : self_(self), noLock_(noLock), address_(self.attr(QV_ID("address"))) {
    if (options.is_none()) options = py::dict();
    value_ = py::str(options.attr(QV_ID("get"))("activatePorts", activatePortsDef).attr(QV_ID("lower"))());
    py::object onlyConnected = options.attr(QV_ID("get"))("onlyConnected");
    dscfg_ = masterEnum("DataStorageCfg")
                 .attr(QV_ID("fromStr"))(options.attr(QV_ID("get"))("DSconfig", "disabled"));
    portMode_ = masterEnum("Mode").attr(QV_ID("fromStr"))(options.attr(QV_ID("get"))("portMode", "operate"));
    logger_ = qv::logger();
    ports_ = requestedPorts(self, ports, onlyConnected);
  }

  py::list run() {
    takeSnapshot();
    if (value_ == "auto" && !anyActive_) readModesForAuto();
    if (value_ == "off" || value_ == "auto") return activatedByMode();
    setModes();
    py::object reactivations = checkActualModes();
    if (qv::truthy(reactivations)) qv::sleep(kAfterSetOrSwitch);
    py::object startCount = self_.attr(QV_ID("numPorts"));
    bool connected = poll(reactivations);
    switchOff();
    if (!anyActive_ && !connected) qv::raiseT("MasterMalfunctionException", self_);
    py::list setupList = setUpList();
    for (py::handle p : setupList) setUpPort(p);
    cutTables(startCount);
    return setupList;
  }

 private:
  static py::object masterEnum(const char* name) {
    return qv::global("IoddMasterDriver").attr(qv::interned(name));
  }

  bool flagged(py::handle port) const { return qv::truthy(snapshot_[port]); }

  void workingPorts(py::handle from) {
    py::object dio = self_.attr(QV_ID("_dioPorts"));
    working_ = py::list();
    for (py::handle p : from) {
      if (!qv::contains(dio, p)) working_.append(p);
    }
  }

  void takeSnapshot() {
    snapshot_ = qv::copyList(self_.attr(QV_ID("_portsActivated")));
    py::object dio = self_.attr(QV_ID("_dioPorts"));
    for (size_t i = 0; i < snapshot_.size(); ++i) {
      if (qv::truthy(snapshot_[i]) && !qv::contains(dio, py::int_(i))) anyActive_ = true;
    }
    workingPorts(ports_);
  }

  // "auto" with no active port: the modes the master reports decide; with none activated it goes on
  // as "once" over every port of the master.
  void readModesForAuto() {
    self_.attr(QV_ID("_activateReadPortModes"))(noLock_);
    long long numPorts = qv::index(self_.attr(QV_ID("numPorts")));
    py::object modes = self_.attr(QV_ID("_portModes"));
    py::object flags = self_.attr(QV_ID("_portsActivated"));
    for (long long p = 0; p < numPorts; ++p) {
      py::int_ port(p);
      py::bool_ activated(isActivated(modes[port]));
      flags[port] = activated;
      snapshot_[port] = activated;
      anyActive_ = anyActive_ || activated;
    }
    if (anyActive_) return;
    value_ = "once";
    py::list all;
    for (long long p = 0; p < numPorts; ++p) all.append(p);
    workingPorts(all);
  }

  py::list activatedByMode() const {
    py::list result;
    long long i = 0;
    for (py::handle mode : self_.attr(QV_ID("_portModes"))) {
      py::int_ port(i++);
      if (isActivated(mode) && qv::contains(ports_, port)) result.append(port);
    }
    return result;
  }

  void setModes() {
    logger_.attr(QV_ID("debug"))("%s: activate ports", address_);
    py::list toSet;
    for (py::handle p : working_) {
      if (value_ == "on" || (value_ == "once" && !flagged(p))) toSet.append(p);
    }
    self_.attr(QV_ID("_activateSetPortConfigs"))(toSet, portMode_, dscfg_, logger_, noLock_);
  }

  py::object checkActualModes() {
    py::object count = py::int_(0);
    bool hadDio = py::len(self_.attr(QV_ID("_dioPorts"))) > 0;
    logger_.attr(QV_ID("debug"))("%s: check actual mode", address_);
    for (py::handle p : working_) {
      if (flagged(p)) continue;
      count = qv::add(count, self_.attr(QV_ID("_checkAndReactivateIolinkMode"))(p, portMode_, "noLock"_a = noLock_));
    }
    py::object dio = self_.attr(QV_ID("_dioPorts"));
    if (!hadDio && py::len(dio) > 0)
      logger_.attr(QV_ID("debug"))("DIO ports detected for %s: %s", address_, dio);
    return count;
  }

  // Asks the ports without a device until each is identified; returns whether some port reported an
  // active connection (a flagged port counts as one).
  bool poll(py::object reactivations) {
    logger_.attr(QV_ID("debug"))("%s: check ports", address_);
    bool connected = false;
    bool timed = !qv::truthy(reactivations);
    double start = qv::now();
    for (int attempt = 0; attempt < kPollAttempts; ++attempt) {
      for (py::handle p : working_) {
        if (flagged(p)) {
          connected = true;
          continue;
        }
        py::tuple r = qv::unpackExactly(self_.attr(QV_ID("_isPortActive"))(p, noLock_), 3);
        connected = connected || qv::truthy(r[0]);
        if (attempt == kPollAttempts - 1)
          logger_.attr(QV_ID("debug"))("%s, port %s: activated port check: status = %s", address_, p, r[2]);
        snapshot_[p] = py::bool_(qv::truthy(r[1]));
      }
      if (timed && (qv::now() - start > kPollTimeLimit || attempt == kPollAttemptsTimed - 1)) break;
      bool all = true;
      for (py::handle p : working_) all = all && flagged(p);
      if (all) break;
      qv::sleep(kPollInterval);
    }
    return connected;
  }

  // Ports still without a device are switched off and flagged, so that "once" leaves them alone.
  void switchOff() {
    logger_.attr(QV_ID("debug"))("%s: deactivate ports", address_);
    py::list off;
    for (py::handle p : working_) {
      if (!flagged(p)) off.append(p);
    }
    if (off.empty()) return;
    self_.attr(QV_ID("_activateDeactivatePorts"))(off, noLock_);
    py::object flags = self_.attr(QV_ID("_portsActivated"));
    for (py::handle p : off) flags[p] = py::bool_(true);
  }

  py::list setUpList() const {
    logger_.attr(QV_ID("debug"))("%s: read page1 and setup ports", address_);
    py::list list;
    for (size_t i = 0; i < snapshot_.size(); ++i) {
      py::int_ port(i);
      if (qv::truthy(snapshot_[i]) && qv::contains(ports_, port)) list.append(port);
    }
    return list;
  }

  py::object readPage1(py::handle port) const {
    for (int attempt = 1;; ++attempt) {
      try {
        return self_.attr(QV_ID("read"))(port, 0, "noLock"_a = noLock_);
      } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        if (attempt == kPage1Tries) {
          logger_.attr(QV_ID("warning"))("%s: read page 1 of port %s: %s", address_, port, e.value());
          return py::none();
        }
      }
      qv::sleep(kPage1Interval);
    }
  }

  // Masters that take the process-data length per port get the device's output length from page 1.
  void setUpPort(py::handle port) const {
    py::object page1 = readPage1(port);
    if (!qv::truthy(page1) || !qv::truthy(self_.attr(QV_ID("_pdByteLenSupport")))) return;
    py::object outBytes = qv::global("Corvane").attr(QV_ID("parseDirectParameterPage"))(page1)[py::int_(2)];
    self_.attr(QV_ID("setPortConfig"))(port, portMode_, "dsCfg"_a = dscfg_, "outBytes"_a = outBytes,
                                       "lastPort"_a = false, "noLock"_a = noLock_);
    self_.attr(QV_ID("_checkAndReactivateIolinkMode"))(port, portMode_, dscfg_, outBytes,
                                                       "checkConn"_a = true, "noLock"_a = noLock_);
  }

  // A master that reports fewer ports now keeps only their entries.
  void cutTables(py::handle startCount) const {
    py::object n = self_.attr(QV_ID("numPorts"));
    if (!qv::compare(n, startCount, Py_LT)) return;
    py::slice first(0, qv::index(n), 1);
    for (const char* table : {"_portModes", "_dioModes", "_portsActivated"})
      self_.attr(qv::interned(table)) = self_.attr(qv::interned(table))[first];
  }

  py::object self_;
  py::object noLock_;
  py::object address_;
  std::string value_;
  py::object dscfg_;
  py::object portMode_;
  py::object logger_;
  py::list ports_;
  py::list working_;
  py::list snapshot_;
  bool anyActive_ = false;
};

py::object _activatePortsEx(py::object self, py::object ports, py::object options,
                            py::object activatePortsDef, py::object noLock) {
  return Activation(self, ports, options, activatePortsDef, noLock).run();
}

py::object _activateReadPortModes(py::object self, py::object noLock) {
  py::object modes = self.attr(QV_ID("_portModes"));
  for (long long p = 0, n = qv::index(self.attr(QV_ID("numPorts"))); p < n; ++p)
    modes[py::int_(p)] = self.attr(QV_ID("getPortMode"))(p, noLock);
  return py::none();
}

py::object _activateSetPortConfigs(py::object self, py::object ports, py::object portMode, py::object dscfg,
                                   py::object logger, py::object noLock) {
  bool handled = false;
  py::object address = self.attr(QV_ID("address"));
  for (py::handle port : ports) {
    handled = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
      self.attr(QV_ID("setPortConfig"))(port, portMode, "dsCfg"_a = dscfg, "lastPort"_a = false,
                                        "noLock"_a = noLock);
      if (self.attr(QV_ID("getPortMode"))(port, noLock).equal(portMode)) break;
      if (attempt == 0)
        logger.attr(QV_ID("debug"))("%s, port %s: repeat port mode setting", address, port);
      else
        logger.attr(QV_ID("warning"))("%s, port %s: failed setting port mode", address, port);
    }
  }
  if (handled) qv::sleep(kAfterSetOrSwitch);
  return py::none();
}

py::object _activateDeactivatePorts(py::object self, py::object ports, py::object noLock) {
  py::object inactive = qv::global("IoddMasterDriver").attr(QV_ID("Mode")).attr(QV_ID("INACTIVE"));
  py::object none = py::none();
  for (py::handle port : ports)
    self.attr(QV_ID("setPortConfig"))(port, inactive, none, 32, 32, none, none, none, none, none, false,
                                      noLock);
  if (qv::truthy(ports)) qv::sleep(kAfterSetOrSwitch);
  return py::none();
}

}  // namespace fw::common_master::activation

namespace fw::common_master {

// Tests: tests/framework/test_common_master_activation.py.
void bindCommonMasterDriverActivation(qv::ClassDef& c) {
  namespace op = activation;
  using py::arg;
  c.def("_activateReadPortModes", op::_activateReadPortModes, arg("noLock"))
      .def("_activateSetPortConfigs", op::_activateSetPortConfigs, arg("ports"), arg("portMode"),
           arg("dscfg"), arg("logger"), arg("noLock"))
      .def("_activateDeactivatePorts", op::_activateDeactivatePorts, arg("ports"), arg("noLock"))
      .def("_activatePortsEx", op::_activatePortsEx, arg("ports") = py::none(), arg("options") = py::none(),
           arg("activatePortsDef") = "auto", arg("noLock") = false);
}

}  // namespace fw::common_master
