// master.hpp — binders of IoddMasterDriver's core operations, of IpMasterCommands and of the port enums'
// own methods; each binds the members whose bodies its file holds.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::master {

// IoddMasterDriver
void bindIoddMasterDriverAbstract(qv::ClassDef& c);     // abstract.cpp
void bindIoddMasterDriverState(qv::ClassDef& c);        // state.cpp
void bindIoddMasterDriverPorts(qv::ClassDef& c);        // ports.cpp
void bindIoddMasterDriverPortCache(qv::ClassDef& c);    // port_cache.cpp
void bindIoddMasterDriverDataStorage(qv::ClassDef& c);  // data_storage.cpp
void bindIoddMasterDriverDisconnect(qv::ClassDef& c);   // disconnect.cpp
void bindIoddMasterDriverVendorTable(qv::ClassDef& c);  // vendor_table.cpp

// IoddMasterDriver.IpMasterCommands (state.cpp)
void bindIpMasterCommands(qv::ClassDef& c);

// The nested port enums' methods (port_enums.cpp)
void bindMode(qv::ClassDef& e);
void bindDioMode(qv::ClassDef& e);
void bindDataStorageCfg(qv::ClassDef& e);
void bindIolVersion(qv::ClassDef& e);

}  // namespace fw::master
