// coroutine_demo.cpp — coroutines with C++ bodies, exercised by tests/bindkit/test_coroutine.py.
// Each function says in a comment the `async def` it stands for.
#include <memory>

#include "bindkit/coroutine.hpp"

namespace {

// async def gatherInOrder(awaitables): return [await a for a in awaitables]
struct Gather : std::enable_shared_from_this<Gather> {
  py::list pending;
  py::list results;
  size_t next = 0;

  qv::CoStep step() {
    if (next == pending.size()) return qv::coReturn(results);
    py::object awaitable = pending[next++];
    auto self = shared_from_this();
    return qv::coAwait(awaitable, [self](py::object result) {
      self->results.append(result);
      return self->step();
    });
  }
};

py::object gatherInOrder(py::list awaitables) {
  auto state = std::make_shared<Gather>();
  state->pending = awaitables;
  return qv::makeCoroutine("demo.gatherInOrder", [state] { return state->step(); });
}

// async def orDefault(awaitable, default):
//     try: return await awaitable
//     except Exception: return default
py::object orDefault(py::object awaitable, py::object fallback) {
  return qv::makeCoroutine("demo.orDefault", [awaitable, fallback] {
    return qv::coAwait(
        awaitable, [](py::object result) { return qv::coReturn(result); },
        [fallback](py::error_already_set&) { return qv::coReturn(fallback); });
  });
}

// async def callOrDefault(fn, default):
//     try: return await fn()
//     except Exception: return default
py::object callOrDefault(py::object fn, py::object fallback) {
  return qv::makeCoroutine("demo.callOrDefault", [fn, fallback] {
    return qv::coAwaitCall([fn] { return fn(); }, [](py::object result) { return qv::coReturn(result); },
                           [fallback](py::error_already_set&) { return qv::coReturn(fallback); });
  });
}

// async def retry(factory, attempts):
//     while True:
//         try: return await factory()
//         except Exception:
//             attempts -= 1
//             if attempts <= 0: raise
//             await asyncio.sleep(0)
struct Retry : std::enable_shared_from_this<Retry> {
  py::object factory;
  int attempts = 0;

  qv::CoStep attempt() {
    auto self = shared_from_this();
    return qv::coAwait(
        factory(), [](py::object result) { return qv::coReturn(result); },
        [self](py::error_already_set&) {
          if (--self->attempts <= 0) throw;
          return qv::coAwait(qv::import("asyncio").attr("sleep")(0),
                             [self](py::object) { return self->attempt(); });
        });
  }
};

py::object retry(py::object factory, int attempts) {
  auto state = std::make_shared<Retry>();
  state->factory = factory;
  state->attempts = attempts;
  return qv::makeCoroutine("demo.retry", [state] { return state->attempt(); });
}

// async def apply(awaitable, fn): return fn(await awaitable)
py::object apply(py::object awaitable, py::object fn) {
  return qv::makeCoroutine("demo.apply", [awaitable, fn] {
    return qv::coAwait(awaitable, [fn](py::object result) { return qv::coReturn(fn(result)); });
  });
}

// async def failAtStart(message): raise ValueError(message)
py::object failAtStart(py::object message) {
  return qv::makeCoroutine("demo.failAtStart",
                           [message]() -> qv::CoStep { qv::raiseBuiltin("ValueError", message); });
}

}  // namespace

void initCoroutineDemo(py::module_& m) {
  m.def("gatherInOrder", gatherInOrder, py::arg("awaitables"));
  m.def("orDefault", orDefault, py::arg("awaitable"), py::arg("default"));
  m.def("callOrDefault", callOrDefault, py::arg("fn"), py::arg("default"));
  m.def("retry", retry, py::arg("factory"), py::arg("attempts"));
  m.def("apply", apply, py::arg("awaitable"), py::arg("fn"));
  m.def("failAtStart", failAtStart, py::arg("message"));
}
