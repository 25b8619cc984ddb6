// ble_base.cpp — BleBaseDriver: a user of the shared asyncio loop from construction to close, the
// Bluetooth LE time-outs, the discovery of masters by advertisement scan, and the adapter check.
// The Bluetooth LE stack (BleakScanner, BleakError, ...) is read from the module globals at each use.
#include <memory>
#include <utility>

#include "bindkit/coroutine.hpp"
#include "framework/serial_ble/binders.hpp"

namespace fw::serial_ble::ble_base {

// A scan that has not ended this long after its scan time hangs in the stack; discover gives up.
constexpr double kScanGraceSeconds = 5.0;
// The adapter check scans for 0.1 s: one that has not answered after this will not answer.
constexpr double kCheckBoundSeconds = 5.0;

py::object baseDriver() {
  return qv::global("IoddBaseDriver");
}

py::object bleBase() {
  return qv::cls("BleBaseDriver");
}

// A global of the Bluetooth LE stack, None when the stack (or that name) is missing.
py::object stackName(const char* name) {
  return py::getattr(qv::thisModule(), qv::interned(name), py::none());
}

py::object none() {
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Life cycle and options

// A second driver of the family is refused before it becomes a user of the shared loop, so the
// refused object holds no loop use that nobody would give back.
void refuseSecond(py::object self) {
  py::object registry = baseDriver().attr(QV_ID("commonDrivers"));
  if (qv::truthy(registry.attr(QV_ID("checkBaseDriverActive"))(py::type::of(self)))) {
    py::str name(qv::callMethod(self, QV_ID("driverName")));
    qv::raiseT("DriverException", py::str(name + py::str(" already active.")));
  }
}

py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  self.attr(QV_ID("_bleTimeout")) = 2.0;
  baseDriver().attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering);
  refuseSecond(self);
  baseDriver().attr(QV_ID("registerLoop"))();
  self.attr(QV_ID("_loopUse")) = true;
  return none();
}

// The use is given back once: a second close must not take away another driver's use.
void giveBackLoop(py::handle self) {
  if (!qv::truthy(py::getattr(self, QV_ID("_loopUse"), py::bool_(false)))) return;
  self.attr(QV_ID("_loopUse")) = false;
  baseDriver().attr(QV_ID("unregisterLoop"))();
}

// The masters are disconnected while the loop still runs their coroutines: the base close comes
// first, and the loop use is given back after it, also when it fails.
py::object close(py::object self) {
  try {
    baseDriver().attr(QV_ID("close"))(self);
  } catch (py::error_already_set&) {
    try {
      giveBackLoop(self);
    } catch (py::error_already_set& e) {
      e.discard_as_unraisable("BleBaseDriver.close");
    }
    throw;
  }
  giveBackLoop(self);
  return none();
}

py::object refreshOptions(py::object self, py::object options) {
  if (!qv::truthy(options)) return none();
  qv::super(bleBase(), self).attr(QV_ID("refreshOptions"))(options);
  if (qv::contains(options, QV_ID("timeout"))) self.attr(QV_ID("_bleTimeout")) = options[QV_ID("timeout")];
  if (qv::contains(options, QV_ID("discoverTimeout")))
    bleBase().attr(QV_ID("_discoverTimeout")) = options[QV_ID("discoverTimeout")];
  if (qv::contains(options, QV_ID("connectTimeout")))
    qv::cls("BleMasterDriver").attr(QV_ID("_minConnectTimeout")) = options[QV_ID("connectTimeout")];
  return none();
}

// ---------------------------------------------------------------------------------------------
// Discovery

// `info, master = pair`, with the interpreter's error for a pair of another length.
std::pair<py::object, py::object> unpackPair(py::handle pair) {
  py::tuple items(py::reinterpret_borrow<py::object>(pair));
  if (items.size() != 2) {
    qv::raiseBuiltin("ValueError",
                     items.size() > 2
                         ? py::str("too many values to unpack (expected 2)")
                         : qv::pformat("not enough values to unpack (expected 2, got %d)", items.size()));
  }
  return {items[0], items[1]};
}

class Discovery : public std::enable_shared_from_this<Discovery> {
 public:
  Discovery(py::object self, py::object address, py::object match)
      : self_(std::move(self)), address_(std::move(address)), match_(std::move(match)) {}

  qv::CoStep start() {
    if (qv::truthy(address_)) {
      entries_.append(py::make_tuple(address_, none()));
      return candidates();
    }
    py::object asyncio = qv::global("asyncio");
    py::object scanTime = self_.attr(QV_ID("_discoverTimeout"));
    py::object scan =
        qv::global("BleakScanner")
            .attr(QV_ID("discover"))(py::arg("timeout") = scanTime, py::arg("return_adv") = true);
    py::object bound = scanTime + py::float_(kScanGraceSeconds);
    auto me = shared_from_this();
    return qv::coAwait(asyncio.attr(QV_ID("wait_for"))(scan, bound),
                       [me](py::object found) { return me->scanned(found); });
  }

