// turn_lock.hpp — the master lock of the Turck and IQ2 families: a plain (non-reentrant) lock with the
// interface of threading.Lock that serves its waiters in turn, the library's timer threads first.
#pragma once
#include "vendors/common/declare.hpp"

namespace vend::turns {

// Makes the lock type; once, while the module loads.
void registerTurnLock();

// A new, free lock.
py::object newTurnLock();

// Whether the calling thread holds `lock` (a lock of this kind).
bool heldByCaller(py::handle lock);

// Takes `lock` within `timeout` seconds; `first` queues before the waiting user threads, as the timers
// do: for a thread in the middle of a sequence that holds another lock a timer may wait for.
bool acquire(py::handle lock, double timeout, bool first);

// Lets waiting timer threads have `lock` between two exchanges of a sequence that holds it; nothing
// for a lock of another kind.
void yieldToTimers(py::handle lock);

}  // namespace vend::turns
