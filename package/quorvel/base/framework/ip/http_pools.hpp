// http_pools.hpp — emptying a urllib3 pool manager so that its connections close at once.
// Compiled into _CorvaneBase (HttpBaseDriver's close) and _Corvane (ifm-IP's pool swap).
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::http_pools {

// Clears `manager` (a urllib3 PoolManager) and closes the pools it held.
void clearAndClose(py::handle manager);

}  // namespace fw::http_pools