 private:
  qv::CoStep scanned(py::object found) {
    if (!qv::truthy(found)) return qv::coReturn(py::list());
    for (py::handle item : found.attr(QV_ID("items"))()) {
      auto [addr, seen] = unpackPair(item);
      entries_.append(py::make_tuple(addr, unpackPair(seen).second));
    }
    return candidates();
  }

  qv::CoStep candidates() {
    logger_ = qv::logger();
    return next();
  }

  bool takesPart(py::handle addr, py::handle adv) {
    if (qv::truthy(match_) && !qv::truthy(qv::callMethod(addr, QV_ID("startswith"), match_))) return false;
    if (qv::truthy(address_) && qv::compare(addr, address_, Py_NE)) return false;
    return !qv::truthy(adv) || qv::truthy(qv::callMethod(self_, QV_ID("_processDiscoverAdv"), adv));
  }

  // The master information is read one device after the other.
  qv::CoStep next() {
    while (index_ < entries_.size()) {
      py::tuple entry = entries_[index_++];
      py::object addr = entry[0];
      py::object adv = entry[1];
      if (!takesPart(addr, adv)) continue;
      auto me = shared_from_this();
      return qv::coAwaitCall(
          [me, addr] { return qv::callMethod(me->self_, QV_ID("_getMasterInfo"), addr, py::none()); },
          [me, addr, adv](py::object pair) {
            me->record(addr, adv, pair);
            return me->next();
          },
          [me](py::error_already_set& e) {
            if (!qv::matchesT(e, "CouldNotOpenMasterException")) throw;
            return me->next();
          });
    }
    if (qv::truthy(address_) && results_.size() == 1) return qv::coReturn(results_[0]);
    return qv::coReturn(results_);
  }

  void record(py::handle addr, py::handle adv, py::handle pair) {
    auto [info, master] = unpackPair(pair);
    auto get = [&info = info](const char* key) { return qv::getOr(info, qv::interned(key), py::none()); };
    py::object vendor = get("Vendor Name");
    py::object productName = get("Product Name");
    py::object productCode = get("Product Code");
    py::object fwVersion = get("Firmware Version");
    bool hasAdv = qv::truthy(adv);
    py::object rssi = hasAdv ? adv.attr(QV_ID("rssi")) : none();
    py::object txPower = hasAdv ? adv.attr(QV_ID("tx_power")) : none();
    py::object special = none();
    if (hasAdv) {
      py::dict d;
      d["rssi"] = rssi;
      d["txPower"] = txPower;
      special = std::move(d);
    }
    py::object bridge = self_.attr(QV_ID("_genMasterBridge"))(
        addr, get("MAC Address"), get("Vendor ID"), get("Device ID"), get("Application Tag"), vendor,
        productName, productCode, fwVersion, get("Serial Number"), special, master);
    py::str code =
        qv::truthy(productCode) ? py::str(py::str(" (") + py::str(productCode) + py::str(")")) : py::str("");
    logger_.attr(QV_ID("debug"))("%s discover: %s, %s %s%s, fw %s, rssi %s, txPower %s",
                                 qv::callMethod(self_, QV_ID("driverName")), addr, vendor, productName, code,
                                 fwVersion, rssi, txPower);
    results_.append(bridge);
  }

  py::object self_;
  py::object address_;
  py::object match_;
  py::object logger_;
  py::list entries_;  // (address, advertisement or None)
  size_t index_ = 0;
  py::list results_;
};

py::object _bleDiscover(py::object self, py::object address, py::object, py::object match) {
  auto discovery = std::make_shared<Discovery>(self, address, match);
  return qv::makeCoroutine("BleBaseDriver._bleDiscover", [discovery] { return discovery->start(); });
}

// ---------------------------------------------------------------------------------------------
// Adapter check

// On Windows the calling thread must be in the multithreaded COM apartment for the stack, or the stack
// must be told that it is not. Tried once per process, whatever its outcome.
void prepareComApartment() {
  if (!qv::global("platform").attr(QV_ID("system"))().equal(py::str("Windows"))) return;
  py::object cls = bleBase();
  if (qv::truthy(cls.attr(QV_ID("_checkSta")))) return;
  cls.attr(QV_ID("_checkSta")) = true;
  py::object allowSta;
  try {
    allowSta = qv::importFrom("bleak.backends.winrt.util", "allow_sta");
  } catch (py::error_already_set& e) {
    if (qv::matches(e, PyExc_ImportError)) return;
    throw;
  }
  try {
    py::object ole32 = qv::import("ctypes").attr(QV_ID("windll")).attr(QV_ID("ole32"));
    py::object result = ole32.attr(QV_ID("CoInitializeEx"))(py::none(), 2);
    if (result.equal(py::int_(1))) {  // already single-threaded
      qv::log("debug", "Bleak: enabling sta");
      allowSta();
    } else if (result.equal(py::int_(0))) {  // this call made it single-threaded: undo, go multithreaded
      ole32.attr(QV_ID("CoUninitialize"))();
      ole32.attr(QV_ID("CoInitializeEx"))(py::none(), 0);
    }
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  }
}

