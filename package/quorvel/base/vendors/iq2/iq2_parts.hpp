// iq2_parts.hpp — what the IQ2 binding files share: their binders, and the steps between Python values
// and the plain IQI telegram code (bytes in and out, one-byte fields, telegram errors).
#pragma once
#include "bindkit/bindkit.hpp"
#include "vendors/iq2/iq2_telegram.hpp"

namespace vend::iq2 {

void bindIq2MasterProtocol(qv::ClassDef& c);  // iq2_master.cpp
void bindIq2MasterPorts(qv::ClassDef& c);     // iq2_ports.cpp
void bindIq2MasterData(qv::ClassDef& c);      // iq2_data.cpp

namespace wire {

using qv::bytesOf;
using qv::toBytes;
inline std::uint32_t field(py::handle value, int bits) { return qv::unsignedField(value, bits); }
py::bytes oneByte(py::handle value);
// A telegram the master sent that cannot be taken: DriverException with its message.
[[noreturn]] void raiseBad(const std::exception& e);

// The longest one exchange of the network link may take (s): two TCP time-outs (iq2_links.cpp).
double exchangeBudget(py::handle self);

}  // namespace wire

}  // namespace vend::iq2
