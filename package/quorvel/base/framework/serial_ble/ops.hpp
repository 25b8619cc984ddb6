// ops.hpp — operations of the Bluetooth LE and USB serial classes BleBaseDriver, BleMasterDriver,
// SerialBaseDriver, UsbSerialMasterDriver and UsbSerial; one namespace per class (bound in setup/).
// Coroutine operations return the coroutine object; BleMasterDriver.reconnect is the coroutine
// function that the class wraps with hybrid_method.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::serial_ble {

namespace ble_base_driver {
py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering);
py::object close(py::object self);
py::object refreshOptions(py::object self, py::object options);
py::object _bleDiscover(py::object self, py::object address, py::object options,
                        py::object match);  // coroutine
py::object exist(py::object searchPaths);
py::object checkBluetooth();  // coroutine
}  // namespace ble_base_driver

namespace ble_master_driver {
py::object init(py::object self, py::object baseDrv, py::object address, py::object options,
                py::object connect);
py::object hasConnectionError(py::object self);
py::object reconnect(py::object self, py::object options, py::object retries, py::object delay);  // coroutine
py::object _devDisconnectedCb(py::object self, py::object client);
py::object _initAfterConnect(py::object self, py::object client);        // coroutine
py::object _cleanupBeforeDisonnect(py::object self, py::object client);  // coroutine
}  // namespace ble_master_driver

namespace serial_base_driver {
py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering);
py::object getMaster(py::object self, py::object target, py::object options, py::object connect);
py::object getMasterInfo(py::object self, py::object address);
py::object _getMasterInfo(py::object self, py::object address, py::object options, py::object noLock);
py::object _getSerialMasters(py::object self, py::object usbvid, py::object usbpid, py::object address,
                             py::object options, py::object match, py::object info, py::object noLock);
py::object exist(py::object searchPaths);
py::object _usbToNameCode(py::object vid, py::object pid);
}  // namespace serial_base_driver

namespace usb_serial_master_driver {
py::object init(py::object self, py::object baseDrv, py::object address, py::object options,
                py::object connect, py::object defTimeout, py::object defRecvRetries);
py::object connect(py::object self, py::object options, py::object check, py::object activatePorts);
py::object connected(py::object self);
py::object disconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                      py::object check);
py::object reconnect(py::object self, py::object options);
py::object refreshOptions(py::object self, py::object options);
py::object getUsbMasterInfo(py::object self, py::object options, py::object noLock);
py::object clearStatus(py::object self, py::object port);
py::object disableEventChecking(py::object self);
py::object enableEventChecking(py::object self);
py::object hasConnectionError(py::object self);
py::object _reconfigurePorts(py::object self, py::object modes, py::object dioModes);
py::object _getWrongDeviceInfo(py::object self, py::object port);
py::object _readEventBuffer(py::object self, py::object port);
}  // namespace usb_serial_master_driver

namespace usb_serial {
py::object init(py::object self, py::object master, py::object port, py::object iodd);
py::object connected(py::object self);
py::object disconnect(py::object self, py::object options, py::object iodd);
py::object connect(py::object self, py::object options, py::object iodd);
py::object read(py::object self, py::object index, py::object subIdx, py::object simAccessRightsCheck,
                py::object data);
py::object write(py::object self, py::object index, py::object subIdx, py::object data,
                 py::object simAccessRightsCheck, py::object simWriteValueCheck);
py::object _updateTimeout(py::object self, py::object minTimeout);
py::object repr(py::object self);
}  // namespace usb_serial

}  // namespace fw::serial_ble
