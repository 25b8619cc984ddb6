// ops.hpp — device driver operations: Corvane, its nested event enums and CommonDrv.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::device {

// Corvane, in the order of its class body.
py::object init(py::object self, py::object master, py::object port, py::object iodd, py::object baseDrv);
// From here to parseDirectParameterPage the operations take no self: they work on values alone.
// This one shares its name with iolink::encodePdLength, which takes plain C++ values instead of
// Python objects.
py::object encodePdLength(py::object pdLen, py::object sio);
py::object parsePdLength(py::object pdLen, py::object isPdIn);
py::object parseCycleTime(py::object cycleTime);
py::object parseCycleTimeMs(py::object cycleTime);
py::object parseIolRev(py::object val);
py::object toStr(py::object obj);
py::object parseDirectParameterPage(py::object page, py::object subIdx);
// requireConnected in on_master.hpp asks through the Python attribute, so a class that binds its
// own `connected` is asked instead of this one.
py::object connected(py::object self);
py::object isStreamingActive(py::object self);
py::object hasIolink(py::object self, py::object diag);
py::object disconnect(py::object self, py::object options, py::object iodd);
py::object connect(py::object self, py::object options, py::object iodd);
// The printable form in ip_device asks this first and shows only "invalid" when the answer is
// false.
py::object isValid(py::object self);
py::object getDeviceInfo(py::object self, py::object identIndexes, py::object data);
py::object getCachedDevIdent(py::object self);
py::object getCachedPage1(py::object self);
py::object getMasterInfo(py::object self);
// ip_device::read takes the same parameters in the same order.
py::object read(py::object self, py::object index, py::object subIdx, py::object simAccessRightsCheck,
                py::object data);
py::object write(py::object self, py::object index, py::object subIdx, py::object data,
                 py::object simAccessRightsCheck, py::object simWriteValueCheck);
py::object readProcessData(py::object self);
py::object writeProcessData(py::object self, py::object pdOut);
py::object transferProcessData(py::object self, py::object pdOut);
py::object getWriteProcessData(py::object self);
py::object setWriteProcessDataValid(py::object self, py::object pdValid);
py::object readDigitalInput(py::object self);
py::object writeDigitalOutput(py::object self, py::object value);
py::object getWriteDigitalOutput(py::object self);
py::object readSioInput(py::object self);
py::object writeSioOutput(py::object self, py::object value);
py::object getWriteSioOutput(py::object self);
py::object streamProcessDataGetNumErrors(py::object self);
// Nearly every parameter has the same type, so the compiler does not notice two swapped arguments:
// declaration, definition and binding must keep one order. The trailing kwargs collects the
// keywords that match no named parameter.
py::object streamProcessDataStart(py::object self, py::object filename, py::object sampleTimeMs,
                                  py::object timedSampling, py::object iodd, py::object format,
                                  py::object append, py::object plot, py::object callback,
                                  py::object matlabFieldNaming, py::object readNamedValues,
                                  py::object maxPlotRows, py::kwargs plotFigKwArgs);
py::object getStreamTable(py::object self);
py::object streamProcessDataEstimatedTime(py::object self, py::object maxNumber, py::object maxDurationSecs);
py::object streamProcessDataStop(py::object self, py::object maxNumber, py::object maxDurationSecs);
py::object readEvent(py::object self);
py::object getStatusEventAvailable(py::object self);
py::object getStatusPdInvalid(py::object self);
py::object getEventCollectionSize(py::object self);
py::object setEventCollectionSize(py::object self, py::object size);
py::object getEventCollection(py::object self);
py::object clearEventCollection(py::object self);
py::object getEventCallback(py::object self);
py::object setEventCallback(py::object self, py::object callback, py::object iodd);
py::object hasIsduSupport(py::object self);
// The args tuple takes any number of positional arguments; connect in ip_device passes none.
py::object _connectReadPage1(py::object self, py::args args);
// bindDevice binds this name only for a class that supplies a body, as DeviceMembers has no
// default for it.
py::object _updateTimeout(py::object self, py::object minTimeout);
// Takes the class, not an instance; the two operations after it take neither.
py::object driverName(py::object cls);
py::object getBaseDriverType();
py::object getMasterDriverType();

// Operations of the nested event enums.
namespace event_type {
// The same name and parameters occur in event_mode, so only the namespace tells the two apart.
py::object fromStr(py::object cls, py::object name);
}

namespace event_mode {
py::object fromStr(py::object cls, py::object name);
}

namespace event_source {
// Unlike the fromStr operations, this takes the value alone, without the class.
py::object fromSimple(py::object value);
py::object isMaster(py::object self);
py::object hasPort(py::object self);
}  // namespace event_source

// CommonDrv: the common implementation of five of Corvane's abstract operations.
namespace common_drv {
// These repeat names declared in the enclosing namespace. Inside common_drv an unqualified call
// finds the inner function, so reaching the Corvane one takes device:: in front.
py::object hasIolink(py::object self, py::object diag);
py::object readProcessData(py::object self);
py::object writeProcessData(py::object self, py::object pdOut);
py::object transferProcessData(py::object self, py::object pdOut);
py::object getWriteProcessData(py::object self);
}  // namespace common_drv

}  // namespace fw::device