py::str probeError(py::error_already_set& e) {
  py::object notAvailable = stackName("BleakBluetoothNotAvailableError");
  if (!notAvailable.is_none() && qv::matches(e, notAvailable))
    return py::str("Bluetooth is turned off or no adapter was found.");
  py::object bleakError = stackName("BleakError");
  if (!bleakError.is_none() && qv::matches(e, bleakError)) return py::str(e.value());
  return py::str(py::str("Bluetooth: an unexpected error occurred: ") + py::str(e.value()));
}

py::object checkBluetooth() {
  return qv::makeCoroutine("BleBaseDriver.checkBluetooth", [] {
    prepareComApartment();
    return qv::coAwaitCall(
        [] { return qv::global("BleakScanner").attr(QV_ID("discover"))(py::arg("timeout") = 0.1); },
        [](py::object) { return qv::coReturn(py::make_tuple(true, py::none())); },
        [](py::error_already_set& e) { return qv::coReturn(py::make_tuple(false, probeError(e))); });
  });
}

py::tuple unanswered() {
  return py::make_tuple(
      false, qv::pformat("Bluetooth: the adapter check did not finish within %s s.", kCheckBoundSeconds));
}

bool isTimeout(const py::error_already_set& e) {
  return e.matches(PyExc_TimeoutError);
}

py::object runningLoop(py::handle asyncio) {
  try {
    return asyncio.attr(QV_ID("get_running_loop"))();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_RuntimeError)) throw;
    return py::none();
  }
}

// The calling thread runs no event loop: the check runs in one of its own.
py::tuple checkInOwnLoop(py::handle asyncio) {
  py::object bounded =
      asyncio.attr(QV_ID("wait_for"))(bleBase().attr(QV_ID("checkBluetooth"))(), kCheckBoundSeconds);
  try {
    return asyncio.attr(QV_ID("run"))(bounded);
  } catch (py::error_already_set& e) {
    if (!isTimeout(e)) throw;
    return unanswered();
  }
}

// The calling thread runs a loop of its own: the check runs on the shared loop, started for it when
// no driver keeps it running. On the shared loop's own thread that wait would never end.
py::tuple checkOnSharedLoop(py::handle asyncio, py::handle running) {
  py::object drv = baseDriver();
  if (running.is(drv.attr(QV_ID("_loop"))))
    qv::raiseT("DriverException",
               "BleBaseDriver.exist: cannot block the shared event loop on its own thread");
  bool existed = qv::truthy(drv.attr(QV_ID("_loop")));
  if (!existed) drv.attr(QV_ID("registerLoop"))();
  struct GiveBack {
    bool give;
    py::object drv;
    ~GiveBack() {
      if (!give) return;
      try {
        drv.attr(QV_ID("unregisterLoop"))();
      } catch (py::error_already_set& e) {
        e.discard_as_unraisable("BleBaseDriver.exist");
      }
    }
  } giveBack{!existed, drv};
  py::object future = asyncio.attr(QV_ID("run_coroutine_threadsafe"))(
      bleBase().attr(QV_ID("checkBluetooth"))(), drv.attr(QV_ID("_loop")));
  try {
    return future.attr(QV_ID("result"))(py::arg("timeout") = kCheckBoundSeconds);
  } catch (py::error_already_set& e) {
    if (!isTimeout(e)) throw;
    future.attr(QV_ID("cancel"))();
    return unanswered();
  }
}

// Only the missing loop of the calling thread leads to a loop of its own: asyncio.run under a
// running loop could only fail, and would drop the check unawaited.
py::object exist(py::object) {
  if (qv::global("BleakScanner").is_none())
    return py::make_tuple(false, py::none(), py::none(), "Bleak not installed");
  py::object asyncio = qv::global("asyncio");
  py::object running = runningLoop(asyncio);
  py::tuple answer = running.is_none() ? checkInOwnLoop(asyncio) : checkOnSharedLoop(asyncio, running);
  return py::make_tuple(answer[0], py::none(), py::none(), answer[1]);
}

}  // namespace fw::serial_ble::ble_base

namespace fw::serial_ble {

// Tests: tests/framework/test_ble_base.py.
void bindBleBaseDriver(qv::ClassDef& c) {
  namespace op = ble_base;
  using py::arg;
  c.def("__init__", op::init, arg("driverPaths") = py::none(), arg("options") = py::none(),
        arg("portNumbering") = 0)
      .def("close", op::close,
           "Closes the base driver and gives back its use of the shared asyncio loop. Returns None.")
      .def("refreshOptions", op::refreshOptions, arg("options"),
           "Applies the options timeout (this driver), discoverTimeout and "
           "connectTimeout (process-wide).\n"
           "Returns None.")
      .def("_bleDiscover", op::_bleDiscover, arg("address") = py::none(), arg("options") = py::none(),
           arg("match") = py::none());
  c.def_static("exist", op::exist, arg("searchPaths") = py::none(),
               "Returns (available, None, None, error): whether the Bluetooth LE "
               "adapter answers a short scan, with\n"
               "the error text when it does not or bleak is not installed.");
  c.def_static("checkBluetooth", op::checkBluetooth,
               "Coroutine: runs a 0.1 s Bluetooth LE scan; returns (True, None), or "
               "(False, error text) when it fails.");
}

}  // namespace fw::serial_ble
