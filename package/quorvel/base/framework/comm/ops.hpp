// ops.hpp — operations of the communication mixins CommDriver, UsbCommDriver, IpCommDriver and
// IpMasterDriver; one namespace per class, one function per operation (bound in setup/).
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::comm {

namespace comm_driver {
py::object init(py::object self);
py::object _processEventRir(py::object self, py::object ret, py::object address);
py::object _processEvent(py::object self, py::object port, py::object ret, py::object address,
                         py::object parseRawEvent, py::object processMasterEvents, py::object store);
py::object _processMasterEventsState(py::object self, py::object mode, py::object code, py::object instance,
                                     py::object address, py::object port);
py::object _checkUpdateEvents(py::object self, py::object address);
py::object _processEventEx(py::object port, py::object ret, py::object address, py::object events,
                           py::object eventOrder, py::object eventCounters, py::object eventBufferSize,
                           py::object parseRawEvent, py::object processMasterEventsState, py::object store);
py::object _parseRirRawEvent(py::object ret, py::object port, py::object address, py::object eventCounters);
py::object _parseRestEvent(py::object ret, py::object port, py::object address, py::object eventCounters);
}  // namespace comm_driver

namespace usb_comm_driver {
py::object init(py::object self);
py::object clearStreamBuffer(py::object self);
py::object getStreamBuffer(py::object self);
py::object _processEvent(py::object self, py::object port, py::object ret, py::object address,
                         py::object parseRawEvent, py::object processMasterEvents, py::object store);
py::object _processUsbMasterRirEventsState(py::object self, py::object mode, py::object code,
                                           py::object instance, py::object address, py::object port);
py::object _processUsbMasterStdEventsState(py::object self, py::object mode, py::object code,
                                           py::object instance, py::object address, py::object port);
py::object _getStatusEventAvailableFromBuffer(py::object self, py::object port);
}  // namespace usb_comm_driver

namespace ip_comm_driver {
py::object init(py::object self);
py::object hasConnectionError(py::object self, py::object address);
py::object getLostDeviceInfo(py::object self, py::object address, py::object port);
py::object clearStatus(py::object self, py::object address, py::object port);
py::object _getWrongDeviceInfo(py::object self, py::object address, py::object port);
py::object _readEventBuffer(py::object self, py::object address, py::object port);
py::object _processEvent(py::object self, py::object port, py::object ret, py::object address,
                         py::object parseRawEvent, py::object processMasterEvents, py::object store);
py::object _processIpMasterRirEventsState(py::object self, py::object mode, py::object code,
                                          py::object instance, py::object address, py::object port);
py::object _processIpMasterStdEventsState(py::object self, py::object mode, py::object code,
                                          py::object instance, py::object address, py::object port);
py::object _getStatusEventAvailableFromBuffer(py::object self, py::object address, py::object port,
                                              py::object numPorts);
py::object _tryGetMasterInfo(py::object self, py::object addr);
}  // namespace ip_comm_driver

namespace ip_master_driver {
py::object init(py::object self, py::object baseDrv, py::object address, py::object options,
                py::object connect);
py::object clearStreamBuffer(py::object self);
py::object getStreamBuffer(py::object self);
py::object hasConnectionError(py::object self);
py::object getLostDeviceInfo(py::object self, py::object port);
py::object clearStatus(py::object self, py::object port);
py::object _getWrongDeviceInfo(py::object self, py::object port);
}  // namespace ip_master_driver

}  // namespace fw::comm
