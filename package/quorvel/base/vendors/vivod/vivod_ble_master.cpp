// vivod_ble_master.cpp — ViVodBleMasterDriver: construction and creation, connection over GATT, the
// notification hooks around a connection, link loss, disconnection, the command channel (one request
// at a time, replies as notifications on the command characteristic) and the master information.
// Tests: tests/vendors/test_vivod_ble_master.py.
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod::ble {

namespace {
struct Turns {
  Makers makers;
  Results results;
  std::function<qv::CoStep(const Results&)> done;
};

qv::CoStep turn(const std::shared_ptr<Turns>& t) {
  if (t->results.size() == t->makers.size()) return t->done(t->results);
  return qv::coAwait(t->makers[t->results.size()](), [t](py::object r) {
    t->results.push_back(std::move(r));
    return turn(t);
  });
}
}  // namespace

qv::CoStep inTurn(Makers makers, std::function<qv::CoStep(const Results&)> done) {
  auto t = std::make_shared<Turns>();
  t->makers = std::move(makers);
  t->done = std::move(done);
  return turn(t);
}

py::object coroutine(const std::string& qualname, std::function<qv::CoStep()> body) {
  return qv::makeCoroutine(qualname, std::move(body));
}

py::object rwUuid() {
  return qv::global("ViVodBleBaseDriver").attr(QV_ID("RW_UUID"));
}

py::object pdInUuid() {
  return qv::global("ViVodBleBaseDriver").attr(QV_ID("R_PD_IN_UUID"));
}

bool onLoopThread() {
  py::object drv = qv::global("IoddBaseDriver");
  py::object thread = drv.attr(QV_ID("_thread"));
  if (thread.is_none() || drv.attr(QV_ID("_loop")).is_none()) return false;
  return qv::import("threading").attr(QV_ID("current_thread"))().is(thread);
}

py::object link(py::handle self) {
  py::object client = self.attr(QV_ID("_client"));
  if (client.is_none()) qv::raiseT("MasterNotConnectedException");
  return client;
}

bool live(py::handle self, py::handle client) {
  return py::object(self.attr(QV_ID("_client"))).is(client) && qv::truthy(client.attr(QV_ID("is_connected")));
}

void linkFailure(py::handle self, py::handle client, py::error_already_set& e) {
  if (!e.matches(PyExc_Exception) || live(self, client)) throw e;
  qv::log("debug", "viVod-BLE %s: link gone: %s", self.attr(QV_ID("address")), e.value());
  qv::raiseT("MasterNotConnectedException");
}

py::object onLink(py::handle self, py::object client, const std::string& qualname,
                  std::function<py::object(py::object)> op) {
  py::object me = py::reinterpret_borrow<py::object>(self);
  return coroutine(qualname, [me, client, op] {
    return qv::coAwaitCall(
        [me, client, op] {
          return qv::global("asyncio").attr(QV_ID("wait_for"))(
              op(client), me.attr(QV_ID("baseDrv")).attr(QV_ID("_bleTimeout")));
        },
        [](py::object value) { return qv::coReturn(value); },
        [me, client](py::error_already_set& e) -> qv::CoStep { linkFailure(me, client, e); });
  });
}

py::object boundedRead(py::handle self, py::handle characteristic) {
  py::object ch = py::reinterpret_borrow<py::object>(characteristic);
  return onLink(self, link(self), "ViVodBleMasterDriver.read_gatt_char",
                [ch](py::object client) { return client.attr(QV_ID("read_gatt_char"))(ch); });
}

py::object startNotify(py::handle self, py::object client, py::object uuid, py::object handler) {
  return onLink(self, client, "ViVodBleMasterDriver.start_notify", [uuid, handler](py::object c) {
    return c.attr(QV_ID("start_notify"))(uuid, handler);
  });
}

py::object stopNotify(py::handle self, py::object client, py::object uuid) {
  return onLink(self, client, "ViVodBleMasterDriver.stop_notify",
                [uuid](py::object c) { return c.attr(QV_ID("stop_notify"))(uuid); });
}

}  // namespace vend::vivod::ble

