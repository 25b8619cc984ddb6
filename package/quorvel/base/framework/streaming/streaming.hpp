// streaming.hpp — binders of IoddMasterDriver's streaming side; each binds the members whose bodies its
// file holds.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::streaming {

void bindIoddMasterDriverStreamingAbstract(qv::ClassDef& c);  // abstract.cpp
void bindIoddMasterDriverStreamState(qv::ClassDef& c);        // state.cpp
void bindIoddMasterDriverStreamPrepare(qv::ClassDef& c);      // prepare.cpp
void bindIoddMasterDriverStreamStart(qv::ClassDef& c);        // start.cpp
void bindIoddMasterDriverStreamReading(qv::ClassDef& c);      // reading.cpp
void bindIoddMasterDriverStreamStop(qv::ClassDef& c);         // stop.cpp
void bindIoddMasterDriverPlotSetup(qv::ClassDef& c);          // plot_setup.cpp
void bindIoddMasterDriverPlotRefresh(qv::ClassDef& c);        // plot_refresh.cpp

}  // namespace fw::streaming
