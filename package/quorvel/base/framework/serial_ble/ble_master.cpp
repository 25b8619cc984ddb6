// ble_master.cpp — BleMasterDriver: a master reached over Bluetooth LE, its connection-error flag, the
// reconnect loop that restores a lost link, and the connection hooks each vendor's master class
// supplies. The stack's client class is read from the module global BleakClient at each attempt.
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "bindkit/coroutine.hpp"
#include "framework/serial_ble/binders.hpp"

namespace fw::serial_ble::ble_master {

namespace {

// A coroutine hook raises only when awaited, as an `async def` that raises would.
py::object abstractCoroutine(const char* qualname) {
  return qv::makeCoroutine(qualname, []() -> qv::CoStep { qv::raiseT("NotImplementedAbstract"); });
}

py::object sleep(py::object seconds) {
  return qv::global("asyncio").attr(QV_ID("sleep"))(seconds);
}

}  // namespace

py::object init(py::object self, py::object, py::object, py::object, py::object) {
  self.attr(QV_ID("_client")) = py::none();
  self.attr(QV_ID("_commThreadLock")) = qv::global("IoddBaseDriver").attr(QV_ID("getThreadingLock"))();
  self.attr(QV_ID("_hasConnErr")) = false;
  return py::none();
}

py::object hasConnectionError(py::object self) {
  return self.attr(QV_ID("_hasConnErr"));
}

// One call of reconnect, as it runs on the loop thread. Every step that awaits continues in a member.
class Reconnect : public std::enable_shared_from_this<Reconnect> {
 public:
  Reconnect(py::object self, long long retries, py::object delay)
      : self_(std::move(self)), retries_(retries), delay_(std::move(delay)) {}

  // However the call ends (an error, a cancellation, the coroutine closed unfinished), the loop it
  // started is no longer running: a flag left set would make every later call only wait.
  ~Reconnect() {
    if (!owns_) return;
    py::error_scope keep;  // an error on its way out stays as it is
    if (PyObject_SetAttr(self_.ptr(), QV_ID("_reconnectRunning").ptr(), Py_False) < 0)
      PyErr_WriteUnraisable(self_.ptr());
  }

  qv::CoStep start() {
    py::object base = self_.attr(QV_ID("baseDrv")).attr(QV_ID("_discoverTimeout"));
    timeout_ = qv::builtin("max")(base, qv::cls("BleMasterDriver").attr(QV_ID("_minConnectTimeout")));
    if (running()) {
      // One pass sleeps at least once: a pass without a suspension would never let the other loop run.
      secs_ = std::max(1LL, qv::index(qv::builtin("int")(timeout_)));
      return waitPass();
    }
    self_.attr(QV_ID("_reconnectRunning")) = true;  // no await between the test and this
    owns_ = true;
    return releaseOld();
  }

 private:
  bool running() const { return qv::truthy(self_.attr(QV_ID("_reconnectRunning"))); }
  bool attemptsLeft() const { return retries_ < 0 || n_ <= retries_; }
  py::object client() const { return self_.attr(QV_ID("_client")); }
  void setClient(py::object c) { self_.attr(QV_ID("_client")) = std::move(c); }
  std::shared_ptr<Reconnect> me() { return shared_from_this(); }

  // Another loop of this master runs: wait for it, in passes of `secs_` one-second sleeps.
  qv::CoStep waitPass() {
    if (!running() || !attemptsLeft()) return waited();
    ++n_;
    tick_ = 0;
    return waitTick();
  }

  qv::CoStep waitTick() {
    if (tick_ == secs_ || !running()) return waitPass();
    ++tick_;
    auto self = me();
    return qv::coAwait(sleep(py::float_(1.0)), [self](py::object) { return self->waitTick(); });
  }

  qv::CoStep waited() {
    if (retries_ >= 0 && client().is_none()) self_.attr(QV_ID("_reconnectCheck"))(py::none());
    return qv::coReturn();
  }

  // `try: await coroutine-of-make() / except Exception: pass`, then `then()`.
  qv::CoStep ignoringErrors(std::function<py::object()> make, std::function<qv::CoStep()> then) {
    return qv::coAwaitCall(
        std::move(make), [then](py::object) { return then(); },
        [then](py::error_already_set&) { return then(); });
  }

  // Cleans up and disconnects `c` when it is connected, ignoring the errors of both, then `then()`.
  qv::CoStep release(py::object c, std::function<qv::CoStep()> then) {
    if (!qv::truthy(c.attr(QV_ID("is_connected")))) return then();
    auto self = me();
    return ignoringErrors(
        [self, c] { return qv::callMethod(self->self_, QV_ID("_cleanupBeforeDisonnect"), c); },
        [self, c, then] {
          return self->ignoringErrors([c] { return qv::callMethod(c, QV_ID("disconnect")); }, then);
        });
  }

