// records.hpp — the binders of the records directory: each binds one class's members from the file
// that holds their bodies; records.cpp declares the classes and calls them.
#pragma once
#include "utility/init.hpp"

namespace tessaly::records {

void bindDeviceStatus(qv::ClassDef& c);      // device_records.cpp
void bindIoddDev(qv::ClassDef& c);           // device_records.cpp
void bindIoddEvent(qv::ClassDef& c);         // device_records.cpp
void bindIoddVarAccess(qv::ClassDef& c);     // access.cpp
void bindIoddSysAccess(qv::ClassDef& c);     // access.cpp
void bindAccessLocks(qv::ClassDef& c);       // access.cpp
void bindDeviceContent(qv::ClassDef& c);     // access.cpp
void bindMasterCommands(qv::ClassDef& c);    // master_commands.cpp
void bindRepeatTimer(qv::ClassDef& c);       // repeat_timer.cpp
void bindProcessDataStreamTable(qv::ClassDef& c);  // stream_table.cpp

}  // namespace tessaly::records
