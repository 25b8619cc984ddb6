// turck.hpp — the Turck IP family:
// one set-up step per class and the binders of the operations still to be written.
#pragma once
#include "vendors/common/declare.hpp"

namespace vend::turck {

// setup.cpp: declares one top-level class (with its nested classes) and binds it in the module;
// vendors/module.cpp calls these in the module's class order.
void makeTurckIpBaseDriver();
void makeTurckIpMasterDriver();
void makeTurckIp();

// pending.cpp: operations declared with their signatures; each raises NotImplementedYet.
void bindTurckIpBaseDriver(qv::ClassDef& c);
void bindTurckMasterCommands(qv::ClassDef& c);
void bindTurckIpMasterDriver(qv::ClassDef& c);
void bindTurckIp(qv::ClassDef& c);

// setup.cpp: the last load step: adds the RIR master-event texts to the Turck event table.
void mergeRirEventTexts();

}  // namespace vend::turck