namespace vend::vivod::ble_master {

using namespace pybind11::literals;
using ErrorPtr = std::shared_ptr<py::error_already_set>;

const char* const kName = "ViVodBleMasterDriver.";

std::string qual(const char* op) {
  return std::string(kName) + op;
}

py::object asyncio() {
  return qv::global("asyncio");
}

// The stack's client class, where the framework's reconnect loop reads it too.
py::object bleakClient() {
  return qv::sibling("_CorvaneBase").attr(QV_ID("BleakClient"));
}

py::object connectTimeout(py::handle self) {
  return qv::builtin("max")(self.attr(QV_ID("baseDrv")).attr(QV_ID("_discoverTimeout")),
                            qv::global("BleMasterDriver").attr(QV_ID("_minConnectTimeout")));
}

[[noreturn]] void rethrow(const ErrorPtr& e) {
  throw *e;
}

// Awaits the client's disconnect, ignoring its errors, forgets it as the master's client, then then().
qv::CoStep dropClient(py::object self, py::object client, std::function<qv::CoStep()> then) {
  auto forget = [self, client, then]() {
    if (py::object(self.attr(QV_ID("_client"))).is(client)) self.attr(QV_ID("_client")) = py::none();
    return then();
  };
  return qv::coAwaitCall([client] { return qv::callMethod(client, QV_ID("disconnect")); },
                         [forget](py::object) { return forget(); },
                         [forget](py::error_already_set&) { return forget(); });
}

// ---------------------------------------------------------------- construction

py::object init(py::object self, py::object baseDrv, py::object addr, py::object options,
                py::object connect) {
  if (!py::isinstance<py::str>(addr)) addr = addr.attr(QV_ID("address"));
  if (options.is_none()) options = py::dict();
  qv::global("ViVodMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, addr, options, connect, 0);
  qv::global("BleMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, addr, options, connect);
  qv::global("UsbCommDriver").attr(QV_ID("__init__"))(self);
  self.attr(QV_ID("_commAddr")) = addr;
  self.attr(QV_ID("_write_received")) = asyncio().attr(QV_ID("Event"))();
  self.attr(QV_ID("_ret")) = py::none();
  self.attr(QV_ID("_streamDiscard")) = 0;
  self.attr(QV_ID("eventCounters"))[py::int_(0)] = 0;
  self.attr(QV_ID("minEventcheckTime")) = 1.0;
  // The channel holds one reply: requests of operations that run at the same time wait their turn.
  self.attr(QV_ID("_requestLock")) = asyncio().attr(QV_ID("Lock"))();
  return py::none();
}

py::object create(py::object cls, py::object baseDrv, py::object addr, py::object options,
                  py::object connect) {
  return ble::coroutine(qual("create"), [cls, baseDrv, addr, options, connect]() -> qv::CoStep {
    py::object master = cls(baseDrv, addr, options);
    bool stay = qv::truthy(connect);
    // A check connection is closed again, whether or not it succeeded.
    auto closeCheck = [master, options, stay](std::function<qv::CoStep()> then) -> qv::CoStep {
      if (stay || !qv::truthy(qv::callMethod(master, QV_ID("connected")))) return then();
      return qv::coAwait(master.attr(QV_ID("disconnect"))(options, "check"_a = true),
                         [then](py::object) { return then(); });
    };
    return qv::coAwaitCall(
        [master, options, stay] {
          return qv::callMethod(master, QV_ID("connect"), options, py::bool_(!stay));
        },
        [master, closeCheck](py::object) {
          return closeCheck([master] {
            qv::commonDrivers().attr(QV_ID("addMasterDriver"))(qv::address(master), master);
            return qv::coReturn(master);
          });
        },
        [closeCheck](py::error_already_set& e) {
          auto err = std::make_shared<py::error_already_set>(e);
          return closeCheck([err]() -> qv::CoStep { rethrow(err); });
        });
  });
}

// ---------------------------------------------------------------- connection

bool offersCharacteristics(py::handle client) {
  py::object services = client.attr(QV_ID("services"));
  py::object getChar = services.attr(QV_ID("get_characteristic"));
  return !getChar(ble::rwUuid()).is_none() && !getChar(ble::pdInUuid()).is_none();
}

[[noreturn]] void notFound(py::handle self) {
  qv::raiseT("DriverException", py::str(qv::callMethod(self, QV_ID("driverName"))) +
                                    py::str(" master not found at ") + py::str(qv::address(self)));
}

qv::CoStep connected(py::object self, bool check, double t0) {
  qv::commonDrivers().attr(QV_ID("addActiveMasterDriver"))(qv::address(self), self);
  if (!check) qv::callMethod(self, QV_ID("_connectStat"), qv::now() - t0);
  self.attr(QV_ID("_connected")) = true;
  return qv::coReturn();
}

// A connect that fails once the link is up closes that link: a client left connected would hold the
// master's only link and deliver notifications to a master that is not connected.
qv::CoStep armAndIdentify(py::object self, py::object client, bool check, double t0) {
  self.attr(QV_ID("_client")) = client;
  auto fail = [self, client](py::error_already_set& e) {
    auto err = std::make_shared<py::error_already_set>(e);
    return dropClient(self, client, [err]() -> qv::CoStep { rethrow(err); });
  };
  return qv::coAwaitCall([self, client] { return qv::callMethod(self, QV_ID("_initAfterConnect"), client); },
                         [self, client, check, t0, fail](py::object) {
                           return qv::coAwaitCall(
                               [self] { return qv::callMethod(self, QV_ID("getMasterInfo")); },
                               [self, client, check, t0](py::object info) {
                                 if (qv::truthy(info)) return connected(self, check, t0);
                                 return dropClient(self, client, [self]() -> qv::CoStep { notFound(self); });
                               },
                               fail);
                         },
                         fail);
}

py::object connect(py::object self, py::object, py::object checkArg, py::object) {
  bool check = qv::truthy(checkArg);
  return ble::coroutine(qual("connect"), [self, check]() -> qv::CoStep {
    if (qv::truthy(qv::callMethod(self, QV_ID("connected"))))
      qv::raiseT("DriverException",
                 py::str("Master ") + py::str(qv::address(self)) + py::str(" already connected."));
    double t0 = qv::now();
    py::object client = bleakClient()(qv::address(self), "timeout"_a = connectTimeout(self),
                                      "disconnected_callback"_a = self.attr(QV_ID("_devDisconnectedCb")));
    return qv::coAwait(qv::callMethod(client, QV_ID("connect")), [self, client, check, t0](py::object) {
      bool found;
      try {
        found = offersCharacteristics(client);
      } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        auto err = std::make_shared<py::error_already_set>(e);
        return dropClient(self, client, [err]() -> qv::CoStep { rethrow(err); });
      }
      if (!found) return dropClient(self, client, [self]() -> qv::CoStep { notFound(self); });
      return armAndIdentify(self, client, check, t0);
    });
  });
}

py::object _initAfterConnect(py::object self, py::object client) {
  return ble::coroutine(qual("_initAfterConnect"), [self, client] {
    return qv::coAwait(ble::startNotify(self, client, ble::rwUuid(), self.attr(QV_ID("_rwHandler"))),
                       [self, client](py::object) {
                         if (!qv::truthy(qv::callMethod(self, QV_ID("isStreamingActive"))))
                           return qv::coReturn();
                         return qv::coAwait(
                             ble::startNotify(self, client, ble::pdInUuid(), self.attr(QV_ID("_pdHandler"))),
                             [](py::object) { return qv::coReturn(); });
                       });
  });
}

py::object _cleanupBeforeDisonnect(py::object self, py::object client) {
  return ble::coroutine(qual("_cleanupBeforeDisonnect"), [self, client] {
    return qv::coAwait(ble::stopNotify(self, client, ble::rwUuid()), [self, client](py::object) {
      if (!qv::truthy(qv::callMethod(self, QV_ID("isStreamingActive")))) return qv::coReturn();
      return qv::coAwait(ble::stopNotify(self, client, ble::pdInUuid()),
                         [](py::object) { return qv::coReturn(); });
    });
  });
}

py::object _devDisconnectedCb(py::object self, py::object) {
  auto reconnecting = [&] { return qv::truthy(self.attr(QV_ID("_reconnectRunning"))); };
  if (reconnecting() || !qv::truthy(self.attr(QV_ID("_connected")))) return py::none();
  self.attr(QV_ID("_hasConnErr")) = true;
  qv::log("warning", "%s: Connection lost: master out of range or no power. Try reconnecting...",
          qv::address(self));
  if (!reconnecting()) {
    asyncio().attr(QV_ID("run_coroutine_threadsafe"))(self.attr(QV_ID("reconnect"))("retries"_a = -1),
                                                      qv::global("IoddBaseDriver").attr(QV_ID("_loop")));
  }
  return py::none();
}

// ---------------------------------------------------------------- disconnection

class Disconnect : public std::enable_shared_from_this<Disconnect> {
 public:
  Disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
             py::object check)
      : self_(std::move(self)),
        options_(std::move(options)),
        force_(std::move(force)),
        origin_(std::move(removeDriverOrigin)),
        check_(std::move(check)) {}

  qv::CoStep start() {
    if (!qv::truthy(qv::callMethod(self_, QV_ID("connected"))) && !qv::truthy(origin_))
      qv::raiseT("DriverException",
                 py::str("Master ") + py::str(qv::address(self_)) + py::str(" already disconnected."));
    master().attr(QV_ID("_disconnectMaster"))(self_, options_, force_, "checkOnly"_a = true);
    py::object client = self_.attr(QV_ID("_client"));
    if (client.is_none()) return teardown();
    auto me = shared_from_this();
    // A link that is already lost cannot end its notifications; the disconnect goes on regardless.
    return qv::coAwaitCall(
        [me, client] { return qv::callMethod(me->self_, QV_ID("_cleanupBeforeDisonnect"), client); },
        [me](py::object) { return me->teardown(); },
        [me](py::error_already_set& e) {
          qv::log("debug", "%s: notifications not ended: %s", qv::address(me->self_), e.value());
          return me->teardown();
        });
  }

 private:
  static py::object master() { return qv::global("IoddMasterDriver"); }

  bool reconnecting() const { return qv::truthy(self_.attr(QV_ID("_reconnectRunning"))); }

  qv::CoStep teardown() {
    qv::callMethod(self_, QV_ID("_disconnectDefault"), py::none(), options_, check_);
    self_.attr(QV_ID("_connected")) = false;
    master().attr(QV_ID("_disconnectMaster"))(self_, options_, force_, origin_);
    if (!reconnecting()) return closeClient();
    qv::log("info", "%s: Disconnecting: waiting for reconnect to stop...", qv::address(self_));
    rounds_ = qv::index(qv::builtin("int")(connectTimeout(self_)));
    return waitReconnect();
  }

  qv::CoStep waitReconnect() {
    if (rounds_ <= 0 || !reconnecting()) return closeClient();
    --rounds_;
    auto me = shared_from_this();
    return qv::coAwait(asyncio().attr(QV_ID("sleep"))(1.0), [me](py::object) { return me->waitReconnect(); });
  }

  qv::CoStep closeClient() {
    py::object client = self_.attr(QV_ID("_client"));
    if (client.is_none()) return qv::coReturn();
    py::object self = self_;
    auto forget = [self]() {
      self.attr(QV_ID("_client")) = py::none();
      return qv::coReturn();
    };
    return qv::coAwaitCall([client] { return qv::callMethod(client, QV_ID("disconnect")); },
                           [forget](py::object) { return forget(); },
                           [forget](py::error_already_set& e) {
                             qv::log("warning", "Failed to disconnect BLE client: %s", e.value());
                             return forget();
                           });
  }

  py::object self_, options_, force_, origin_, check_;
  long long rounds_ = 0;
};

py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check) {
  auto call = std::make_shared<Disconnect>(self, options, force, removeDriverOrigin, check);
  return ble::coroutine(qual("disconnect"), [call] { return call->start(); });
}

