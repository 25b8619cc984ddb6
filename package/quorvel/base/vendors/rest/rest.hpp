// rest.hpp — the REST family (IO-Link JSON REST masters):
// one set-up step per class and the binders of its operations.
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

// Binders of the operations, each in the file that holds their bodies.
void bindRestCommDriver(qv::ClassDef& c);
void bindRestBaseDriver(qv::ClassDef& c);
void bindRestIpCommDriver(qv::ClassDef& c);
void bindRestIpBaseDriver(qv::ClassDef& c);
void bindRestMasterCommandsCore(qv::ClassDef& c);
void bindRestMasterCommandsLookups(qv::ClassDef& c);
void bindRestMasterCommandsHelp(qv::ClassDef& c);
void bindBalluffRestMasterCommands(qv::ClassDef& c);
void bindSickRestMasterCommands(qv::ClassDef& c);
// The master's operations by subject: rest_master.cpp, rest_ports.cpp, rest_process_data.cpp, ...
void bindRestMasterCore(qv::ClassDef& c);
void bindRestMasterPorts(qv::ClassDef& c);
void bindRestMasterProcessData(qv::ClassDef& c);
void bindRestMasterDataStorage(qv::ClassDef& c);
void bindRestMasterMultiData(qv::ClassDef& c);
void bindRestIpMasterDriver(qv::ClassDef& c);
void bindRestIp(qv::ClassDef& c);

// The master commands class, looked up when called.
inline py::object commandsCls() {
  return qv::cls("RestMasterDriver.RestMasterCommands");
}
// node[key] of the API document, or None where the node has no such member.
inline py::object docEntry(py::handle node, const char* key) {
  return qv::getOr(node, py::str(key), py::none());
}

namespace base {
// The options of the family's own keys ("timeout", "maxConnections", ...), without the inherited steps.
void ownOptions(py::handle self, py::handle options);
}  // namespace base

}  // namespace vend::rest
