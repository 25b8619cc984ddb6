// binders.hpp — the members of the IP transport classes, bound by setup/transport_classes.cpp where
// each class is declared.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::ip {

void bindTcpListenerBaseDriver(qv::ClassDef& c);  // tcp_listener_base.cpp
void bindEthBaseDriver(qv::ClassDef& c);          // eth_base.cpp
void bindHttpBaseDriver(qv::ClassDef& c);         // http_base.cpp (and the scan below)
void bindHttpScan(qv::ClassDef& c);               // http_scan.cpp
void bindUdpBaseDriver(qv::ClassDef& c);          // udp_base.cpp (and the discovery below)
void bindUdpDiscovery(qv::ClassDef& c);           // udp_discovery.cpp
void bindTcpMasterDriver(qv::ClassDef& c);        // tcp_master.cpp

}  // namespace fw::ip
