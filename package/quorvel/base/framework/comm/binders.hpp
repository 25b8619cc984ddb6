// binders.hpp — the members of the communication mixins, bound by setup/transport_classes.cpp where
// each class is declared.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::comm {

void bindCommDriverEvents(qv::ClassDef& c);   // event_core.cpp
void bindCommDriverParsers(qv::ClassDef& c);  // event_parsers.cpp
void bindUsbCommDriver(qv::ClassDef& c);      // usb_comm.cpp
void bindIpCommDriver(qv::ClassDef& c);       // ip_comm.cpp
void bindIpMasterDriver(qv::ClassDef& c);     // ip_master.cpp

}  // namespace fw::comm
