// transport_classes.cpp — the transport classes (IP, Bluetooth LE, USB serial), the communication
// mixins and the TCP master: name, bases, docstring, class data and member order of each. Members are
// bound by the binders in comm/, ip/ and serial_ble/. Exercised by
// tests/framework/test_transport_classes.py.
#include "framework/comm/binders.hpp"
#include "framework/init.hpp"
#include "framework/ip/binders.hpp"
#include "framework/serial_ble/binders.hpp"

namespace fw {

namespace transport_classes {

// Bases are module globals, read when each class is made.
py::object base(const char* name) {
  return qv::global(name);
}

void makeTcpListenerBaseDriver() {
  qv::ClassDef c("TcpListenerBaseDriver", {base("IoddBaseDriver")}, "TCP listener base driver");
  c.order({"__init__", "_startListener", "_stopListener", "_initCallbackIp"});
  ip::bindTcpListenerBaseDriver(c);
  c.create();
}

void makeEthBaseDriver() {
  qv::ClassDef c("EthBaseDriver", {}, "Ethernet base driver");
  c.order({"__init__", "exist", "refreshOptions"});
  ip::bindEthBaseDriver(c);
  c.create();
}

void makeHttpBaseDriver() {
  qv::ClassDef c("HttpBaseDriver", {base("EthBaseDriver"), base("IoddBaseDriver")}, "Http base driver.");
  c.order({"ReqMode", "__init__", "close", "isConnected", "addConnected", "removeConnected", "discover",
           "initHttp", "getHttp", "postHttp", "deleteHttp", "_reqHttp", "_sendRcv", "_getBroadcastIP",
           "_checkMacs", "_macThreadId", "_getMac", "_checkPing", "_pingThreadId"});
  qv::ClassDef reqMode("ReqMode", {base("IntEnum")}, "Request mode");
  reqMode.order({"REQ_GET", "REQ_POST", "REQ_DELETE"});
  reqMode.attr("REQ_GET", 0).attr("REQ_POST", 1).attr("REQ_DELETE", 2);
  c.nested(reqMode);
  ip::bindHttpBaseDriver(c);
  c.create();
}

void makeUdpBaseDriver() {
  qv::ClassDef c("UdpBaseDriver", {base("EthBaseDriver")}, "UDP base driver");
  c.order({"__init__", "close", "initUdp", "setUdpTimeout", "_udpDiscover", "_processDiscoverRet",
           "_processDiscoverData", "_clearBuffer"});
  ip::bindUdpBaseDriver(c);
  c.create();
}

void makeBleBaseDriver() {
  qv::ClassDef c("BleBaseDriver", {base("IoddBaseDriver")}, "Bluetooth LE base driver");
  c.order({"_discoverTimeout", "_checkSta", "__init__", "close", "refreshOptions", "_bleDiscover", "exist",
           "checkBluetooth"});
  // Process-wide: refreshOptions and checkBluetooth write them on the class.
  c.attr("_discoverTimeout", 15.0).attr("_checkSta", false);
  serial_ble::bindBleBaseDriver(c);
  c.create();
}

void makeBleMasterDriver() {
  qv::ClassDef c("BleMasterDriver", {}, "Bluetooth LE master driver");
  c.order({"_minConnectTimeout", "__init__", "hasConnectionError", "reconnect", "_devDisconnectedCb",
           "_initAfterConnect", "_cleanupBeforeDisonnect"});
  c.attr("_minConnectTimeout", 41.0);
  serial_ble::bindBleMasterDriver(c);
  c.create();
}

void makeCommDriver() {
  qv::ClassDef c("CommDriver", {}, "Generic communication driver.");
  c.order({"__init__", "_processEventRir", "_processEvent", "_processMasterEventsState", "_checkUpdateEvents",
           "_processEventEx", "_parseRirRawEvent", "_parseRestEvent"});
  comm::bindCommDriverEvents(c);
  comm::bindCommDriverParsers(c);
  c.create();
}

void makeUsbCommDriver() {
  qv::ClassDef c("UsbCommDriver", {base("CommDriver")}, "Generic USB communication driver.");
  c.order({"__init__", "clearStreamBuffer", "getStreamBuffer", "_processEvent",
           "_processUsbMasterRirEventsState", "_processUsbMasterStdEventsState",
           "_getStatusEventAvailableFromBuffer"});
  comm::bindUsbCommDriver(c);
  c.create();
}

void makeIpCommDriver() {
  qv::ClassDef c("IpCommDriver", {base("CommDriver")}, "Generic IP communication driver.");
  c.order({"__init__", "hasConnectionError", "getLostDeviceInfo", "clearStatus", "_getWrongDeviceInfo",
           "_readEventBuffer", "_processEvent", "_processIpMasterRirEventsState",
           "_processIpMasterStdEventsState", "_getStatusEventAvailableFromBuffer", "_tryGetMasterInfo"});
  comm::bindIpCommDriver(c);
  c.create();
}

void makeIpMasterDriver() {
  qv::ClassDef c("IpMasterDriver", {}, "IP master driver.");
  c.order({"__init__", "clearStreamBuffer", "getStreamBuffer", "hasConnectionError", "getLostDeviceInfo",
           "clearStatus", "_getWrongDeviceInfo"});
  comm::bindIpMasterDriver(c);
  c.create();
}

void makeTcpMasterDriver() {
  qv::ClassDef c("TcpMasterDriver", {base("IpMasterDriver"), base("IoddMasterDriver")}, "TCP master driver");
  c.order({"__init__", "connect", "tcpReconnect", "connected", "disconnect", "refreshOptions",
           "_tcpWriteRead", "_tcpWriteReadLock", "_tcpWriteReadNoLock", "_tcpWriteNoLock", "_tcpReadNoLock",
           "_connect"});
  ip::bindTcpMasterDriver(c);
  c.create();
}

void makeSerialBaseDriver() {
  qv::ClassDef c("SerialBaseDriver", {base("IoddBaseDriver")}, "USB serial base driver.");
  c.order({"__init__", "getMaster", "getMasterInfo", "_getMasterInfo", "_getSerialMasters", "exist",
           "_usbToNameCode"});
  serial_ble::bindSerialBaseDriver(c);
  c.create();
}

void makeUsbSerialMasterDriver() {
  qv::ClassDef c("UsbSerialMasterDriver", {}, "USB master driver.");
  c.order({"__init__", "connect", "connected", "disconnect", "reconnect", "refreshOptions",
           "getUsbMasterInfo", "clearStatus", "disableEventChecking", "enableEventChecking",
           "hasConnectionError", "_reconfigurePorts", "_getWrongDeviceInfo", "_readEventBuffer"});
  serial_ble::bindUsbSerialMasterDriver(c);
  c.create();
}

void makeUsbSerial() {
  qv::ClassDef c("UsbSerial", {base("CommonDrv")}, "USB IO-Link driver.");
  c.order({"__init__", "connected", "disconnect", "connect", "read", "write", "_updateTimeout", "__repr__"});
  serial_ble::bindUsbSerial(c);
  c.create();
}

}  // namespace transport_classes

void initTransportClasses(py::module_& m) {
  (void)m;
  using namespace transport_classes;
  makeTcpListenerBaseDriver();
  makeEthBaseDriver();
  makeHttpBaseDriver();
  makeUdpBaseDriver();
  makeBleBaseDriver();
  makeBleMasterDriver();
  makeCommDriver();
  makeUsbCommDriver();
  makeIpCommDriver();
  makeIpMasterDriver();
  makeTcpMasterDriver();
  makeSerialBaseDriver();
  makeUsbSerialMasterDriver();
  makeUsbSerial();
}

}  // namespace fw
