// binders.hpp — the members of the USB serial and Bluetooth LE classes, bound by
// setup/transport_classes.cpp where each class is declared.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::serial_ble {

void bindBleBaseDriver(qv::ClassDef& c);          // ble_base.cpp
void bindBleMasterDriver(qv::ClassDef& c);        // ble_master.cpp
void bindSerialBaseDriver(qv::ClassDef& c);       // serial_base.cpp
void bindUsbSerialMasterDriver(qv::ClassDef& c);  // usb_serial_master.cpp
void bindUsbSerial(qv::ClassDef& c);              // usb_serial.cpp

}  // namespace fw::serial_ble
