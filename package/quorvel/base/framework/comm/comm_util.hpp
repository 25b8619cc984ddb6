// comm_util.hpp — Python-side helpers shared by the communication mixins' bodies.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::comm {

// Python's truth test.
inline bool isTrue(py::handle obj) {
  int r = PyObject_IsTrue(obj.ptr());
  if (r < 0) throw py::error_already_set();
  return r != 0;
}

// mapping.get(key, fallback).
inline py::object getOr(py::handle mapping, py::handle key, py::handle fallback) {
  return mapping.attr("get")(key, fallback);
}

// Runs fn holding `lock` (a threading lock: its acquire releases the GIL while it waits); the lock is
// released on every way out.
template <typename F>
auto withLock(py::handle lock, F&& fn) -> decltype(fn()) {
  lock.attr("acquire")();
  try {
    auto result = fn();
    lock.attr("release")();
    return result;
  } catch (...) {
    lock.attr("release")();
    throw;
  }
}

// A new unbounded process-data stream queue (the module's `queue` global).
inline py::object newStreamQueue() {
  return qv::global("queue").attr("Queue")();
}

// Empties a stream queue in place under its own mutex, the lock its put and get hold. No waiting thread
// is woken and the count of unfinished tasks stays, so a consumer holding the queue keeps a valid one.
inline void clearStreamQueue(py::handle queue) {
  withLock(queue.attr("mutex"), [&] { return queue.attr("queue").attr("clear")(); });
}

}  // namespace fw::comm
