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

// The longest one exchange of the master's link may take, and the longest a call waits for one of its
// locks (s): on the network two TCP time-outs; on USB a time-out per try and one more (iq2_links.cpp).
double exchangeBudget(py::handle self);
// The link's time-out error: no exchange within the budget.
[[noreturn]] void raiseTimeout(py::handle self, const char* what);

// Runs f() holding `lock`, taken within the exchange budget, else the link's time-out error.
template <typename F>
auto holding(py::handle self, py::object lock, F&& f) -> decltype(f()) {
  if (!qv::truthy(lock.attr(QV_ID("acquire"))(true, exchangeBudget(self))))
    raiseTimeout(self, "master busy beyond the time-out");
  qv::ReleaseOnExit release(lock, "releasing the master lock");
  return f();
}

}  // namespace wire

}  // namespace vend::iq2
