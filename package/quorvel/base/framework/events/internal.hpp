// internal.hpp — helpers shared by the event service's binding files (not part of the class surface).
#pragma once

#include "framework/events/events.hpp"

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

// One event through wait events, event log, collection and callbacks, under _threadLock. Failures of
// single callbacks are logged on `logger`; other failures pass to the caller.
void handleEvent(py::handle self, py::handle logger, py::handle port, py::handle drvev, py::handle dioEvent);

}  // namespace fw::events::detail
