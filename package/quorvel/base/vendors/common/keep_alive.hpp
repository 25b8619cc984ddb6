// keep_alive.hpp — the timer that keeps a master's connection open: _checkRefreshConnection every
// period, started and stopped by _startConnRefresh and _stopConnRefresh.
#pragma once
#include "bindkit/bindkit.hpp"

namespace vend::keep_alive {

// Binds _startConnRefresh and _stopConnRefresh; the timer is kept in _refreshConnTimer.
qv::ClassDef& bind(qv::ClassDef& c, double periodSecs);

}  // namespace vend::keep_alive
