// pending.cpp — IP transport operations whose bodies are not written yet; each raises
// NotImplementedYet naming itself.
#include "framework/ip/ops.hpp"

namespace fw::ip {

namespace {
[[noreturn]] void pending(const char* op) {
  qv::raiseT("NotImplementedYet", op);
}
using O = py::object;
}  // namespace

namespace tcp_listener_base_driver {
O init(O, O, O, O, O) {
  pending("TcpListenerBaseDriver.__init__");
}
O _startListener(O, O, O, O, O, O, O, O, O, O, O, O, O, O) {
  pending("TcpListenerBaseDriver._startListener");
}
O _stopListener(O, O, O, O, O, O, O, O, O, O, O, O) {
  pending("TcpListenerBaseDriver._stopListener");
}
O _initCallbackIp(O) {
  pending("TcpListenerBaseDriver._initCallbackIp");
}
}  // namespace tcp_listener_base_driver

namespace eth_base_driver {
O init(O) {
  pending("EthBaseDriver.__init__");
}
O exist(O) {
  pending("EthBaseDriver.exist");
}
O refreshOptions(O, O) {
  pending("EthBaseDriver.refreshOptions");
}
}  // namespace eth_base_driver

namespace http_base_driver {
O init(O, O, O, O, O) {
  pending("HttpBaseDriver.__init__");
}
O close(O) {
  pending("HttpBaseDriver.close");
}
O isConnected(O, O) {
  pending("HttpBaseDriver.isConnected");
}
O addConnected(O, O) {
  pending("HttpBaseDriver.addConnected");
}
O removeConnected(O, O) {
  pending("HttpBaseDriver.removeConnected");
}
O discover(O, O, O, O, O) {
  pending("HttpBaseDriver.discover");
}
O initHttp(O, O) {
  pending("HttpBaseDriver.initHttp");
}
O getHttp(O, O, O, O) {
  pending("HttpBaseDriver.getHttp");
}
O postHttp(O, O, O, O, O) {
  pending("HttpBaseDriver.postHttp");
}
O deleteHttp(O, O, O, O, O) {
  pending("HttpBaseDriver.deleteHttp");
}
O _reqHttp(O, O, O, O, O, O) {
  pending("HttpBaseDriver._reqHttp");
}
O _sendRcv(O, O, O, O, O, O, O, O, O, O) {
  pending("HttpBaseDriver._sendRcv");
}
O _getBroadcastIP(O, O) {
  pending("HttpBaseDriver._getBroadcastIP");
}
O _checkMacs(O, O, O, O) {
  pending("HttpBaseDriver._checkMacs");
}
O _macThreadId(O, O, O) {
  pending("HttpBaseDriver._macThreadId");
}
O _getMac(O) {
  pending("HttpBaseDriver._getMac");
}
O _checkPing(O, O, O, O) {
  pending("HttpBaseDriver._checkPing");
}
O _pingThreadId(O, O, O, O, O) {
  pending("HttpBaseDriver._pingThreadId");
}
}  // namespace http_base_driver

namespace udp_base_driver {
O init(O, O, O, O, O, O) {
  pending("UdpBaseDriver.__init__");
}
O close(O) {
  pending("UdpBaseDriver.close");
}
O initUdp(O, O) {
  pending("UdpBaseDriver.initUdp");
}
O setUdpTimeout(O, O) {
  pending("UdpBaseDriver.setUdpTimeout");
}
O _udpDiscover(O, O, O, O, O) {
  pending("UdpBaseDriver._udpDiscover");
}
O _clearBuffer(O, O) {
  pending("UdpBaseDriver._clearBuffer");
}
}  // namespace udp_base_driver

namespace tcp_master_driver {
O init(O, O, O, O, O, O, O, O) {
  pending("TcpMasterDriver.__init__");
}
O connect(O, O, O, O) {
  pending("TcpMasterDriver.connect");
}
O tcpReconnect(O) {
  pending("TcpMasterDriver.tcpReconnect");
}
O connected(O) {
  pending("TcpMasterDriver.connected");
}
O disconnect(O, O, O, O, O) {
  pending("TcpMasterDriver.disconnect");
}
O refreshOptions(O, O) {
  pending("TcpMasterDriver.refreshOptions");
}
O _tcpWriteRead(O, O, O, O) {
  pending("TcpMasterDriver._tcpWriteRead");
}
O _tcpWriteReadLock(O, O, O) {
  pending("TcpMasterDriver._tcpWriteReadLock");
}
O _tcpWriteReadNoLock(O, O, O) {
  pending("TcpMasterDriver._tcpWriteReadNoLock");
}
O _tcpWriteNoLock(O, O) {
  pending("TcpMasterDriver._tcpWriteNoLock");
}
O _tcpReadNoLock(O, O) {
  pending("TcpMasterDriver._tcpReadNoLock");
}
O _connect(O) {
  pending("TcpMasterDriver._connect");
}
}  // namespace tcp_master_driver

}  // namespace fw::ip
