// pending.cpp — streaming operations not built yet; each raises NotImplementedYet with its name.
#include "framework/streaming/ops.hpp"

namespace fw::streaming {

py::object streamProcessDataGetNumErrors(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.streamProcessDataGetNumErrors");
}
py::object streamProcessDataStart(py::object, py::object, py::object, py::object, py::object, py::object,
                                  py::object, py::object, py::object, py::object, py::object, py::object,
                                  py::object, py::kwargs) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.streamProcessDataStart");
}
py::object _plotConv(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._plotConv");
}
py::object getPlotCanvas(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getPlotCanvas");
}
py::object getStreamTable(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getStreamTable");
}
py::object streamProcessDataEstimatedTime(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.streamProcessDataEstimatedTime");
}
py::object streamProcessDataStop(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.streamProcessDataStop");
}
py::object readStreamProcessData(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.readStreamProcessData");
}
py::object _minutesFormat(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._minutesFormat");
}
py::object _timeFormat(py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._timeFormat");
}
py::object _updatePlots(py::object, py::args) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._updatePlots");
}
py::object _pdStreamStopped(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._pdStreamStopped");
}
py::object _stopPlotUpdateTimer(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._stopPlotUpdateTimer");
}
py::object _streamProcessDataStopTime(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._streamProcessDataStopTime");
}
py::object _pdStreamTimerCallback(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._pdStreamTimerCallback");
}
py::object _checkStreamSetup(py::object, py::object, py::object, py::object, py::object, py::object,
                             py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._checkStreamSetup");
}
py::object _stopPdStreamTimer(py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._stopPdStreamTimer");
}
py::object _preparePdStream(py::object, py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver._preparePdStream");
}
py::object getStreamPdInterval() {
  qv::raiseT("NotImplementedYet", "IoddMasterDriver.getStreamPdInterval");
}

}  // namespace fw::streaming
