// pending.cpp — device driver operations not built yet; each raises NotImplementedYet with its name.
#include "framework/device/ops.hpp"

namespace fw::device {

// The parameter types must match ops.hpp exactly: a different list would define another overload
// and leave the declared function without a body at link time. No return is needed because raiseT
// leaves by exception.
py::object init(py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.__init__");
}
// The text names the Python class and method, not the C++ namespace, so the exception reads in the
// terms a Python caller used.
py::object encodePdLength(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.encodePdLength");
}
// The arguments are unnamed and never examined, so a wrong type or value gives the same exception
// as a valid one.
py::object parsePdLength(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.parsePdLength");
}
py::object parseCycleTime(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.parseCycleTime");
}
py::object parseCycleTimeMs(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.parseCycleTimeMs");
}
py::object parseIolRev(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.parseIolRev");
}
py::object toStr(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.toStr");
}
// The page decoding in iolink::decodePage1 is separate and is not reached from here.
py::object parseDirectParameterPage(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.parseDirectParameterPage");
}
py::object isStreamingActive(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.isStreamingActive");
}
// Where a device's isValid resolves to this body, the printable form in ip_device ends with this
// exception and not with the "invalid" text, since it asks isValid before building any entry.
py::object isValid(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.isValid");
}
py::object getDeviceInfo(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.getDeviceInfo");
}
py::object getCachedDevIdent(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.getCachedDevIdent");
}
py::object getCachedPage1(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.getCachedPage1");
}
// The printable form in ip_device calls getMasterInfo on the master object, not on the device.
py::object getMasterInfo(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.getMasterInfo");
}
py::object readDigitalInput(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.readDigitalInput");
}
py::object writeDigitalOutput(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.writeDigitalOutput");
}
py::object getWriteDigitalOutput(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.getWriteDigitalOutput");
}
py::object readSioInput(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.readSioInput");
}
py::object writeSioOutput(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.writeSioOutput");
}
py::object getWriteSioOutput(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.getWriteSioOutput");
}
py::object streamProcessDataGetNumErrors(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.streamProcessDataGetNumErrors");
}
// Twelve objects followed by kwargs, as declared in ops.hpp; dropping or adding one would make
// this a different overload.
py::object streamProcessDataStart(py::object, py::object, py::object, py::object, py::object, py::object,
                                  py::object, py::object, py::object, py::object, py::object, py::object,
                                  py::kwargs) {
  qv::raiseT("NotImplementedYet", "Corvane.streamProcessDataStart");
}
py::object getStreamTable(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.getStreamTable");
}
py::object streamProcessDataEstimatedTime(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.streamProcessDataEstimatedTime");
}
// Raises whatever the limits are, including when both are None.
py::object streamProcessDataStop(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.streamProcessDataStop");
}
py::object readEvent(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.readEvent");
}
py::object getStatusEventAvailable(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.getStatusEventAvailable");
}
py::object getStatusPdInvalid(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.getStatusPdInvalid");
}
py::object getEventCollectionSize(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.getEventCollectionSize");
}
// The size is not stored or checked before the exception.
py::object setEventCollectionSize(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.setEventCollectionSize");
}
py::object getEventCollection(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.getEventCollection");
}
py::object clearEventCollection(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.clearEventCollection");
}
py::object getEventCallback(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.getEventCallback");
}
// The callback is not kept, so no reference to it remains after the call.
py::object setEventCallback(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.setEventCallback");
}
py::object hasIsduSupport(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.hasIsduSupport");
}
// connectSteps in ip_device calls _connectReadPage1 before it registers the port. When the call
// ends here, the exception therefore leaves the port unregistered and _connected unchanged.
py::object _connectReadPage1(py::object, py::args) {
  qv::raiseT("NotImplementedYet", "Corvane._connectReadPage1");
}
// The argument is the class, not an instance, as declared.
py::object driverName(py::object) {
  qv::raiseT("NotImplementedYet", "Corvane.driverName");
}

}  // namespace fw::device

namespace fw::device {
namespace common_drv {

// The CommonDrv prefix in the text tells this operation apart from the Corvane one of the same
// name. The functions must stay inside common_drv, or they would define the ones declared in the
// outer namespace.
py::object hasIolink(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "CommonDrv.hasIolink");
}
py::object readProcessData(py::object) {
  qv::raiseT("NotImplementedYet", "CommonDrv.readProcessData");
}
py::object writeProcessData(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "CommonDrv.writeProcessData");
}
py::object transferProcessData(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "CommonDrv.transferProcessData");
}
// As for every body here, an operation that gets its definition in another source file has to be
// removed from this one: two definitions of the same function fail at link time.
py::object getWriteProcessData(py::object) {
  qv::raiseT("NotImplementedYet", "CommonDrv.getWriteProcessData");
}
}  // namespace common_drv

}  // namespace fw::device
