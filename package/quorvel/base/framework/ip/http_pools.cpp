// http_pools.cpp — see http_pools.hpp.
#include "framework/ip/http_pools.hpp"

namespace fw::http_pools {

// urllib3 closes a cleared pool's connections only once the pool is collected, and the traceback of
// a timed-out request can keep it alive well past a close.
void clearAndClose(py::handle manager) {
  py::object pools = manager.attr(QV_ID("pools"));
  py::list held;
  for (py::handle key : py::list(pools.attr(QV_ID("keys"))())) held.append(qv::getOr(pools, key, py::none()));
  manager.attr(QV_ID("clear"))();
  for (py::handle pool : held)
    if (!pool.is_none()) pool.attr(QV_ID("close"))();
}

}  // namespace fw::http_pools
