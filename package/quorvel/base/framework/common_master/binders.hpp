// binders.hpp — the members of CommonMasterDriver and BaseMaster, bound by setup/common_master_classes.cpp
// where each class is declared.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::common_master {

void bindCommonMasterDriverAbstract(qv::ClassDef& c);    // abstract.cpp
void bindCommonMasterDriver(qv::ClassDef& c);            // common_master.cpp
void bindCommonMasterDriverActivation(qv::ClassDef& c);  // activation.cpp
void bindCommonMasterDriverPortConfig(qv::ClassDef& c);  // port_config.cpp
void bindCommonMasterDriverScan(qv::ClassDef& c);        // device_scan.cpp
void bindBaseMaster(qv::ClassDef& c);                    // base_master.cpp

}  // namespace fw::common_master
