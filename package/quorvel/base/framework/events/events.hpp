// events.hpp — binders of IoddMasterDriver's event side; each binds the members whose bodies its file holds.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::events {

void bindIoddMasterDriverEventsAbstract(qv::ClassDef& c);  // abstract.cpp
void bindIoddMasterDriverPeriodTimer(qv::ClassDef& c);     // period_timer.cpp
void bindIoddMasterDriverEventText(qv::ClassDef& c);       // event_text.cpp
void bindIoddMasterDriverCollections(qv::ClassDef& c);     // collections_callbacks.cpp
void bindIoddMasterDriverWaitAndPass(qv::ClassDef& c);     // wait_and_pass.cpp

}  // namespace fw::events
