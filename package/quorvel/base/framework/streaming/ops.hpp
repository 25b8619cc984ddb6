// ops.hpp — process-data streaming, recording and plotting operations of IoddMasterDriver.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::streaming {

// IoddMasterDriver, in the order of its class body.
py::object getStreamingSpec(py::object self);
py::object clearStreamBuffer(py::object self);
py::object getStreamBuffer(py::object self);
py::object streamProcessDataGetNumErrors(py::object self);
py::object streamProcessDataStart(py::object self, py::object port, py::object filename,
                                  py::object sampleTimeMs, py::object timedSampling, py::object iodd,
                                  py::object format, py::object append, py::object plot, py::object callback,
                                  py::object matlabFieldNaming, py::object readNamedValues,
                                  py::object maxPlotRows, py::kwargs plotFigKwArgs);
py::object _plotConv(py::object self, py::object pl, py::object figKwArgs);
py::object getPlotCanvas(py::object self);
py::object getStreamTable(py::object self);
py::object streamProcessDataEstimatedTime(py::object self, py::object port, py::object maxNumber,
                                          py::object maxDurationSecs);
py::object streamProcessDataStop(py::object self, py::object port, py::object maxNumber,
                                 py::object maxDurationSecs);
py::object readStreamProcessData(py::object self, py::object finish);
py::object _minutesFormat(py::object x, py::object pos);
py::object _timeFormat(py::object x, py::object pos);
py::object _updatePlots(py::object self, py::args args);
py::object streamProcessDataStartCmd(py::object self, py::object port, py::object sampleTimeMs,
                                     py::object timedSampling);
py::object parseStreamProcessDataCmd(py::object self, py::object data, py::object finish);
py::object streamProcessDataStopCmd(py::object self);

py::object _pdStreamStopped(py::object self);
py::object _stopPlotUpdateTimer(py::object self);
py::object _streamProcessDataStopTime(py::object self, py::object port, py::object maxNumber,
                                      py::object maxDurationSecs);

py::object _hasData(py::object self);

py::object _pdStreamTimerCallback(py::object self);

py::object _checkStreamSetup(py::object self, py::object sampleTimeMs, py::object scale, py::object minDt,
                             py::object maxDt, py::object minDtTimedMs, py::object timedSampling);
py::object _stopPdStreamTimer(py::object self);
py::object _preparePdStream(py::object self, py::object filename, py::object iodd, py::object format,
                            py::object append, py::object plot);

py::object getStreamPdInterval();

}  // namespace fw::streaming
