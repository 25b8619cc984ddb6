// binders.hpp — the members of Corvane, its event enums and CommonDrv, bound by setup/device_classes.cpp
// where each class is declared.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::device {

void bindCorvaneAbstract(qv::ClassDef& c);    // abstract.cpp
void bindCorvaneCodings(qv::ClassDef& c);     // codings.cpp
void bindCorvaneDevice(qv::ClassDef& c);      // device.cpp
void bindCorvaneForwarding(qv::ClassDef& c);  // forward.cpp
void bindEventType(qv::ClassDef& c);          // event_enums.cpp: Corvane.EventType
void bindEventMode(qv::ClassDef& c);          // event_enums.cpp: Corvane.EventMode
void bindEventSource(qv::ClassDef& c);        // event_enums.cpp: Corvane.EventSource
void bindCommonDrv(qv::ClassDef& c);          // common_drv.cpp

}  // namespace fw::device