// ---------------------------------------------------------------- command channel

// One request and its reply. The master's request lock is held from before the write until the reply
// is taken or the wait ends; whatever ends the coroutine gives it back.
class Request : public std::enable_shared_from_this<Request> {
 public:
  Request(py::object self, py::object cmd, py::object stat, py::object value)
      : self_(std::move(self)), cmd_(std::move(cmd)), stat_(std::move(stat)), value_(std::move(value)) {}

  ~Request() {
    if (!held_) return;
    py::error_scope keep;
    try {
      lock_.attr(QV_ID("release"))();
    } catch (py::error_already_set& e) {
      e.discard_as_unraisable("ViVodBleMasterDriver._writeCmdEx");
    }
  }

  qv::CoStep start() {
    // A frame that cannot be built is refused before the channel is touched.
    frame_ = qv::global("ViVodMasterDriver").attr(QV_ID("_genCmd"))(cmd_, value_);
    lock_ = self_.attr(QV_ID("_requestLock"));
    auto me = shared_from_this();
    return qv::coAwait(lock_.attr(QV_ID("acquire"))(), [me](py::object) {
      me->held_ = true;
      return me->write();
    });
  }

 private:
  py::object event() const { return self_.attr(QV_ID("_write_received")); }

  void release() {
    if (!held_) return;
    held_ = false;
    lock_.attr(QV_ID("release"))();
  }

