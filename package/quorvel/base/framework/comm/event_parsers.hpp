// event_parsers.hpp — helpers of the raw-event parsers that the intake uses as well.
#pragma once
#include <string>

#include "bindkit/bindkit.hpp"

namespace fw::comm {

// The bytes of a bytes-like raw event (bytes, bytearray, memoryview); TypeError for anything else.
std::string rawEventBytes(py::handle ret, const char* what);

}  // namespace fw::comm
