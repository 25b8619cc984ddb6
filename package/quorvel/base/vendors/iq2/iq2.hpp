// iq2.hpp — the IQ2 family (IP and USB):
// one set-up step per class and the binders of their operations.
#pragma once
#include "vendors/common/declare.hpp"

namespace vend::iq2 {

// setup.cpp: declares one top-level class (with its nested classes) and binds it in the module;
// vendors/module.cpp calls these in the module's class order.
void makeIq2CommDriver();
void makeIq2BaseDriver();
void makeIq2IpCommDriver();
void makeIq2IpBaseDriver();
void makeIq2MasterDriver();
void makeIq2IpMasterDriver();
void makeIq2Ip();
void makeIq2UsbSerialBaseDriver();
void makeIq2UsbCommDriver();
void makeIq2UsbSerialMasterDriver();
void makeIq2UsbSerial();

// iq2_master.cpp (protocol and commands) and iq2_links.cpp (IP and USB links): the operations.
void bindIq2CommDriver(qv::ClassDef& c);
void bindIq2IpCommDriver(qv::ClassDef& c);
void bindIq2IpBaseDriver(qv::ClassDef& c);
void bindIq2MasterCommands(qv::ClassDef& c);
void bindIq2MasterDriver(qv::ClassDef& c);
void bindIq2IpMasterDriver(qv::ClassDef& c);
void bindIq2Ip(qv::ClassDef& c);
void bindIq2UsbSerialBaseDriver(qv::ClassDef& c);
void bindIq2UsbCommDriver(qv::ClassDef& c);
void bindIq2UsbSerialMasterDriver(qv::ClassDef& c);
void bindIq2UsbSerial(qv::ClassDef& c);

}  // namespace vend::iq2
