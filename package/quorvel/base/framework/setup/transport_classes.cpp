// transport_classes.cpp — the transport classes (IP, Bluetooth LE, USB serial), the communication
// mixins and the TCP master: bases, class data and operation surfaces. Bodies live in comm/, ip/
// and serial_ble/. Exercised by tests/framework/test_transport_classes.py.
#include "framework/comm/ops.hpp"
#include "framework/init.hpp"
#include "framework/ip/ops.hpp"
#include "framework/serial_ble/ops.hpp"

namespace fw {

namespace {

using py::arg;

// Bases are module globals, read when each class is made.
py::object base(const char* name) {
  return qv::global(name);
}

py::none none() {
  return py::none();
}

void makeTcpListenerBaseDriver() {
  namespace op = ip::tcp_listener_base_driver;
  qv::ClassDef("TcpListenerBaseDriver", {base("IoddBaseDriver")}, "TCP listener base driver")
      .def("__init__", op::init, arg("driverPaths") = none(), arg("options") = none(),
           arg("portNumbering") = 0, arg("timeout") = 5.0)
      .def("_startListener", op::_startListener, arg("address"), arg("port"), arg("netAddr"), arg("name"),
           arg("threadList"), arg("portAdr"), arg("portList"), arg("subscribedPorts"), arg("listener"),
           arg("dtMs") = none(), arg("dtMsAdr") = none(), arg("listenerDtMs") = none(), arg("shared") = false,
           py::doc("Starts listener if not started and adds port to listener"))
      .def("_stopListener", op::_stopListener, arg("address"), arg("port"), arg("netAddr"), arg("name"),
           arg("threadList"), arg("portAdr"), arg("portList"), arg("subscribedPorts"),
           arg("dtMsAdr") = none(), arg("listenerDtMs") = none(), arg("shared") = none(),
           py::doc("Removes port from listener and stops listener if nothing to listen"))
      .def_static("_initCallbackIp", op::_initCallbackIp, arg("address"))
      .create();
}

void makeEthBaseDriver() {
  namespace op = ip::eth_base_driver;
  qv::ClassDef("EthBaseDriver", {}, "Ethernet base driver")
      .def("__init__", op::init)
      .def_static("exist", op::exist, arg("searchPaths") = none())
      .def("refreshOptions", op::refreshOptions, arg("options"))
      .create();
}

void makeHttpBaseDriver() {
  namespace op = ip::http_base_driver;
  qv::ClassDef http("HttpBaseDriver", {base("EthBaseDriver"), base("IoddBaseDriver")}, "Http base driver.");
  qv::ClassDef reqMode("ReqMode", {base("IntEnum")}, "Request mode");
  reqMode.attr("REQ_GET", 0).attr("REQ_POST", 1).attr("REQ_DELETE", 2);
  http.nested(reqMode);
  http.def("__init__", op::init, arg("driverPaths") = none(), arg("options") = none(),
           arg("portNumbering") = 0, arg("timeout") = 5.0)
      .def("close", op::close)
      .def("isConnected", op::isConnected, arg("address"))
      .def("addConnected", op::addConnected, arg("address"))
      .def("removeConnected", op::removeConnected, arg("address"))
      .def("discover", op::discover, arg("address") = none(), arg("options") = none(), arg("match") = none(),
           arg("macStart") = none())
      .def("initHttp", op::initHttp, arg("maxsize") = 3, py::doc("Initialize http manager."))
      .def("getHttp", op::getHttp, arg("addr"), arg("headers"), arg("timeout") = 0,
           py::doc("Read http address"))
      .def("postHttp", op::postHttp, arg("addr"), arg("body"), arg("headers"), arg("timeout") = 0,
           py::doc("Post http address"))
      .def("deleteHttp", op::deleteHttp, arg("addr"), arg("body"), arg("headers"), arg("timeout") = 0,
           py::doc("Delete http address"))
      .def("_reqHttp", op::_reqHttp, arg("meth"), arg("addr"), arg("body"), arg("headers"),
           arg("timeout") = 0)
      .def("_sendRcv", op::_sendRcv, arg("address"), arg("adr"), arg("data"), arg("stat") = none(),
           arg("auth") = none(), arg("noLock") = false, arg("timeout") = 0, arg("wait") = 0,
           arg("req") = none())
      .def_static("_getBroadcastIP", op::_getBroadcastIP, arg("ipAddr"), arg("netmask"))
      .def_static("_checkMacs", op::_checkMacs, arg("ipaddr"), arg("rng"), arg("blacklist") = none(),
                  arg("maxNumParallel") = 32)
      .def_static("_macThreadId", op::_macThreadId, arg("addr"), arg("macs"), arg("sema"))
      .def_static("_getMac", op::_getMac, arg("addr"))
      .def("_checkPing", op::_checkPing, arg("ipaddrs"), arg("blacklist") = none(),
           arg("maxNumParallel") = 32)
      .def("_pingThreadId", op::_pingThreadId, arg("addr"), arg("infos"), arg("blacklist"), arg("sema"))
      .create();
}

void makeUdpBaseDriver() {
  namespace op = ip::udp_base_driver;
  qv::ClassDef("UdpBaseDriver", {base("EthBaseDriver")}, "UDP base driver")
      .def("__init__", op::init, arg("udpPort"), arg("driverPaths") = none(), arg("options") = none(),
           arg("portNumbering") = 0, arg("timeout") = 2.3)
      .def("close", op::close)
      .def("initUdp", op::initUdp, arg("bindPort"))
      .def("setUdpTimeout", op::setUdpTimeout, arg("secs") = none(), py::doc("Set timeout."))
      .def("_udpDiscover", op::_udpDiscover, arg("udp"), arg("address") = none(), arg("options") = none(),
           arg("match") = none())
      .def("_processDiscoverRet", op::_processDiscoverRet, arg("data"), arg("addr"))
      .def("_processDiscoverData", op::_processDiscoverData, arg("data"), arg("addr"),
           arg("options") = none())
      .def("_clearBuffer", op::_clearBuffer, arg("logInfo") = true)
      .create();
}

void makeBleBaseDriver() {
  namespace op = serial_ble::ble_base_driver;
  qv::ClassDef("BleBaseDriver", {base("IoddBaseDriver")}, "Bluetooth LE base driver")
      // Process-wide: refreshOptions and checkBluetooth write them on the class.
      .attr("_discoverTimeout", 15.0)
      .attr("_checkSta", false)
      .def("__init__", op::init, arg("driverPaths") = none(), arg("options") = none(),
           arg("portNumbering") = 0)
      .def("close", op::close)
      .def("refreshOptions", op::refreshOptions, arg("options"))
      .def("_bleDiscover", op::_bleDiscover, arg("address") = none(), arg("options") = none(),
           arg("match") = none())
      .def_static("exist", op::exist, arg("searchPaths") = none())
      .def_static("checkBluetooth", op::checkBluetooth)
      .create();
}

void makeBleMasterDriver() {
  namespace op = serial_ble::ble_master_driver;
  qv::ClassDef ble("BleMasterDriver", {}, "Bluetooth LE master driver");
  ble.attr("_minConnectTimeout", 41.0)
      .def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options") = none(),
           arg("connect") = false)
      .def("hasConnectionError", op::hasConnectionError);
  // The coroutine function itself is what hybrid_method wraps; retries and delay are keyword-only.
  py::object reconnect = qv::detail::owned(qv::function("reconnect", op::reconnect, arg("self"), arg("options") = none(),
                                                       py::kw_only(), arg("retries") = 0, arg("delay") = 3.0,
                                                       py::doc("Reconnect master.")));
  py::object wrapped = base("hybrid_method")(reconnect);
  // A C++ function has no class to name it after; give the wrapper the name a class body would.
  wrapped.attr(QV_ID("__qualname__")) = "BleMasterDriver.reconnect";
  ble.attr("reconnect", wrapped)
      .def("_devDisconnectedCb", op::_devDisconnectedCb, arg("client"))
      .def("_initAfterConnect", op::_initAfterConnect, arg("client"))
      .def("_cleanupBeforeDisonnect", op::_cleanupBeforeDisonnect, arg("client"))
      .create();
}

void makeCommDriver() {
  namespace op = comm::comm_driver;
  qv::ClassDef("CommDriver", {}, "Generic communication driver.")
      .def("__init__", op::init)
      .def("_processEventRir", op::_processEventRir, arg("ret"), arg("address") = none())
      .def("_processEvent", op::_processEvent, arg("port"), arg("ret"), arg("address"), arg("parseRawEvent"),
           arg("processMasterEvents") = none(), arg("store") = true)
      .def("_processMasterEventsState", op::_processMasterEventsState, arg("mode"), arg("code"),
           arg("instance"), arg("address"), arg("port"))
      .def("_checkUpdateEvents", op::_checkUpdateEvents, arg("address") = none())
      .def_static("_processEventEx", op::_processEventEx, arg("port"), arg("ret"), arg("address"),
                  arg("events"), arg("eventOrder"), arg("eventCounters"), arg("eventBufferSize"),
                  arg("parseRawEvent"), arg("processMasterEventsState"), arg("store"))
      .def_static("_parseRirRawEvent", op::_parseRirRawEvent, arg("ret"), arg("port"), arg("address"),
                  arg("eventCounters"))
      .def_static("_parseRestEvent", op::_parseRestEvent, arg("ret"), arg("port"), arg("address"),
                  arg("eventCounters"))
      .create();
}

void makeUsbCommDriver() {
  namespace op = comm::usb_comm_driver;
  qv::ClassDef("UsbCommDriver", {base("CommDriver")}, "Generic USB communication driver.")
      .def("__init__", op::init)
      .def("clearStreamBuffer", op::clearStreamBuffer)
      .def("getStreamBuffer", op::getStreamBuffer)
      .def("_processEvent", op::_processEvent, arg("port"), arg("ret"), arg("address"), arg("parseRawEvent"),
           arg("processMasterEvents") = none(), arg("store") = true)
      .def("_processUsbMasterRirEventsState", op::_processUsbMasterRirEventsState, arg("mode"), arg("code"),
           arg("instance"), arg("address"), arg("port"))
      .def("_processUsbMasterStdEventsState", op::_processUsbMasterStdEventsState, arg("mode"), arg("code"),
           arg("instance"), arg("address"), arg("port"))
      .def("_getStatusEventAvailableFromBuffer", op::_getStatusEventAvailableFromBuffer, arg("port") = none(),
           py::doc("Returns event available of event buffer."))
      .create();
}

void makeIpCommDriver() {
  namespace op = comm::ip_comm_driver;
  qv::ClassDef("IpCommDriver", {base("CommDriver")}, "Generic IP communication driver.")
      .def("__init__", op::init)
      .def("hasConnectionError", op::hasConnectionError, arg("address") = none(),
           py::doc("Returns connection error state."))
      .def("getLostDeviceInfo", op::getLostDeviceInfo, arg("address"), arg("port"))
      .def("clearStatus", op::clearStatus, arg("address"), arg("port"))
      .def("_getWrongDeviceInfo", op::_getWrongDeviceInfo, arg("address"), arg("port"))
      .def("_readEventBuffer", op::_readEventBuffer, arg("address"), arg("port") = none())
      .def("_processEvent", op::_processEvent, arg("port"), arg("ret"), arg("address"), arg("parseRawEvent"),
           arg("processMasterEvents") = none(), arg("store") = true)
      .def("_processIpMasterRirEventsState", op::_processIpMasterRirEventsState, arg("mode"), arg("code"),
           arg("instance"), arg("address"), arg("port"))
      .def("_processIpMasterStdEventsState", op::_processIpMasterStdEventsState, arg("mode"), arg("code"),
           arg("instance"), arg("address"), arg("port"))
      .def("_getStatusEventAvailableFromBuffer", op::_getStatusEventAvailableFromBuffer, arg("address"),
           arg("port") = none(), arg("numPorts") = 0, py::doc("Returns event available of event buffer."))
      .def("_tryGetMasterInfo", op::_tryGetMasterInfo, arg("addr"))
      .create();
}

void makeIpMasterDriver() {
  namespace op = comm::ip_master_driver;
  qv::ClassDef("IpMasterDriver", {}, "IP master driver.")
      .def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options") = none(),
           arg("connect") = false)
      .def("clearStreamBuffer", op::clearStreamBuffer)
      .def("getStreamBuffer", op::getStreamBuffer)
      .def("hasConnectionError", op::hasConnectionError)
      .def("getLostDeviceInfo", op::getLostDeviceInfo, arg("port"))
      .def("clearStatus", op::clearStatus, arg("port"))
      .def("_getWrongDeviceInfo", op::_getWrongDeviceInfo, arg("port"))
      .create();
}

