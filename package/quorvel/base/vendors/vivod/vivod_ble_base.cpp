// vivod_ble_base.cpp — ViVodBleBaseDriver: construction and options of the vi-Vod Bluetooth LE family's
// base driver, discovery with its advertisement test, master creation and the master information of
// registered and new masters.
// Tests: tests/vendors/test_vivod_ble_base.py.
#include "framework/base_driver/family_open.hpp"
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod::ble_base {

using namespace pybind11::literals;

constexpr const char* kServiceUuid = "82d3bd6c-e61e-4c82-f343-77126cdcf903";

// The framework's constructor refuses a second driver of the class before it takes a use of the
// shared loop, so a refused driver holds none.
py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  if (options.is_none()) options = py::dict();
  self.attr(QV_ID("_active")) = false;
  fw::base_driver::FamilyOpen opening(self);
  qv::global("BleBaseDriver").attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering);
  for (const char* name : {"_readBuffer", "_hasConnErr", "lastConnTime", "_masterThreadLocks"})
    self.attr(name) = py::dict();
  self.attr(QV_ID("_version")) = "1.9.2";
  self.attr(QV_ID("_build")) = "0001";
  self.attr(QV_ID("_datum")) = "2026/02/01";
  self.attr(QV_ID("_lastEventCheckTime")) = py::dict();
  self.attr(QV_ID("_eventCheckDisabled")) = py::dict();
  self.attr(QV_ID("_active")) = true;
  qv::callMethod(self, QV_ID("refreshOptions"), options);
  qv::commonDrivers().attr(QV_ID("addBaseDriver"))(self);
  return py::none();
}

py::object refreshOptions(py::object self, py::object options) {
  if (options.is_none()) options = py::dict();
  qv::global("BleBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  return py::none();
}

py::object _processDiscoverAdv(py::object, py::object adv) {
  py::object uuids = py::getattr(adv, QV_ID("service_uuids"), py::none());
  return py::bool_(!uuids.is_none() && qv::contains(uuids, py::str(kServiceUuid)));
}

// ---------------------------------------------------------------- discovery and master access

// The master registered for `address`, or None.
py::object registered(py::handle address) {
  if (!qv::truthy(qv::commonDrivers().attr(QV_ID("checkMasterDriver"))(address))) return py::none();
  return qv::commonDrivers().attr(QV_ID("getMasterDriver"))(address);
}

py::object addressOf(py::object target) {
  return py::isinstance<py::str>(target) ? target : target.attr(QV_ID("address"));
}

// Blocks the calling thread until the discovery on the shared loop ends, as hybrid_method does for
// the family's coroutine methods (on the loop's own thread it gives the coroutine to await).
py::object discover(py::object self, py::object address, py::object options, py::object match) {
  return qv::global("hybrid_method")(self.attr(QV_ID("_bleDiscover")))(address, options, match);
}

bool couldNotOpen(const py::error_already_set& e) {
  if (e.matches(PyExc_TimeoutError)) return true;
  py::object notFound;
  try {
    notFound = qv::importFrom("bleak.exc", "BleakDeviceNotFoundError");
  } catch (py::error_already_set& missing) {
    if (!missing.matches(PyExc_ImportError)) throw;
    return false;
  }
  return qv::matches(e, notFound);
}

// A master registered for the address already, discovery's included, is refused by the master's
// constructor; a discovered master is connected through its own connect.
py::object getMaster(py::object self, py::object target, py::object options, py::object connect) {
  return ble::coroutine("ViVodBleBaseDriver.getMaster", [self, target, options, connect]() -> qv::CoStep {
    py::object reduced = qv::callMethod(self, QV_ID("getOptions"), options);
    py::object masterType = qv::callMethod(self, QV_ID("getMasterDriverType"));
    return qv::coAwaitCall(
        [masterType, self, target, reduced, connect] {
          return masterType.attr(QV_ID("create"))(self, target, reduced, connect);
        },
        [](py::object master) { return qv::coReturn(master); },
        [](py::error_already_set& e) -> qv::CoStep {
          if (!couldNotOpen(e)) throw;
          qv::raiseT("CouldNotOpenMasterException", py::str(e.value()));
        });
  });
}

py::object pair(py::handle master, py::object info) {
  return py::make_tuple(info, master);
}

py::object _getMasterInfo(py::object self, py::object address, py::object options, py::object) {
  return ble::coroutine("ViVodBleBaseDriver._getMasterInfo", [self, address, options]() -> qv::CoStep {
    py::object master = registered(address);
    if (master.is_none()) {
      return qv::coAwait(qv::callMethod(self, QV_ID("getMaster"), address, options),
                         [self, address](py::object m) {
                           qv::callMethod(self, QV_ID("_registerMasterIp"), address);
                           return qv::coReturn(pair(m, m.attr(QV_ID("_masterInfo"))));
                         });
    }
    if (!py::object(master.attr(QV_ID("baseDrv"))).is(self))
      qv::raiseT("CouldNotOpenMasterException", "Occupied by another driver");
    if (qv::truthy(qv::callMethod(master, QV_ID("connected")))) {
      return qv::coAwait(qv::callMethod(master, QV_ID("getMasterInfo")),
                         [master](py::object info) { return qv::coReturn(pair(master, info)); });
    }
    // Connected for the reading only.
    return qv::coAwait(master.attr(QV_ID("connect"))(options, "check"_a = true), [master](py::object) {
      py::object info = master.attr(QV_ID("_masterInfo"));
      return qv::coAwait(qv::callMethod(master, QV_ID("disconnect")),
                         [master, info](py::object) { return qv::coReturn(pair(master, info)); });
    });
  });
}

py::object getMasterInfo(py::object self, py::object address, py::object, py::object) {
  return ble::coroutine("ViVodBleBaseDriver.getMasterInfo", [self, address] {
    return qv::coAwait(qv::callMethod(self, QV_ID("_getMasterInfo"), address),
                       [](py::object got) { return qv::coReturn(got[py::int_(0)]); });
  });
}

}  // namespace vend::vivod::ble_base

