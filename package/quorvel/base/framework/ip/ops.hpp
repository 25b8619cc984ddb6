// ops.hpp — operations of the IP transport classes TcpListenerBaseDriver, EthBaseDriver,
// HttpBaseDriver, UdpBaseDriver and TcpMasterDriver; one namespace per class (bound in setup/).
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::ip {

namespace tcp_listener_base_driver {
py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering,
                py::object timeout);
py::object _startListener(py::object self, py::object address, py::object port, py::object netAddr,
                          py::object name, py::object threadList, py::object portAdr, py::object portList,
                          py::object subscribedPorts, py::object listener, py::object dtMs,
                          py::object dtMsAdr, py::object listenerDtMs, py::object shared);
py::object _stopListener(py::object self, py::object address, py::object port, py::object netAddr,
                         py::object name, py::object threadList, py::object portAdr, py::object portList,
                         py::object subscribedPorts, py::object dtMsAdr, py::object listenerDtMs,
                         py::object shared);
py::object _initCallbackIp(py::object address);
}  // namespace tcp_listener_base_driver

namespace eth_base_driver {
py::object init(py::object self);
py::object exist(py::object searchPaths);
py::object refreshOptions(py::object self, py::object options);
}  // namespace eth_base_driver

namespace http_base_driver {
py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering,
                py::object timeout);
py::object close(py::object self);
py::object isConnected(py::object self, py::object address);
py::object addConnected(py::object self, py::object address);
py::object removeConnected(py::object self, py::object address);
py::object discover(py::object self, py::object address, py::object options, py::object match,
                    py::object macStart);
py::object initHttp(py::object self, py::object maxsize);
py::object getHttp(py::object self, py::object addr, py::object headers, py::object timeout);
py::object postHttp(py::object self, py::object addr, py::object body, py::object headers,
                    py::object timeout);
py::object deleteHttp(py::object self, py::object addr, py::object body, py::object headers,
                      py::object timeout);
py::object _reqHttp(py::object self, py::object meth, py::object addr, py::object body, py::object headers,
                    py::object timeout);
py::object _sendRcv(py::object self, py::object address, py::object adr, py::object data, py::object stat,
                    py::object auth, py::object noLock, py::object timeout, py::object wait, py::object req);
py::object _getBroadcastIP(py::object ipAddr, py::object netmask);
py::object _checkMacs(py::object ipaddr, py::object rng, py::object blacklist, py::object maxNumParallel);
py::object _macThreadId(py::object addr, py::object macs, py::object sema);
py::object _getMac(py::object addr);
py::object _checkPing(py::object self, py::object ipaddrs, py::object blacklist, py::object maxNumParallel);
py::object _pingThreadId(py::object self, py::object addr, py::object infos, py::object blacklist,
                         py::object sema);
}  // namespace http_base_driver

namespace udp_base_driver {
py::object init(py::object self, py::object udpPort, py::object driverPaths, py::object options,
                py::object portNumbering, py::object timeout);
py::object close(py::object self);
py::object initUdp(py::object self, py::object bindPort);
py::object setUdpTimeout(py::object self, py::object secs);
py::object _udpDiscover(py::object self, py::object udp, py::object address, py::object options,
                        py::object match);
py::object _processDiscoverRet(py::object self, py::object data, py::object addr);
py::object _processDiscoverData(py::object self, py::object data, py::object addr, py::object options);
py::object _clearBuffer(py::object self, py::object logInfo);
}  // namespace udp_base_driver

namespace tcp_master_driver {
py::object init(py::object self, py::object baseDrv, py::object address, py::object port, py::object options,
                py::object connect, py::object defTimeout, py::object defRecvRetries);
py::object connect(py::object self, py::object options, py::object check, py::object activatePorts);
py::object tcpReconnect(py::object self);
py::object connected(py::object self);
py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check);
py::object refreshOptions(py::object self, py::object options);
py::object _tcpWriteRead(py::object self, py::object data, py::object num, py::object noLock);
py::object _tcpWriteReadLock(py::object self, py::object data, py::object num);
py::object _tcpWriteReadNoLock(py::object self, py::object data, py::object num);
py::object _tcpWriteNoLock(py::object self, py::object data);
py::object _tcpReadNoLock(py::object self, py::object num);
py::object _connect(py::object self);
}  // namespace tcp_master_driver

}  // namespace fw::ip