void makeTcpMasterDriver() {
  namespace op = ip::tcp_master_driver;
  qv::ClassDef("TcpMasterDriver", {base("IpMasterDriver"), base("IoddMasterDriver")}, "TCP master driver")
      .def("__init__", op::init, arg("baseDrv"), arg("address"), arg("port"), arg("options") = none(),
           arg("connect") = false, arg("defTimeout") = 2.0, arg("defRecvRetries") = 30)
      .def("connect", op::connect, arg("options") = none(), arg("check") = false, arg("activatePorts") = true)
      .def("tcpReconnect", op::tcpReconnect, py::doc("Reconnect TCP socket"))
      .def("connected", op::connected)
      .def("disconnect", op::disconnect, arg("options") = none(), arg("force") = false,
           arg("removeDriverOrigin") = false, arg("check") = false)
      .def("refreshOptions", op::refreshOptions, arg("options"))
      .def("_tcpWriteRead", op::_tcpWriteRead, arg("data"), arg("num") = none(), arg("noLock") = false)
      .def("_tcpWriteReadLock", op::_tcpWriteReadLock, arg("data"), arg("num") = none())
      .def("_tcpWriteReadNoLock", op::_tcpWriteReadNoLock, arg("data"), arg("num") = none())
      .def("_tcpWriteNoLock", op::_tcpWriteNoLock, arg("data"))
      .def("_tcpReadNoLock", op::_tcpReadNoLock, arg("num"))
      .def("_connect", op::_connect)
      .create();
}

