// turck.hpp — the Turck IP family:
// one set-up step per class, the binders of the operations, and the helpers the binding files share.
#pragma once
#include "vendors/common/declare.hpp"

namespace vend::turck {

// setup.cpp: declares one top-level class (with its nested classes) and binds it in the module;
// vendors/module.cpp calls these in the module's class order.
void makeTurckIpBaseDriver();
void makeTurckIpMasterDriver();
void makeTurckIp();

// turck_base.cpp: the base driver's operations.
void bindTurckIpBaseDriver(qv::ClassDef& c);

// turck_master.cpp, turck_ports.cpp, turck_process_data.cpp: the master driver's operations built so far.
void bindTurckMasterCore(qv::ClassDef& c);
void bindTurckMasterPorts(qv::ClassDef& c);
void bindTurckMasterProcessData(qv::ClassDef& c);
// turck_streaming.cpp
void bindTurckMasterStreaming(qv::ClassDef& c);
// turck_device.cpp
void bindTurckIp(qv::ClassDef& c);
// turck_events.cpp
void bindTurckMasterEvents(qv::ClassDef& c);
// turck_multi_data.cpp
void bindTurckMasterMultiData(qv::ClassDef& c);
// turck_commands.cpp
void bindTurckMasterCommands(qv::ClassDef& c);


// setup.cpp: the last load step: adds the RIR master-event texts to the Turck event table.
void mergeRirEventTexts();

// Shared by the family's binding files (defined in turck_base.cpp).
namespace wire {
using qv::bytesOf;
using qv::toBytes;
// int(value) checked to lie in 0..max; OverflowError otherwise.
std::uint32_t field(py::handle value, unsigned long long max);
// The bytes before the first zero byte, decoded as UTF-8 (strict).
py::str text(const std::uint8_t* data, std::size_t size);
// A whole request frame; OverflowError when the data do not fit.
py::bytes request(int cmd, const std::vector<std::uint8_t>& gom, int port, const std::vector<std::uint8_t>& data);
// The payload of a checked reply, bytes or text; CommException for a malformed reply.
py::object payload(py::handle idx, py::handle data, bool hasGom, bool retString);
}  // namespace wire

namespace base {
// The base driver's options of its own keys ("httpTimeout", "udpTimeout", ...), without the inherited
// steps (defined in turck_base.cpp).
void ownOptions(py::handle self, py::handle options);
}  // namespace base

}  // namespace vend::turck