  qv::CoStep write() {
    py::object client;
    try {
      client = ble::link(self_);
    } catch (...) {
      release();
      throw;
    }
    // Only a notification after this clear completes the request.
    event().attr(QV_ID("clear"))();
    t0_ = qv::now();
    auto me = shared_from_this();
    return qv::coAwaitCall(
        [me, client] {
          // Bounded like every GATT call; a failing write is the client's own error.
          return asyncio().attr(QV_ID("wait_for"))(
              client.attr(QV_ID("write_gatt_char"))(ble::rwUuid(), me->frame_, "response"_a = true),
              me->self_.attr(QV_ID("baseDrv")).attr(QV_ID("_bleTimeout")));
        },
        [me](py::object) {
          me->t1_ = qv::now();
          return me->wait();
        },
        [me](py::error_already_set&) -> qv::CoStep {
          me->release();
          throw;
        });
  }

  qv::CoStep wait() {
    auto me = shared_from_this();
    return qv::coAwaitCall(
        [me] {
          return asyncio().attr(QV_ID("wait_for"))(me->event().attr(QV_ID("wait"))(),
                                                   me->self_.attr(QV_ID("baseDrv")).attr(QV_ID("_bleTimeout")));
        },
        [me](py::object) { return me->answered(); },
        [me](py::error_already_set& e) -> qv::CoStep {
          if (e.matches(PyExc_TimeoutError)) me->self_.attr(QV_ID("_hasConnErr")) = true;
          me->release();
          throw;
        });
  }

