// comm_util.hpp — Python-side helpers shared by the communication mixins' bodies.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::comm {

using qv::truthy;

// mapping.get(key, fallback).
inline py::object getOr(py::handle mapping, py::handle key, py::handle fallback) {
  return mapping.attr(QV_ID("get"))(key, fallback);
}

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
