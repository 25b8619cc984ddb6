// pending.cpp — communication-layer operations whose bodies are not written yet; each raises
// NotImplementedYet naming itself.
#include "framework/comm/ops.hpp"

namespace fw::comm {

namespace {
[[noreturn]] void pending(const char* op) {
  qv::raiseT("NotImplementedYet", op);
}
using O = py::object;
}  // namespace

namespace comm_driver {
O init(O) {
  pending("CommDriver.__init__");
}
O _processEventRir(O, O, O) {
  pending("CommDriver._processEventRir");
}
O _processEventEx(O, O, O, O, O, O, O, O, O, O) {
  pending("CommDriver._processEventEx");
}
O _parseRirRawEvent(O, O, O, O) {
  pending("CommDriver._parseRirRawEvent");
}
O _parseRestEvent(O, O, O, O) {
  pending("CommDriver._parseRestEvent");
}
}  // namespace comm_driver

namespace usb_comm_driver {
O init(O) {
  pending("UsbCommDriver.__init__");
}
O clearStreamBuffer(O) {
  pending("UsbCommDriver.clearStreamBuffer");
}
O getStreamBuffer(O) {
  pending("UsbCommDriver.getStreamBuffer");
}
O _processEvent(O, O, O, O, O, O, O) {
  pending("UsbCommDriver._processEvent");
}
O _processUsbMasterRirEventsState(O, O, O, O, O, O) {
  pending("UsbCommDriver._processUsbMasterRirEventsState");
}
O _processUsbMasterStdEventsState(O, O, O, O, O, O) {
  pending("UsbCommDriver._processUsbMasterStdEventsState");
}
O _getStatusEventAvailableFromBuffer(O, O) {
  pending("UsbCommDriver._getStatusEventAvailableFromBuffer");
}
}  // namespace usb_comm_driver

namespace ip_comm_driver {
O init(O) {
  pending("IpCommDriver.__init__");
}
O hasConnectionError(O, O) {
  pending("IpCommDriver.hasConnectionError");
}
O getLostDeviceInfo(O, O, O) {
  pending("IpCommDriver.getLostDeviceInfo");
}
O clearStatus(O, O, O) {
  pending("IpCommDriver.clearStatus");
}
O _getWrongDeviceInfo(O, O, O) {
  pending("IpCommDriver._getWrongDeviceInfo");
}
O _readEventBuffer(O, O, O) {
  pending("IpCommDriver._readEventBuffer");
}
O _processEvent(O, O, O, O, O, O, O) {
  pending("IpCommDriver._processEvent");
}
O _processIpMasterRirEventsState(O, O, O, O, O, O) {
  pending("IpCommDriver._processIpMasterRirEventsState");
}
O _processIpMasterStdEventsState(O, O, O, O, O, O) {
  pending("IpCommDriver._processIpMasterStdEventsState");
}
O _getStatusEventAvailableFromBuffer(O, O, O, O) {
  pending("IpCommDriver._getStatusEventAvailableFromBuffer");
}
O _tryGetMasterInfo(O, O) {
  pending("IpCommDriver._tryGetMasterInfo");
}
}  // namespace ip_comm_driver

namespace ip_master_driver {
O init(O, O, O, O, O) {
  pending("IpMasterDriver.__init__");
}
O clearStreamBuffer(O) {
  pending("IpMasterDriver.clearStreamBuffer");
}
O getStreamBuffer(O) {
  pending("IpMasterDriver.getStreamBuffer");
}
O hasConnectionError(O) {
  pending("IpMasterDriver.hasConnectionError");
}
O getLostDeviceInfo(O, O) {
  pending("IpMasterDriver.getLostDeviceInfo");
}
O clearStatus(O, O) {
  pending("IpMasterDriver.clearStatus");
}
O _getWrongDeviceInfo(O, O) {
  pending("IpMasterDriver._getWrongDeviceInfo");
}
}  // namespace ip_master_driver

}  // namespace fw::comm