  qv::CoStep answered() {
    release();
    self_.attr(QV_ID("_hasConnErr")) = false;
    if (qv::truthy(stat_)) {
      stat_.attr(QV_ID("receiveDuration")).attr(QV_ID("add"))(qv::now() - t1_);
      stat_.attr(QV_ID("sendReceiveDuration")).attr(QV_ID("add"))(qv::now() - t0_);
    }
    py::object reply = self_.attr(QV_ID("_ret"));
    qv::global("ViVodMasterDriver").attr(QV_ID("_checkCmdRet"))(reply, cmd_);
    return qv::coReturn(reply);
  }

  py::object self_, cmd_, stat_, value_;
  py::object frame_, lock_;
  bool held_ = false;
  double t0_ = 0, t1_ = 0;
};

py::object _writeCmdEx(py::object self, py::object cmd, py::object stat, py::object value) {
  auto call = std::make_shared<Request>(self, cmd, stat, value);
  return ble::coroutine(qual("_writeCmdEx"), [call] { return call->start(); });
}

py::object _writeCmd(py::object self, py::object cmd, py::object stat, py::object value) {
  return ble::coroutine(qual("_writeCmd"), [self, cmd, stat, value] {
    return qv::coAwait(qv::callMethod(self, QV_ID("_writeCmdEx"), cmd, stat, value), [cmd](py::object reply) {
      return qv::coReturn(qv::global("ViVodMasterDriver").attr(QV_ID("_processCmdRet"))(reply, cmd));
    });
  });
}

py::object utf8(py::handle raw) {
  return qv::builtin("bytes")(raw).attr(QV_ID("decode"))("utf-8");
}

py::object _readCmdStr(py::object self, py::object cmd, py::object stat) {
  return ble::coroutine(qual("_readCmdStr"), [self, cmd, stat] {
    return qv::coAwait(qv::callMethod(self, QV_ID("_writeCmd"), cmd, stat),
                       [](py::object payload) { return qv::coReturn(utf8(payload)); });
  });
}

py::object _rwHandler(py::object self, py::object, py::object data) {
  if (py::len(data) == 0) return py::none();
  long long first = qv::index(data[py::int_(0)]);
  if (first == ::vivod::kShortEvent || first == ::vivod::kEvent) {
    qv::callMethod(self, QV_ID("_processEvent"), 0, data, qv::address(self),
                   qv::global("ViVodMasterDriver").attr(QV_ID("_parseViVodRawEvent")),
                   self.attr(QV_ID("_processMasterEventsState")), false);
    return py::none();
  }
  self.attr(QV_ID("_ret")) = data;
  self.attr(QV_ID("_write_received")).attr(QV_ID("set"))();
  return py::none();
}

