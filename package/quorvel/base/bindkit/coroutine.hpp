// coroutine.hpp — coroutines with C++ bodies that asyncio takes like those of `async def`.
//
// A body is a chain of steps. A step either awaits a Python awaitable and names the step that
// continues with its result, or returns the coroutine's value:
//
//   // async def readPair(client): a = await client.read(); b = await client.read(); return (a, b)
//   py::object readPair(py::object client) {
//     return qv::makeCoroutine("Demo.readPair", [client] {
//       return qv::coAwait(client.attr(QV_ID("read"))(), [client](py::object a) {
//         return qv::coAwait(client.attr(QV_ID("read"))(), [a](py::object b) {
//           return qv::coReturn(py::make_tuple(a, b));
//         });
//       });
//     });
//   }
//
// Nothing of the body runs before the coroutine is first resumed (as with `async def`). A loop is
// a step that returns a step made by the same function (keep loop state in a shared_ptr).
//
// Errors: an exception raised while awaiting (by the awaitable, or because the object cannot be
// awaited) goes to the step's `onError` when it derives from Exception, like
// `try: x = await a / except Exception:`; the handler continues with a step or ends the coroutine
// by rethrowing (`throw;`). BaseExceptions (GeneratorExit, asyncio.CancelledError) always end the
// coroutine. An exception thrown by a continuation itself ends the coroutine and reaches whoever
// resumed it (the awaiting coroutine or the asyncio task).
//
// The object made implements send, throw, close and __await__, and is registered as
// collections.abc.Coroutine, so asyncio.iscoroutine, asyncio.run_coroutine_threadsafe, tasks and
// `await` in Python code accept it.
#pragma once

#include <functional>
#include <string>

#include "bindkit/bindkit.hpp"

namespace qv {

class CoStep {
 public:
  using Then = std::function<CoStep(py::object result)>;
  using OnError = std::function<CoStep(py::error_already_set& error)>;

  bool returns() const { return !then_; }

 private:
  friend CoStep coAwait(py::object awaitable, Then then, OnError onError);
  friend CoStep coReturn(py::object value);
  friend class Coroutine;

  py::object object_;  // the awaitable, or the value returned
  Then then_;
  OnError onError_;
};

// Await `awaitable`, then continue with then(result); errors as described above.
CoStep coAwait(py::object awaitable, CoStep::Then then, CoStep::OnError onError = nullptr);
// Await what make() gives, with make() itself inside the `try`: an Exception it raises goes to
// onError too, as in `try: x = await obj.method() / except Exception:`.
CoStep coAwaitCall(const std::function<py::object()>& make, CoStep::Then then, CoStep::OnError onError);
// End the coroutine with `value` as its result.
CoStep coReturn(py::object value = py::none());

// A new coroutine object named `qualname` (its __name__ is the last dotted part) whose body
// starts with `body()` when it is first resumed.
py::object makeCoroutine(const std::string& qualname, std::function<CoStep()> body);

}  // namespace qv