void makeSerialBaseDriver() {
  namespace op = serial_ble::serial_base_driver;
  qv::ClassDef("SerialBaseDriver", {base("IoddBaseDriver")}, "USB serial base driver.")
      .def("__init__", op::init, arg("driverPaths") = none(), arg("options") = none(),
           arg("portNumbering") = 0)
      .def("getMaster", op::getMaster, arg("target"), arg("options") = none(), arg("connect") = false)
      .def("getMasterInfo", op::getMasterInfo, arg("address"))
      .def("_getMasterInfo", op::_getMasterInfo, arg("address"), arg("options") = none(),
           arg("noLock") = false)
      .def("_getSerialMasters", op::_getSerialMasters, arg("usbvid"), arg("usbpid"), arg("address") = none(),
           arg("options") = none(), arg("match") = none(), arg("info") = none(), arg("noLock") = false)
      .def_static("exist", op::exist, arg("searchPaths") = none())
      .def_static("_usbToNameCode", op::_usbToNameCode, arg("vid"), arg("pid"))
      .create();
}

void makeUsbSerialMasterDriver() {
  namespace op = serial_ble::usb_serial_master_driver;
  qv::ClassDef("UsbSerialMasterDriver", {}, "USB master driver.")
      .def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options") = none(),
           arg("connect") = false, arg("defTimeout") = 2.3, arg("defRecvRetries") = 3)
      .def("connect", op::connect, arg("options") = none(), arg("check") = false, arg("activatePorts") = true)
      .def("connected", op::connected)
      .def("disconnect", op::disconnect, arg("options") = none(), arg("force") = false,
           arg("removeDriverOrigin") = false, arg("check") = false)
      .def("reconnect", op::reconnect, arg("options") = none())
      .def("refreshOptions", op::refreshOptions, arg("options"))
      .def("getUsbMasterInfo", op::getUsbMasterInfo, arg("options") = none(), arg("noLock") = false,
           py::doc("Retrieve USB master information."))
      .def("clearStatus", op::clearStatus, arg("port"))
      .def("disableEventChecking", op::disableEventChecking)
      .def("enableEventChecking", op::enableEventChecking)
      .def("hasConnectionError", op::hasConnectionError)
      .def("_reconfigurePorts", op::_reconfigurePorts, arg("modes"), arg("dioModes"))
      .def("_getWrongDeviceInfo", op::_getWrongDeviceInfo, arg("port"))
      .def("_readEventBuffer", op::_readEventBuffer, arg("port") = none(), py::doc("Read event from buffer."))
      .create();
}

void makeUsbSerial() {
  namespace op = serial_ble::usb_serial;
  qv::ClassDef("UsbSerial", {base("CommonDrv")}, "USB IO-Link driver.")
      .def("__init__", op::init, arg("master"), arg("port"), arg("iodd"))
      .def("connected", op::connected)
      .def("disconnect", op::disconnect, arg("options") = none(), arg("iodd") = none())
      .def("connect", op::connect, arg("options") = none(), arg("iodd") = none())
      .def("read", op::read, arg("index"), arg("subIdx") = 0, arg("simAccessRightsCheck") = true,
           arg("data") = none())
      .def("write", op::write, arg("index"), arg("subIdx"), arg("data"), arg("simAccessRightsCheck") = true,
           arg("simWriteValueCheck") = true)
      .def("_updateTimeout", op::_updateTimeout, arg("minTimeout"))
      .def("__repr__", op::repr, py::doc("Returns the object data in JSON format"))
      .create();
}

}  // namespace

void initTransportClasses(py::module_& m) {
  (void)m;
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
