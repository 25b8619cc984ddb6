// internal.hpp — helpers shared by the event service's binding files (not part of the class surface).
#pragma once

#include "framework/events/events.hpp"

#include <list>
#include <optional>
#include <vector>

namespace fw::events::detail {

// Python's `a, b, ... = obj` for n names: a tuple of exactly n items, ValueError otherwise.
py::tuple unpack(py::handle obj, size_t n);

// A port that indexes a per-port list of `length` elements: IndexError unless 0 <= port < length.
void checkPortIndex(py::handle port, py::handle length);

// The traceback text added to a warning: empty below log level 9.
py::object traceText(py::handle logger, const py::error_already_set& e);

// The bound(s) that a size change would store, converted and checked; nothing is changed.
py::object checkedCollectionSize(py::handle self, py::handle port, py::handle size);

// Refuses a per-port callback for a port out of range or one that cannot be called.
void checkEventCallback(py::handle self, py::handle port, py::handle callback);

// One event through wait events, event log and collection under _threadLock, then its callbacks
// after the lock is released. Every failure passes to the caller.
void handleEvent(py::handle self, py::handle port, py::handle drvev, py::handle dioEvent);

// The master's event timer as set-up builds it: named for the master, with its period, calling its
// _eventTimerCallback, reporting overruns on `logger` (None: not at all).
py::object makeEventTimer(py::handle self, py::handle logger);

// The callback entries of one event, looked up under _threadLock and called after it is released.
// While the record lives, a registration on another thread that dropped one of them waits for it.
// Made and ended with the GIL held.
class CallbackCalls {
 public:
  explicit CallbackCalls(std::vector<py::object> entries);
  ~CallbackCalls();
  CallbackCalls(const CallbackCalls&) = delete;
  CallbackCalls& operator=(const CallbackCalls&) = delete;

 private:
  struct Record;
  Record* record_;
};

// The callback entries registered now: the one for all ports, then those of the ports.
std::vector<py::object> registeredEntries(py::handle self);

// The entries of `before` that are no longer registered (under _threadLock, after a change).
std::vector<py::object> droppedEntries(py::handle self, const std::vector<py::object>& before);

// Waits until no other thread calls or can still call one of `dropped`. Called with no lock of the
// master held; the caller's own thread (a callback that removes itself) never waits for itself.
void awaitCallsOf(const std::vector<py::object>& dropped);

// Runs body() under _threadLock, a change of the callback entries among other things; returns once
// no entry it dropped is still being called on another thread, also when body() raises.
template <typename F>
py::object changingCallbacks(py::handle self, F&& body) {
  std::vector<py::object> dropped;
  py::object result;
  try {
    result = qv::withThreadLock(self, [&] {
      std::vector<py::object> before = registeredEntries(self);
      try {
        py::object r = body();
        dropped = droppedEntries(self, before);
        return r;
      } catch (py::error_already_set&) {
        dropped = droppedEntries(self, before);
        throw;
      }
    });
  } catch (py::error_already_set&) {
    awaitCallsOf(dropped);
    throw;
  }
  awaitCallsOf(dropped);
  return result;
}

}  // namespace fw::events::detail