  qv::CoStep releaseOld() {
    py::object old = client();
    if (old.is_none()) return nextAttempt();
    return release(old, [self = me()] {
      self->setClient(py::none());
      return self->nextAttempt();
    });
  }

  qv::CoStep nextAttempt() {
    if (!attemptsLeft()) return done();
    if (!qv::truthy(self_.attr(QV_ID("_connected")))) {  // disconnected meanwhile
      stopRunning();
      return qv::coReturn();
    }
    ++n_;
    attempt_ =
        qv::global("BleakClient")(self_.attr(QV_ID("address")), py::arg("timeout") = timeout_,
                                  py::arg("disconnected_callback") = self_.attr(QV_ID("_devDisconnectedCb")));
    auto self = me();
    auto failed = [self](py::error_already_set&) {
      self->setClient(py::none());
      return self->afterAttempt();
    };
    return qv::coAwaitCall(
        [self] { return qv::callMethod(self->attempt_, QV_ID("connect")); },
        [self, failed](py::object) {
          return qv::coAwaitCall(
              [self] { return qv::callMethod(self->self_, QV_ID("_initAfterConnect"), self->attempt_); },
              [self, failed](py::object) {
                self->setClient(self->attempt_);
                return qv::coAwaitCall([self] { return qv::callMethod(self->self_, QV_ID("getMasterInfo")); },
                                       [self](py::object info) {
                                         self->info_ = info;
                                         if (!qv::truthy(info)) self->setClient(py::none());
                                         return self->afterAttempt();
                                       },
                                       failed);
              },
              failed);
        },
        failed);
  }

  qv::CoStep afterAttempt() {
    if (qv::truthy(info_)) return done();
    auto self = me();
    return release(attempt_, [self] {
      return qv::coAwait(sleep(self->delay_), [self](py::object) { return self->nextAttempt(); });
    });
  }

  void stopRunning() {
    owns_ = false;
    self_.attr(QV_ID("_reconnectRunning")) = false;
  }

  qv::CoStep done() {
    stopRunning();
    self_.attr(QV_ID("_reconnectCheck"))(info_);
    qv::log("warning", "%s: Connection back again", self_.attr(QV_ID("address")));
    return qv::coReturn();
  }

  py::object self_;
  long long retries_;
  py::object delay_;
  py::object timeout_;
  long long n_ = 0;
  long long secs_ = 0;
  long long tick_ = 0;
  py::object attempt_ = py::none();  // the client of the current attempt
  py::object info_ = py::none();
  bool owns_ = false;  // this call set _reconnectRunning
};

py::object reconnect(py::object self, py::object, py::object retries, py::object delay) {
  auto call = std::make_shared<Reconnect>(self, qv::index(retries), delay);
  return qv::makeCoroutine("BleMasterDriver.reconnect", [call] { return call->start(); });
}

py::object _initAfterConnect(py::object, py::object) {
  return abstractCoroutine("BleMasterDriver._initAfterConnect");
}

py::object _cleanupBeforeDisonnect(py::object, py::object) {
  return abstractCoroutine("BleMasterDriver._cleanupBeforeDisonnect");
}

}  // namespace fw::serial_ble::ble_master

namespace fw::serial_ble {

// Tests: tests/framework/test_ble_master.py.
void bindBleMasterDriver(qv::ClassDef& c) {
  namespace op = ble_master;
  using py::arg;
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options") = py::none(),
        arg("connect") = false)
      .def("hasConnectionError", op::hasConnectionError,
           "Returns True while the master has a connection error, else False.");
  // The coroutine function itself is what hybrid_method wraps; retries and delay are keyword-only.
  py::object reconnect = qv::function("reconnect", op::reconnect, arg("self"), arg("options") = py::none(),
                                      py::kw_only(), arg("retries") = 0, arg("delay") = 3.0,
                                      py::doc("Reconnect master.\n\n"
                                              ":param retries: number of reconnect retries (-1 = infinite)\n"
                                              ":param delay: retry delay [seconds]"));
  qv::setModule(reconnect, qv::thisModule().attr(QV_ID("__name__")));
  qv::setQualname(reconnect, c.qualname() + ".reconnect");
  py::object wrapped = qv::global("hybrid_method")(reconnect);
  // The wrapper is not one of our functions, so the class leaves its name: give it a class body's.
  wrapped.attr(QV_ID("__qualname__")) = c.qualname() + ".reconnect";
  c.attr("reconnect", wrapped)
      .def_abstract("_devDisconnectedCb", arg("client"))
      .def("_initAfterConnect", op::_initAfterConnect, arg("client"))
      .def("_cleanupBeforeDisonnect", op::_cleanupBeforeDisonnect, arg("client"));
}

}  // namespace fw::serial_ble