namespace vend::vivod {

// Tests: tests/vendors/test_vivod_ble_base.py.
void bindViVodBleBaseDriver(qv::ClassDef& c) {
  namespace op = ble_base;
  using py::arg;
  py::object none = py::none();
  ble::defHybrid(c, "getMaster", op::getMaster, arg("target"), arg("options") = none, arg("connect") = false,
                 "Get master at the specified target.\nReturns the ViVodBleMasterDriver this driver "
                 "registered for `target` (connected when `connect` asks it), or creates one with the "
                 "driver's options merged with `options`. Blocks until done; on the driver loop's thread "
                 "returns a coroutine to await. Raises CouldNotOpenMasterException when the master is not "
                 "found or does not answer in time.");
  ble::defHybrid(c, "getMasterInfo", op::getMasterInfo, arg("address"), arg("stat"), arg("noLock") = false,
                 "Reads the information of the master at `address`: from the registered master (connected "
                 "for the reading only when it is not), or from a new one, whose address is then "
                 "registered; returns it as a dict. Blocks until done; on the driver loop's thread returns "
                 "a coroutine to await. Raises CouldNotOpenMasterException when another driver holds the "
                 "master.");
  c.def("discover", op::discover, arg("address") = none, arg("options") = none, arg("match") = none,
        "Discover masters.\nScans Bluetooth LE advertisements for the vi-Vod service (`address` None: every "
        "master in range); returns one IoddMasterBridge for an address given and found, else a list of "
        "them. Blocks until done; on the driver loop's thread returns a coroutine to await.")
      .def("_getMasterInfo", op::_getMasterInfo, arg("address"), arg("options") = none,
           arg("noLock") = false);
  c.def("__init__", op::init, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .def("refreshOptions", op::refreshOptions, arg("options"),
           "Refresh driver options\nReads \"timeout\" (GATT requests), \"discoverTimeout\" and "
           "\"connectTimeout\" (for every Bluetooth LE driver) and the base driver options from `options`; "
           "returns None.")
      .def("_processDiscoverAdv", op::_processDiscoverAdv, arg("adv"))
      .def(
          "_checkAndStopStreaming", [](py::object, py::object) { return py::none(); }, arg("stat"))
      .def_static("isAsync", [] { return py::bool_(true); }, "Return True, iff async driver");
}

}  // namespace vend::vivod
