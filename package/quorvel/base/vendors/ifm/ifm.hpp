// ifm.hpp — the ifm family (IP and USB):
// one set-up step per class and the binders of the operations still to be written.
#pragma once
#include "vendors/common/declare.hpp"

namespace vend::ifm {

// setup.cpp: declares one top-level class (with its nested classes) and binds it in the module;
// vendors/module.cpp calls these in the module's class order.
void makeIfmCommDriver();
void makeIfmBaseDriver();
void makeIfmIpCommDriver();
void makeIfmIpBaseDriver();
void makeIfmMasterDriver();
void makeIfmIpMasterDriver();
void makeIfmIp();
void makeIfmUsbSerialBaseDriver();
void makeIfmUsbCommDriver();
void makeIfmUsbSerialMasterDriver();
void makeIfmUsbSerial();

// pending.cpp: operations declared with their signatures; each raises NotImplementedYet.
void bindPortStatus(qv::ClassDef& c);
void bindIfmCommDriver(qv::ClassDef& c);
void bindIfmBaseDriver(qv::ClassDef& c);
void bindIfmIpCommDriver(qv::ClassDef& c);
void bindIfmIpBaseDriver(qv::ClassDef& c);
void bindIfmMasterCommands(qv::ClassDef& c);
void bindIfmMasterDriver(qv::ClassDef& c);
void bindIfmIpMasterDriver(qv::ClassDef& c);
void bindIfmIp(qv::ClassDef& c);
void bindIfmUsbSerialBaseDriver(qv::ClassDef& c);
void bindIfmUsbCommDriver(qv::ClassDef& c);
void bindIfmUsbSerialMasterDriver(qv::ClassDef& c);
void bindIfmUsbSerial(qv::ClassDef& c);

}  // namespace vend::ifm
