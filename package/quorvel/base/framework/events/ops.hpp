// ops.hpp — master event handling operations of IoddMasterDriver.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::events {

// IoddMasterDriver, in the order of its class body.
py::object readEvent(py::object self, py::object port, py::object timeout);
py::object logEvent(py::object self, py::object port, py::object event, py::object description,
                    py::object logger);
py::object getStatusEventAvailable(py::object self, py::object port);
py::object getStatusPdInvalid(py::object self, py::object port);
py::object disableEventChecking(py::object self);
py::object enableEventChecking(py::object self);
py::object getEventCallback(py::object self, py::object port);
py::object setEventCallback(py::object self, py::object port, py::object callback, py::object iodd);
py::object getEventCollectionSize(py::object self, py::object port);
py::object _getEventCollectionSize(py::object self, py::object port);
py::object setEventCollectionSize(py::object self, py::object port, py::object size);
py::object popEventFifo(py::object self, py::object port);
py::object getEventCollection(py::object self, py::object port);
py::object clearEventCollection(py::object self, py::object port);
py::object registerWaitEvent(py::object self, py::object port, py::object eventcode, py::object drvmode,
                             py::object drvsource, py::object iodd, py::object command, py::object args,
                             py::object kwargs);
py::object getWaitEvent(py::object self, py::object ports);
py::object popWaitEvent(py::object self, py::object ports);
py::object getWaitEventRet(py::object self, py::object ports);
py::object execWaitEventCommand(py::object self, py::object ports);

py::object isMasterEventCode(py::object self, py::object code);
py::object getMasterEventDef(py::object self);
py::object getMasterEventName(py::object self, py::object code, py::object mode);

// Property eventCheckPeriod.
py::object get_eventCheckPeriod(py::object self);
void set_eventCheckPeriod(py::object self, py::object value);

py::object _setEventCallback(py::object self, py::object port, py::object callback, py::object iodd);
py::object _setEventCollectionSize(py::object self, py::object port, py::object size);
py::object _setEventCheckPeriod(py::object self, py::object value);
py::object updateEventSettings(py::object self, py::object port, py::object period, py::object collectionSize,
                               py::object callback, py::object iodd);

py::object _getWaitEvent(py::object self, py::object port);
py::object _popWaitEvent(py::object self, py::object port);
py::object _addEventOrder(py::object self, py::object port);
py::object _removeEventOrder(py::object self, py::object port);
py::object _eventTimerCallback(py::object self);

py::object _parseEvent(py::object self, py::object drvev, py::object dioEvent, py::object iodd);
py::object _processWaitEvent(py::object self, py::object port, py::object drvev, py::object dioEvent);
py::object _checkLock(py::object self);
py::object _stopEventTimer(py::object self, py::object disconnect);
py::object _isEventCollectionEnabled(py::object self);
py::object _setupEventTimer(py::object self);
py::object _startEventCallback(py::object self);
py::object _stopEventCallback(py::object self, py::object disconnect);

py::object getDefaultEventCheckPeriod();
py::object getMinEventCheckPeriod();
py::object isSpeedSlow();

py::object getMasterEventNameEx(py::object events, py::object code, py::object mode);

py::object _processMasterStdEventsState(py::object mode, py::object code, py::object instance,
                                        py::object address, py::object port, py::object wrongDevice,
                                        py::object lostDevice);
py::object _processMasterRirEventsState(py::object mode, py::object code, py::object instance,
                                        py::object address, py::object port, py::object wrongDevice,
                                        py::object lostDevice);

}  // namespace fw::events
