// rest.hpp — the REST family (IO-Link JSON REST masters):
// one set-up step per class and the binders of the operations still to be written.
#pragma once
#include "vendors/common/declare.hpp"

namespace vend::rest {

// setup.cpp: declares one top-level class (with its nested classes) and binds it in the module;
// vendors/module.cpp calls these in the module's class order.
void makeRestCommDriver();
void makeRestBaseDriver();
void makeRestIpCommDriver();
void makeRestIpBaseDriver();
void makeRestMasterDriver();
void makeRestIpMasterDriver();
void makeRestIp();

// pending.cpp: operations declared with their signatures; each raises NotImplementedYet.
void bindPortStatus(qv::ClassDef& c);
void bindRestCommDriver(qv::ClassDef& c);
void bindRestBaseDriver(qv::ClassDef& c);
void bindRestIpCommDriver(qv::ClassDef& c);
void bindRestIpBaseDriver(qv::ClassDef& c);
void bindRestMasterCommands(qv::ClassDef& c);
void bindBalluffRestMasterCommands(qv::ClassDef& c);
void bindSickRestMasterCommands(qv::ClassDef& c);
void bindRestMasterDriver(qv::ClassDef& c);
void bindRestIpMasterDriver(qv::ClassDef& c);
void bindRestIp(qv::ClassDef& c);

}  // namespace vend::rest
