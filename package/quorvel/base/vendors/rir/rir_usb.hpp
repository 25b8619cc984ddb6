// rir_usb.hpp — RirUsbSerialMasterDriver's members are bound from two files (the telegram link and
// the master's own operations); this is what they share.
#pragma once
#include "vendors/rir/master_parts.hpp"
#include "vendors/rir/rir_usb_frame.hpp"

namespace vend::rir::usb {

void bindRirUsbLink(qv::ClassDef& c);        // rir_usb_link.cpp
void bindRirUsbOperations(qv::ClassDef& c);  // rir_usb_master.cpp

// rir_usb_link.cpp: drops what waits on the line before a telegram sequence that is no exchange
// (answers given up on, broken bytes; events and samples delivered). The caller holds the master's lock.
void dropLeftovers(py::object self);

// debugSendRecv of the caller's logger, when a caller object is registered.
template <typename... A>
void trace(const char* fmt, A&&... args) {
  if (qv::T("CommonDriverManager").attr(QV_ID("iodd")).is_none()) return;
  qv::log("debugSendRecv", fmt, std::forward<A>(args)...);
}

}  // namespace vend::rir::usb
