// ifm.hpp — the ifm family (IP and USB):
// one set-up step per class and the binders of the operations still to be written.
#pragma once
#include "vendors/common/declare.hpp"

namespace vend::ifm {

// setup.cpp: declares one top-level class (with its nested classes) and binds it in the module;
// vendors/module.cpp calls these in the module's class order.
void makeIfmCommDriver();
void makeIfmBaseDriver();
void makeIfmIpCommDriver();
void makeIfmIpBaseDriver();
void makeIfmMasterDriver();
void makeIfmIpMasterDriver();
void makeIfmIp();
void makeIfmUsbSerialBaseDriver();
void makeIfmUsbCommDriver();
void makeIfmUsbSerialMasterDriver();
void makeIfmUsbSerial();

// ifm_request.cpp: the requests, the binding of the comm class (its tree look-ups in ifm_tree.cpp),
// the base-driver mixin, the response-code look-ups.
void bindIfmCommDriver(qv::ClassDef& c);
void bindIfmBaseDriver(qv::ClassDef& c);
void bindIfmResponseCodes(qv::ClassDef& c);
// ifm_master_tree.cpp: IfmMasterDriver's addresses, bound requests, tree values and subscriptions.
void bindIfmMasterTree(qv::ClassDef& c);
// ifm_master_ports.cpp: port mode and status, port configuration and count, activation hooks, ISDU.
void bindIfmMasterPorts(qv::ClassDef& c);
// ifm_master_pd.cpp: process data and digital I/O.
void bindIfmMasterPd(qv::ClassDef& c);
// The bytes of a value the master holds as hexadecimal text; any other value fails as bytes.fromhex
// fails.
py::bytes hexData(py::handle value);
// ifm_master_events.cpp: event reading and the pending-event check.
void bindIfmMasterEvents(qv::ClassDef& c);
// ifm_master_info.cpp: device identification and the multi-data read.
void bindIfmMasterInfo(qv::ClassDef& c);
// ifm_master_ds.cpp: data storage and the streaming set-up.
void bindIfmMasterDs(qv::ClassDef& c);
// ifm_commands.cpp: the master's command set.
void bindIfmMasterCommands(qv::ClassDef& c);

// ifm_usb.cpp: the USB family's classes and the framed exchange.
void bindIfmUsbSerialBaseDriver(qv::ClassDef& c);
void bindIfmUsbCommDriver(qv::ClassDef& c);
void bindIfmUsbSerialMasterDriver(qv::ClassDef& c);
void bindIfmUsbSerial(qv::ClassDef& c);

// ifm_ip_base.cpp: the IP family's comm mixin and base driver (options, masters, the HTTP exchange).
void bindIfmIpCommDriver(qv::ClassDef& c);
void bindIfmIpBaseDriver(qv::ClassDef& c);
// ifm_ip_listener.cpp: the base driver's listener registry, push listener and timer samples.
void bindIfmIpListener(qv::ClassDef& c);
// ifm_ip_master.cpp: the IP master's life cycle, status, callback address and event subscriptions.
void bindIfmIpMasterDriver(qv::ClassDef& c);
// ifm_ip_stream.cpp: the IP master's process-data streaming and timer subscriptions.
void bindIfmIpStream(qv::ClassDef& c);
// ifm_ip_device.cpp: the IP device class.
void bindIfmIp(qv::ClassDef& c);

namespace ipbase {
// The IP base driver's options of its own keys ("timeout", "maxConnections", ...), without the inherited
// steps; a new time-out swaps the pool.
void ownOptions(py::handle self, py::handle options);
}  // namespace ipbase

}  // namespace vend::ifm
