// vivod.hpp — the vi-Vod family (IP and Bluetooth LE):
// one set-up step per class and the binders of the operations still to be written.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "bindkit/coroutine.hpp"
#include "vendors/common/declare.hpp"
#include "vendors/vivod/vivod_frame.hpp"

namespace vend::vivod {

// The IP exchange runs in threads that outlive the application's caller object.
using qv::logIfCaller;

// setup.cpp: declares one top-level class (with its nested classes) and binds it in the module;
// vendors/module.cpp calls these in the module's class order.
void makeViVodBaseDriver();
void makeViVodIpCommDriver();
void makeViVodIpBaseDriver();
void makeViVodMasterDriver();
void makeViVodIpMasterDriver();
void makeViVodIp();
void makeViVodBleBaseDriver();
void makeViVodBleMasterDriver();
void makeViVodBle();

// The binders of the written bodies, one per file.
void bindViVodBaseDriverBodies(qv::ClassDef& c);      // vivod_master.cpp
void bindViVodMasterDriverBodies(qv::ClassDef& c);    // vivod_master.cpp
void bindViVodIpCommDriverBodies(qv::ClassDef& c);    // vivod_ip_base.cpp
void bindViVodIpBaseDriverBodies(qv::ClassDef& c);    // vivod_ip_base.cpp
void bindViVodIpExchange(qv::ClassDef& c);            // vivod_ip_exchange.cpp
void bindViVodIpMasterDriverBodies(qv::ClassDef& c);  // vivod_ip_master.cpp
void bindViVodIpBodies(qv::ClassDef& c);              // vivod_ip_device.cpp
void bindViVodBleBaseDriver(qv::ClassDef& c);         // vivod_ble_base.cpp
void bindViVodBleMasterDriver(qv::ClassDef& c);       // vivod_ble_master.cpp
void bindViVodBleMasterIo(qv::ClassDef& c);           // vivod_ble_io.cpp
void bindViVodBle(qv::ClassDef& c);                   // vivod_ble_device.cpp

namespace exchange {
// Sorts the datagrams waiting on the base driver's socket without blocking (vivod_ip_exchange.cpp).
void drainPending(py::object self, py::object address);
// The same while no master is awaited (a discovery about to start).
void drainUnasked(py::object self);
// Asks the kernel to stamp each datagram of `sock` with its arrival, where the platform can.
void stampArrivals(py::handle sock);
// Hands an event or process-data datagram of a known master to where it belongs; others are left.
void dispatchUnasked(py::object self, py::object frame, py::object sender);
}  // namespace exchange

namespace wire {
using qv::bytesOf;
using qv::toBytes;
// An unsigned value of `bits` bits; OverflowError when it does not fit.
unsigned field(py::handle value, int bits);
// Runs f, turning the codec's errors into the driver's: a short frame or a bad field is
// InvalidDataException, a value that does not fit its field OverflowError.
template <typename F>
auto guarded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const ::vivod::FieldRange& e) {
    qv::raiseBuiltin("OverflowError", e.what());
  } catch (const ::vivod::ShortFrame& e) {
    qv::raiseT("InvalidDataException", std::string("Invalid data received: ") + e.what());
  }
}
bool isTimeout(const py::error_already_set& e);
}  // namespace wire

// The port teardown of a device's disconnect, then its port unregistered. A connected master without
// the port registered reports the port, where the registry would report the master inactive.
void dropOwnPort(py::handle self, py::handle options, py::handle iodd);

namespace ble {
// Binds `name` as a coroutine method wrapped by hybrid_method: blocking from plain threads, the
// coroutine itself on the shared loop's thread.
template <typename F, typename... Extra>
void defHybrid(qv::ClassDef& c, const char* name, F&& f, const Extra&... extra) {
  py::object fn = qv::function(name, std::forward<F>(f), py::arg("self"), extra...);
  qv::setModule(fn, qv::thisModule().attr(QV_ID("__name__")));
  qv::setQualname(fn, c.qualname() + "." + name);
  py::object wrapped = qv::global("hybrid_method")(fn);
  wrapped.attr(QV_ID("__qualname__")) = c.qualname() + "." + name;
  c.attr(name, wrapped);
}

using Makers = std::vector<std::function<py::object()>>;
using Results = std::vector<py::object>;
// Awaits what each maker gives, one after the other; then done(results).
qv::CoStep inTurn(Makers makers, std::function<qv::CoStep(const Results&)> done);
// A coroutine of `body` with the qualified name of the operation it is ("ViVodBle.connect").
py::object coroutine(const std::string& qualname, std::function<qv::CoStep()> body);
// The GATT identifiers, read from the base driver class at each use.
py::object rwUuid();
py::object pdInUuid();
// True on the shared loop's thread while the loop runs there.
bool onLoopThread();
// The master's GATT client; MasterNotConnectedException when it has none (the link is lost and not
// back yet, or the master is disconnected).
py::object link(py::handle self);
// True while `client` is the master's client and its link is up.
bool live(py::handle self, py::handle client);
// A coroutine awaiting op(client) on `client`, ended with TimeoutError after the family's reply
// time-out; a failure after which that link is gone is MasterNotConnectedException.
py::object onLink(py::handle self, py::object client, const std::string& qualname,
                  std::function<py::object(py::object)> op);
// Rethrows `e`, as MasterNotConnectedException when `client` is no longer the master's live link.
[[noreturn]] void linkFailure(py::handle self, py::handle client, py::error_already_set& e);
// A GATT read on the master's client, bounded as onLink: a characteristic that never answers would
// otherwise hold the caller until the link drops.
py::object boundedRead(py::handle self, py::handle characteristic);
// start_notify / stop_notify of `uuid` on `client`, bounded as onLink.
py::object startNotify(py::handle self, py::object client, py::object uuid, py::object handler);
py::object stopNotify(py::handle self, py::object client, py::object uuid);
}  // namespace ble

}  // namespace vend::vivod
