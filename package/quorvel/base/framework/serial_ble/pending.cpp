// pending.cpp — USB serial and Bluetooth LE operations whose bodies are not written yet; each
// raises NotImplementedYet naming itself (the coroutine operations as soon as they are called).
#include "framework/serial_ble/ops.hpp"

namespace fw::serial_ble {

namespace {
[[noreturn]] void pending(const char* op) {
  qv::raiseT("NotImplementedYet", op);
}
using O = py::object;
}  // namespace

namespace ble_base_driver {
O init(O, O, O, O) {
  pending("BleBaseDriver.__init__");
}
O close(O) {
  pending("BleBaseDriver.close");
}
O refreshOptions(O, O) {
  pending("BleBaseDriver.refreshOptions");
}
O _bleDiscover(O, O, O, O) {
  pending("BleBaseDriver._bleDiscover");
}
O exist(O) {
  pending("BleBaseDriver.exist");
}
O checkBluetooth() {
  pending("BleBaseDriver.checkBluetooth");
}
}  // namespace ble_base_driver

namespace ble_master_driver {
O init(O, O, O, O, O) {
  pending("BleMasterDriver.__init__");
}
O hasConnectionError(O) {
  pending("BleMasterDriver.hasConnectionError");
}
O reconnect(O, O, O, O) {
  pending("BleMasterDriver.reconnect");
}
}  // namespace ble_master_driver

namespace serial_base_driver {
O init(O, O, O, O) {
  pending("SerialBaseDriver.__init__");
}
O getMaster(O, O, O, O) {
  pending("SerialBaseDriver.getMaster");
}
O getMasterInfo(O, O) {
  pending("SerialBaseDriver.getMasterInfo");
}
O _getMasterInfo(O, O, O, O) {
  pending("SerialBaseDriver._getMasterInfo");
}
O _getSerialMasters(O, O, O, O, O, O, O, O) {
  pending("SerialBaseDriver._getSerialMasters");
}
O exist(O) {
  pending("SerialBaseDriver.exist");
}
O _usbToNameCode(O, O) {
  pending("SerialBaseDriver._usbToNameCode");
}
}  // namespace serial_base_driver

namespace usb_serial_master_driver {
O init(O, O, O, O, O, O, O) {
  pending("UsbSerialMasterDriver.__init__");
}
O connect(O, O, O, O) {
  pending("UsbSerialMasterDriver.connect");
}
O connected(O) {
  pending("UsbSerialMasterDriver.connected");
}
O disconnect(O, O, O, O, O) {
  pending("UsbSerialMasterDriver.disconnect");
}
O reconnect(O, O) {
  pending("UsbSerialMasterDriver.reconnect");
}
O refreshOptions(O, O) {
  pending("UsbSerialMasterDriver.refreshOptions");
}
O getUsbMasterInfo(O, O, O) {
  pending("UsbSerialMasterDriver.getUsbMasterInfo");
}
O clearStatus(O, O) {
  pending("UsbSerialMasterDriver.clearStatus");
}
O disableEventChecking(O) {
  pending("UsbSerialMasterDriver.disableEventChecking");
}
O enableEventChecking(O) {
  pending("UsbSerialMasterDriver.enableEventChecking");
}
O hasConnectionError(O) {
  pending("UsbSerialMasterDriver.hasConnectionError");
}
O _reconfigurePorts(O, O, O) {
  pending("UsbSerialMasterDriver._reconfigurePorts");
}
O _getWrongDeviceInfo(O, O) {
  pending("UsbSerialMasterDriver._getWrongDeviceInfo");
}
O _readEventBuffer(O, O) {
  pending("UsbSerialMasterDriver._readEventBuffer");
}
}  // namespace usb_serial_master_driver

namespace usb_serial {
O init(O, O, O, O) {
  pending("UsbSerial.__init__");
}
O connected(O) {
  pending("UsbSerial.connected");
}
O disconnect(O, O, O) {
  pending("UsbSerial.disconnect");
}
O connect(O, O, O) {
  pending("UsbSerial.connect");
}
O read(O, O, O, O, O) {
  pending("UsbSerial.read");
}
O write(O, O, O, O, O, O) {
  pending("UsbSerial.write");
}
O _updateTimeout(O, O) {
  pending("UsbSerial._updateTimeout");
}
O repr(O) {
  pending("UsbSerial.__repr__");
}
}  // namespace usb_serial

}  // namespace fw::serial_ble
