// pending.cpp — master event operations not built yet; each raises NotImplementedYet with its name.
#include "framework/events/ops.hpp"

namespace fw::events {

py::object logEvent(py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.logEvent");
}
py::object getEventCallback(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getEventCallback");
}
py::object setEventCallback(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.setEventCallback");
}
py::object getEventCollectionSize(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getEventCollectionSize");
}
py::object _getEventCollectionSize(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._getEventCollectionSize");
}
py::object setEventCollectionSize(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.setEventCollectionSize");
}
py::object popEventFifo(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.popEventFifo");
}
py::object getEventCollection(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getEventCollection");
}
py::object clearEventCollection(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.clearEventCollection");
}
py::object registerWaitEvent(py::object, py::object, py::object, py::object, py::object, py::object,
                             py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.registerWaitEvent");
}
py::object getWaitEvent(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getWaitEvent");
}
py::object popWaitEvent(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.popWaitEvent");
}
py::object getWaitEventRet(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getWaitEventRet");
}
py::object execWaitEventCommand(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.execWaitEventCommand");
}
py::object isMasterEventCode(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.isMasterEventCode");
}
py::object get_eventCheckPeriod(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.eventCheckPeriod");
}
void set_eventCheckPeriod(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.eventCheckPeriod");
}
py::object _setEventCallback(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._setEventCallback");
}
py::object _setEventCollectionSize(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._setEventCollectionSize");
}
py::object _setEventCheckPeriod(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._setEventCheckPeriod");
}
py::object updateEventSettings(py::object, py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.updateEventSettings");
}
py::object _getWaitEvent(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._getWaitEvent");
}
py::object _popWaitEvent(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._popWaitEvent");
}
py::object _addEventOrder(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._addEventOrder");
}
py::object _removeEventOrder(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._removeEventOrder");
}
py::object _eventTimerCallback(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._eventTimerCallback");
}
py::object _parseEvent(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._parseEvent");
}
py::object _processWaitEvent(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._processWaitEvent");
}
py::object _checkLock(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._checkLock");
}
py::object _stopEventTimer(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._stopEventTimer");
}
py::object _isEventCollectionEnabled(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._isEventCollectionEnabled");
}
py::object _setupEventTimer(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._setupEventTimer");
}
py::object _startEventCallback(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._startEventCallback");
}
py::object _stopEventCallback(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._stopEventCallback");
}
py::object getDefaultEventCheckPeriod() {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getDefaultEventCheckPeriod");
}
py::object getMinEventCheckPeriod() {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getMinEventCheckPeriod");
}
py::object isSpeedSlow() {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.isSpeedSlow");
}
py::object getMasterEventNameEx(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getMasterEventNameEx");
}
py::object _processMasterStdEventsState(py::object, py::object, py::object, py::object, py::object,
                                        py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._processMasterStdEventsState");
}
py::object _processMasterRirEventsState(py::object, py::object, py::object, py::object, py::object,
                                        py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._processMasterRirEventsState");
}

}  // namespace fw::events