// ---------------------------------------------------------------- master information

py::object getMasterInfo(py::object self) {
  return ble::coroutine(qual("getMasterInfo"), [self] {
    py::object stat = qv::stat(self, py::int_(-1));
    py::object client = ble::link(self);
    py::object nameChar = client.attr(QV_ID("services")).attr(QV_ID("get_characteristic"))(21);
    auto commands = [self, stat](py::object gattName) {
      ble::Makers makers{[self, stat] { return qv::callMethod(self, QV_ID("_writeCmd"), 0x20, stat); }};
      for (int cmd : {0x21, 0x22, 0x23, 0x24})
        makers.push_back([self, stat, cmd] { return qv::callMethod(self, QV_ID("_readCmdStr"), cmd, stat); });
      return ble::inTurn(makers, [self, gattName](const ble::Results& r) {
        py::object none = py::none();
        py::dict info;
        info["Address"] = qv::address(self);
        info["MAC Address"] = none;
        info["Vendor ID"] = none;
        info["Device ID"] = none;
        info["Serial Number"] = qv::builtin("bytes")(r[0]).attr(QV_ID("hex"))();
        info["Vendor Name"] = r[2];
        info["Product Name"] = r[1];
        info["Product Code"] = none;
        info["Firmware Version"] = r[4];
        info["Stack Version"] = r[3];
        info["Hardware-Revision"] = none;
        info["Application Tag"] = gattName;
        self.attr(QV_ID("_masterInfo")) = info;
        return qv::coReturn(info);
      });
    };
    if (nameChar.is_none()) return commands(py::str(client.attr(QV_ID("name"))));
    return qv::coAwait(ble::boundedRead(self, nameChar),
                       [commands](py::object raw) { return commands(utf8(raw)); });
  });
}

}  // namespace vend::vivod::ble_master

namespace vend::vivod {

// Tests: tests/vendors/test_vivod_ble_master.py.
void bindViVodBleMasterDriver(qv::ClassDef& c) {
  namespace op = ble_master;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .def_classmethod("create", op::create, arg("baseDrv"), arg("address"), arg("options") = none,
                       arg("connect") = false, py::doc("The correct way to init + connect."));
  ble::defHybrid(c, "connect", op::connect, arg("options") = none, arg("check") = false,
                 arg("activatePorts") = true,
                 "Connects the master over Bluetooth LE: opens a GATT link, checks its command and process "
                 "data characteristics, subscribes to the command replies (and to the process data while "
                 "streaming) and reads the master's information; returns None. Blocks until done; on the "
                 "driver loop's thread returns a coroutine to await.\nRaises DriverException when already "
                 "connected or when no vi-Vod master answers.");
  ble::defHybrid(c, "disconnect", op::disconnect, arg("options") = none, arg("force") = false,
                 arg("removeDriverOrigin") = false, arg("check") = false,
                 "Disconnects the master: ends its notifications, drops its registration "
                 "(`removeDriverOrigin` also when it is not connected), waits for a running reconnect and "
                 "closes the link; returns None. Blocks until done; on the driver loop's thread returns a "
                 "coroutine to await.\nRaises DriverException when the master is already disconnected.");
  ble::defHybrid(c, "getMasterInfo", op::getMasterInfo,
                 "Reads the master's serial number, product, vendor, stack and firmware texts and its GATT "
                 "device name (\"Application Tag\") and keeps them; returns them as a dict. Blocks until "
                 "done; on the driver loop's thread returns a coroutine to await.\nRaises "
                 "MasterNotConnectedException without a link.");
  c.def("_rwHandler", op::_rwHandler, arg("characteristic"), arg("data"))
      .def("_readCmdStr", op::_readCmdStr, arg("cmd"), arg("stat"))
      .def("_writeCmd", op::_writeCmd, arg("cmd"), arg("stat"), arg("value") = py::bytes())
      .def("_writeCmdEx", op::_writeCmdEx, arg("cmd"), arg("stat"), arg("value") = py::bytes())
      .def("_devDisconnectedCb", op::_devDisconnectedCb, arg("client"))
      .def("_initAfterConnect", op::_initAfterConnect, arg("client"))
      .def("_cleanupBeforeDisonnect", op::_cleanupBeforeDisonnect, arg("client"));
  bindViVodBleMasterIo(c);
}

}  // namespace vend::vivod
