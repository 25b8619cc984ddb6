// base_close.hpp — closing the base driver of a family whose masters talk through its socket: the
// masters go first, while the socket is still open, then the transports. Used by the RIR-IP and
// vi-Vod IP base drivers.
#pragma once
#include <initializer_list>

#include "bindkit/bindkit.hpp"

namespace vend::base_close {

// IoddBaseDriver.close(self), which takes the family's masters out of the registry (their streams
// stopped, their disconnect telegrams sent), then <transport>.close(self) for each transport class
// named, in order. A stream step under way meets an open socket: the stream stop waits for it. Every
// step runs; the first failure is raised at the end.
void mastersFirst(py::handle self, std::initializer_list<const char*> transports);

}  // namespace vend::base_close
