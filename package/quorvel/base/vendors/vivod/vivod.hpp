// vivod.hpp — the vi-Vod family (IP and Bluetooth LE):
// one set-up step per class and the binders of the operations still to be written.
#pragma once
#include "vendors/common/declare.hpp"

namespace vend::vivod {

// setup.cpp: declares one top-level class (with its nested classes) and binds it in the module;
// vendors/module.cpp calls these in the module's class order.
void makeViVodBaseDriver();
void makeViVodIpCommDriver();
void makeViVodIpBaseDriver();
void makeViVodMasterDriver();
void makeViVodIpMasterDriver();
void makeViVodIp();
void makeViVodBleBaseDriver();
void makeViVodBleMasterDriver();
void makeViVodBle();

// pending.cpp: operations declared with their signatures; each raises NotImplementedYet.
void bindViVodBaseDriver(qv::ClassDef& c);
void bindViVodIpCommDriver(qv::ClassDef& c);
void bindViVodIpBaseDriver(qv::ClassDef& c);
void bindViVodMasterDriver(qv::ClassDef& c);
void bindViVodIpMasterDriver(qv::ClassDef& c);
void bindViVodIp(qv::ClassDef& c);
void bindViVodBleBaseDriver(qv::ClassDef& c);
void bindViVodBleMasterDriver(qv::ClassDef& c);
void bindViVodBle(qv::ClassDef& c);

}  // namespace vend::vivod
