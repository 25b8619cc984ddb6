// master_parts.hpp — RirMasterDriver's members are bound from several files (telegram layer, ISDU,
// ports, process data, data storage); this is what those files share: their binders and the steps
// every exchange takes (bytes in and out, the send-receive-check call, refused answers).
#pragma once
#include "bindkit/bindkit.hpp"
#include "vendors/rir/rir_telegram.hpp"

namespace vend::rir {

void bindRirMasterIsdu(qv::ClassDef& c);         // rir_isdu.cpp
void bindRirMasterPorts(qv::ClassDef& c);        // rir_ports.cpp
void bindRirMasterProcessData(qv::ClassDef& c);  // rir_process_data.cpp
void bindRirMasterStreaming(qv::ClassDef& c);    // rir_streaming.cpp
void bindRirMasterMultiData(qv::ClassDef& c);    // rir_multi_data.cpp
void bindRirMasterDataStorage(qv::ClassDef& c);  // rir_data_storage.cpp

namespace wire {

using qv::bytesOf;
using qv::toBytes;
// An unsigned field of `bits` bits (at most 32) from an int, refused as int.to_bytes refuses it, with
// the interpreter's OverflowError and text; TypeError for no int.
std::uint32_t field(py::handle value, int bits);
// A port or channel, converted with int(), as the telegram's port byte: refused as field() does.
std::uint8_t portByte(py::handle self, py::handle port);

// A telegram the peer sent that cannot be taken: DriverException with its message.
[[noreturn]] void raiseBadTelegram(const std::exception& e);

// The checked confirmation: (payload, code, port) as _processRIR gives it.
struct Triple {
  py::object payload;  // None: not accepted
  py::object code;     // accepted: the code; refused: the answer from its code on
  py::object port;
};
Triple triple(py::handle result);

// The accepted payload's bytes; a refused answer raises as the telegram layer does (master error
// number, unexpected response or IO-Link error).
::rir::Bytes payloadOf(py::handle self, const Triple& t, const ::rir::Bytes& request, py::handle iodd);

// The error of an answer that was not accepted, as a transport raises it with raiseErr true.
[[noreturn]] void raiseRefused(py::handle address, const ::rir::Bytes& request, py::handle err,
                               py::handle iodd);

py::object driverException(const std::string& message);

}  // namespace wire

}  // namespace vend::rir
