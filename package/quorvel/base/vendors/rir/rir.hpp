// rir.hpp — the RIR family (RIR master protocol, RIR-IP, Balluff web master, RIR-USB):
// one set-up step per class and the binders of the operations still to be written.
#pragma once
#include "vendors/common/declare.hpp"

namespace vend::rir {

// setup.cpp: declares one top-level class (with its nested classes) and binds it in the module;
// vendors/module.cpp calls these in the module's class order.
void makeRirMasterDriver();
void makeRirCommDriver();
void makeRirIpCommDriver();
void makeRirIpBaseDriver();
void makeRirIpMasterDriver();
void makeBalluffMasterDriver();
void makeRirIp();
void makeRirUsbSerialBaseDriver();
void makeRirUsbCommDriver();
void makeRirUsbSerialMasterDriver();
void makeRirUsbSerial();

// rir_master.cpp (and the files it binds from): RirMasterDriver's members.
void bindRirMasterDriver(qv::ClassDef& c);

// The check of a received telegram that every RIR transport applies (_processTMGmsg): the triple
// (payload, code, port), or (None, answer from its code on, None) for a code not in `confCode`
// (an int, hexadecimal text or a collection of ints); DriverException for a malformed telegram.
py::tuple checkTelegram(py::handle ret, py::handle confCode, bool retPort);
// The codes that `confCode` accepts (an int, hexadecimal text or a collection of ints).
std::vector<int> acceptedCodes(py::handle confCode);
// After a refused answer: one that confirms another request (a late one) leaves this request's own
// answer still on its way, owed on `link` for `key`, for the next exchange to wait out.
void oweWhenAnotherRequests(py::handle link, py::handle key, py::handle answer, const std::vector<int>& codes);

// rir_ip_base.cpp: drops what the RIR-IP master at `address` sent before a telegram sequence starts
// (answers to requests given up on, copies), filing events, streams and other masters' answers as
// every receive does. The caller holds the socket lock.
void dropLeftoversOf(py::handle base, py::handle address);

// The transports' binders, one per class, each in the file that holds the class's bodies.
void bindRirIpCommDriver(qv::ClassDef& c);
void bindRirIpBaseDriver(qv::ClassDef& c);
void bindRirIpMasterCommands(qv::ClassDef& c);
void bindRirIpMasterDriver(qv::ClassDef& c);
void bindBalluffMasterCommandsV1(qv::ClassDef& c);
void bindBalluffMasterCommandsV2(qv::ClassDef& c);
void bindBalluffMasterDriver(qv::ClassDef& c);
void bindRirIp(qv::ClassDef& c);
void bindRirUsbSerialBaseDriver(qv::ClassDef& c);
void bindRirUsbCommDriver(qv::ClassDef& c);
void bindRirUsbMasterCommands(qv::ClassDef& c);
void bindSensorStatus(qv::ClassDef& c);
void bindRirUsbSerialMasterDriver(qv::ClassDef& c);
void bindRirUsbSerial(qv::ClassDef& c);

}  // namespace vend::rir
