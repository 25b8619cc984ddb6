// line_wait.hpp — the bounded waits of the RIR links (UDP socket, serial handle): an exchange ends by
// a deadline of its own, whatever unasked telegrams arrive meanwhile.
#pragma once
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

#include "bindkit/bindkit.hpp"

namespace vend::rir::line {

// A receive ends by its time-outs plus this share of one, so that its last time-out is waited out whole.
constexpr double kDeadlineMargin = 0.5;

// Seconds on the steady clock: deadlines do not move with the wall clock.
inline double steadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Whether `source` (a socket or a serial handle) has something to read within `seconds`, waited for
// without the GIL; true when that cannot be told (the read then waits by its own time-out).
inline bool readableWithin(py::handle source, double seconds) {
  int fd = -1;
  try {
    fd = source.attr(QV_ID("fileno"))().cast<int>();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
  } catch (const py::cast_error&) {
  }
  if (fd < 0) return true;
  const int ms = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000.0));
  struct pollfd p{fd, POLLIN, 0};
  const int r = qv::nogil([&] { return ::poll(&p, 1, ms); });
  return r != 0;
}

// Answers a link still owes to requests that an exchange gave up on (a time-out, a broken answer), by
// master (`key`), kept in the owner's dict `_lateAnswers`. A master answers in order, so such an answer
// comes ahead of the answer to the next request, however late: while some are owed, the answer at hand
// is taken only when no newer one follows within a time-out.
inline py::dict lateStore(py::handle owner) {
  py::object store = py::getattr(owner, QV_ID("_lateAnswers"), py::none());
  if (store.is_none()) {
    store = py::dict();
    owner.attr(QV_ID("_lateAnswers")) = store;
  }
  return py::reinterpret_borrow<py::dict>(store);
}

inline long long lateOwed(py::handle owner, py::handle key) {
  return qv::index(qv::getOr(lateStore(owner), key, py::int_(0)));
}

inline void setLateOwed(py::handle owner, py::handle key, long long n) {
  lateStore(owner)[key] = py::int_(std::max(0LL, n));
}

inline void oweLate(py::handle owner, py::handle key, long long n) {
  if (n > 0) setLateOwed(owner, key, lateOwed(owner, key) + n);
}

// One owed answer came (and was dropped).
inline void lateCame(py::handle owner, py::handle key) {
  if (const long long owed = lateOwed(owner, key)) setLateOwed(owner, key, owed - 1);
}

// The newest of `answer` and the answers that follow it each within `timeout` s (`next(until)`: the next
// answer by the steady time `until`, or nullopt), as long as answers are owed; `dropped(older)` for each
// answer a newer one replaces. Nothing is owed afterwards: what was owed came, or will not.
template <typename A, typename Next, typename Dropped>
A newestAnswer(py::handle owner, py::handle key, A answer, double timeout, Next&& next, Dropped&& dropped) {
  long long owed = lateOwed(owner, key);
  if (owed == 0) return answer;
  while (owed > 0 && timeout > 0) {
    std::optional<A> newer = next(steadyNow() + timeout);
    if (!newer) break;
    dropped(answer);
    answer = std::move(*newer);
    --owed;
  }
  setLateOwed(owner, key, 0);
  return answer;
}

}  // namespace vend::rir::line
