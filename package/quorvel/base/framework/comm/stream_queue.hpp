// stream_queue.hpp — the process-data stream queue that USB and IP masters keep, shared by both bodies.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::comm {

// A new unbounded process-data stream queue (the module's `queue` global).
inline py::object newStreamQueue() {
  return qv::global("queue").attr(QV_ID("Queue"))();
}

// Empties a stream queue in place under its own mutex, the lock its put and get hold. No waiting thread
// is woken and the count of unfinished tasks stays, so a consumer holding the queue keeps a valid one.
inline void clearStreamQueue(py::handle queue) {
  qv::withHeld(queue.attr(QV_ID("mutex")), [&] { return queue.attr(QV_ID("queue")).attr(QV_ID("clear"))(); });
}

}  // namespace fw::comm
