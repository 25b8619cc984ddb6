// turn_lock.cpp — a lock that hands itself to the longest waiting thread on release.
//
// threading.Lock lets a thread that releases and at once acquires again win over every thread that
// waits: one busy user thread starves a stream timer that waits a bounded time for the master. Here a
// release hands the lock straight to the first waiter, so no thread gets it twice while another waits,
// and a waiting timer thread (a RepeatTimer: stream sampling, event checks, keep-alive) queues before
// the waiting user threads, so a stream waits for the exchange under way and no longer. A sequence of
// exchanges that holds the lock throughout (an ISDU transfer) lets a waiting timer in between two of
// its exchanges with yieldToTimers.
// Tests: tests/vendors/test_turn_lock.py, tests/vendors/test_stream_under_load.py.
#include "vendors/turck/turn_lock.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace vend::turns {

namespace {

class TurnLock {
 public:
  bool acquire(bool blocking, double timeout) {
    if (!blocking && timeout != -1) qv::raiseBuiltin("ValueError", "can't specify a timeout for a non-blocking call");
    if (timeout < 0 && timeout != -1) qv::raiseBuiltin("ValueError", "timeout value must be a non-negative number");
    return acquireAs(timerThread(), blocking, timeout);
  }

  // `first`: queue before the waiting user threads.
  bool acquireAs(bool first, bool blocking, double timeout) {
    const unsigned long self = PyThread_get_thread_ident();
    py::gil_scoped_release nogil;
    std::unique_lock<std::mutex> lk(mutex_);
    if (!held_ && queue_.empty()) {
      held_ = true;
      owner_ = self;
      return true;
    }
    if (!blocking) return false;
    Waiter me{first};
    auto at = queue_.begin();
    if (first)
      while (at != queue_.end() && (*at)->first) ++at;
    else
      at = queue_.end();
    queue_.insert(at, &me);
    auto granted = [&] { return me.granted; };
    if (timeout < 0) {
      turn_.wait(lk, granted);
    } else {
      auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
      turn_.wait_until(lk, until, granted);
    }
    if (me.granted) {
      owner_ = self;
      return true;
    }
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (*it == &me) {
        queue_.erase(it);
        break;
      }
    }
    return false;
  }

  void release() {
    {
      std::lock_guard<std::mutex> lk(mutex_);
      if (held_) {
        if (queue_.empty()) {
          held_ = false;
        } else {
          // The lock stays held: it passes to the first waiter, not to whoever asks next.
          queue_.front()->granted = true;
          queue_.pop_front();
          turn_.notify_all();
        }
        return;
      }
    }
    qv::raiseBuiltin("RuntimeError", "release unlocked lock");
  }

  // Inside a long sequence of exchanges: when a timer thread waits, the lock goes to it (and to the
  // timers queued with it) and then straight back to the caller, before any waiting user thread.
  // The caller must hold the lock; returns whether it gave way.
  bool yieldToTimers() {
    const unsigned long self = PyThread_get_thread_ident();
    py::gil_scoped_release nogil;
    std::unique_lock<std::mutex> lk(mutex_);
    if (!held_ || owner_ != self || queue_.empty() || !queue_.front()->first) return false;
    Waiter me{true};
    auto at = queue_.begin();
    while (at != queue_.end() && (*at)->first) ++at;
    queue_.insert(at, &me);
    queue_.front()->granted = true;
    queue_.pop_front();
    turn_.notify_all();
    turn_.wait(lk, [&] { return me.granted; });
    owner_ = self;
    return true;
  }

  bool locked() {
    std::lock_guard<std::mutex> lk(mutex_);
    return held_;
  }

  bool ownedByCaller() {
    const unsigned long self = PyThread_get_thread_ident();
    std::lock_guard<std::mutex> lk(mutex_);
    return held_ && owner_ == self;
  }

  std::size_t waiting() {
    std::lock_guard<std::mutex> lk(mutex_);
    return queue_.size();
  }

 private:
  struct Waiter {
    bool first;
    bool granted = false;
  };

  static bool timerThread() {
    py::object current = qv::import("threading").attr(QV_ID("current_thread"))();
    return PyObject_IsInstance(current.ptr(), qv::T("RepeatTimer").ptr()) == 1;
  }

  std::mutex mutex_;
  std::condition_variable turn_;
  bool held_ = false;
  unsigned long owner_ = 0;  // the thread that took the lock last
  std::deque<Waiter*> queue_;
};

py::object& lockType() {
  static py::object* type = new py::object();
  return *type;
}

}  // namespace

void registerTurnLock() {
  if (lockType()) return;
  py::class_<TurnLock> cls(py::handle(), "TurnLock", py::module_local());
  cls.def(py::init<>())
      .def("acquire", &TurnLock::acquire, py::arg("blocking") = true, py::arg("timeout") = -1.0)
      .def("release", &TurnLock::release)
      .def("locked", &TurnLock::locked)
      .def("yieldToTimers", &TurnLock::yieldToTimers)
      .def_property_readonly("waiting", &TurnLock::waiting)
      .def("__enter__", [](TurnLock& l) { return l.acquire(true, -1); })
      .def("__exit__", [](TurnLock& l, py::args) { l.release(); })
      .def("__repr__", [](TurnLock& l) { return py::str(l.locked() ? "<TurnLock locked>" : "<TurnLock unlocked>"); });
  cls.attr(QV_ID("__module__")) = py::str("quorvel.base._Corvane");
  lockType() = cls;
}

py::object newTurnLock() {
  return lockType()();
}

bool heldByCaller(py::handle lock) {
  return py::isinstance(lock, lockType()) && lock.cast<TurnLock&>().ownedByCaller();
}

bool acquire(py::handle lock, double timeout, bool first) {
  if (py::isinstance(lock, lockType())) return lock.cast<TurnLock&>().acquireAs(first, true, timeout);
  return qv::truthy(lock.attr(QV_ID("acquire"))(true, timeout));
}

void yieldToTimers(py::handle lock) {
  if (py::isinstance(lock, lockType())) lock.cast<TurnLock&>().yieldToTimers();
}

}  // namespace vend::turns
