// reading.cpp — taking the samples of a running stream: time stamps, file and table rows, the
// collection for plots and the caller's callback, and the stream timer's callback around it. Tests:
// tests/framework/test_streaming_reading.py.
#include <optional>

#include "framework/streaming/internal.hpp"
#include "framework/streaming/stream_timing.hpp"

namespace fw::streaming {

namespace reading {

// The stream fields one reader call works with, read once at its start.
struct ReadState {
  py::object table;
  py::object iodd;
  py::object file;
  py::object writer;
  py::object timeFormat;
  py::object namedValues;
  py::object port;
  py::object delta;
  py::object limit;
  bool isDict;

  explicit ReadState(py::object self)
      : table(self.attr(QV_ID("_pdTable"))),
        iodd(self.attr(QV_ID("_pdIodd"))),
        file(self.attr(QV_ID("_pdFile"))),
        writer(self.attr(QV_ID("_pdWriter"))),
        timeFormat(self.attr(QV_ID("_pdTimeFormat"))),
        namedValues(self.attr(QV_ID("_pdStreamReadNamedValues"))),
        port(self.attr(QV_ID("_pdPort"))),
        delta(self.attr(QV_ID("_pdDelta"))),
        limit(self.attr(QV_ID("_pdMaxNum"))),
        isDict(qv::truthy(table.attr(QV_ID("isDict")))) {}
};

// The per-call collection handed to the plots and the callback: one list per key while reading,
// tuples once the call is done.
struct Collected {
  py::dict data;
  py::list records;  // the interpreted record values, for a record table

  Collected(py::object table, bool isDict) {
    data["index"] = py::list();
    data["time"] = py::list();
    if (isDict) {
      for (py::handle name : table.attr(QV_ID("names"))) data[name] = py::list();
    } else {
      data["value"] = py::list();
    }
  }

  void add(py::object index, py::object time, py::object value, bool isDict) {
    data["index"].attr(QV_ID("append"))(index);
    data["time"].attr(QV_ID("append"))(time);
    if (isDict) {
      records.append(value);
      for (py::handle item : value.attr(QV_ID("items"))()) data[item[py::int_(0)]].attr(QV_ID("append"))(item[py::int_(1)]);
      return;
    }
    if (py::isinstance<py::bytearray>(value)) value = qv::builtin("int").attr(QV_ID("from_bytes"))(value, "big");
    data["value"].attr(QV_ID("append"))(value);
  }

  py::dict asTuples() const {
    py::dict result;
    for (auto item : data) result[item.first] = py::tuple(py::reinterpret_borrow<py::object>(item.second));
    return result;
  }
};

py::object localNow() {
  return qv::global("datetime").attr(QV_ID("datetime")).attr(QV_ID("now"))();
}

// The stream's sample time (ms); 0 when no stream was started.
double sampleTimeMs(py::handle self) {
  py::object ms = self.attr(QV_ID("_pdSampleTimeMs"));
  return ms.is_none() ? 0.0 : qv::as<double>(ms, "_pdSampleTimeMs");
}

// How long an ordinary call of a hardware-timed stream goes on taking samples: one period of the
// stream's timer (without one, the period a stream start gives). A master that always has data
// waiting, one that streams faster than its samples are recorded or a flooding peer, would keep the
// call and the communication lock for ever, and a stop could never end it; what is left waits for
// the next call.
double drainBudget(py::handle self, py::handle timer) {
  if (qv::truthy(timer)) return qv::as<double>(timer.attr(QV_ID("interval")), "interval");
  return pdstream::derivedTimerPeriod(sampleTimeMs(self), false);
}

// A finishing call keeps reading until the master confirms the stop. A master that goes on
// streaming (its stop was lost on the way) would keep the call reading, and the table growing, for
// ever: once the stall time has passed it is sent the stop again, and when that stall time passes
// too, the call ends with an error. The samples taken until then stay recorded.
class StopConfirmation {
 public:
  explicit StopConfirmation(py::object self)
      : self_(std::move(self)), wait_(pdstream::stopWaits(sampleTimeMs(self_)).stall), deadline_(qv::now() + wait_) {}

  void check() {
    if (qv::now() < deadline_) return;
    if (resent_) {
      qv::raiseT("DriverException", qv::pformat("Master %s did not confirm the stop of its process data stream",
                                                self_.attr(QV_ID("address"))));
    }
    qv::log("warning", "PD stream (%s): stop not confirmed, sending it again", self_.attr(QV_ID("address")));
    self_.attr(QV_ID("streamProcessDataStopCmd"))();
    resent_ = true;
    deadline_ = qv::now() + wait_;
  }

 private:
  py::object self_;
  double wait_;
  double deadline_;
  bool resent_ = false;
};

// The next sample of a hardware-timed stream, or a null object when none is left for this call. A
// finishing call keeps asking the family until its stream has ended or it answers None.
py::object nextBufferedSample(py::object self, py::object finish, py::object logger) {
  auto [available, data] = unpackPair(self.attr(QV_ID("_hasData"))());
  if (!qv::truthy(available) && (!qv::truthy(finish) || qv::truthy(py::getattr(self, QV_ID("_pdStreamEnd"), py::bool_(false)))))
    return py::object();
  py::object sample = self.attr(QV_ID("parseStreamProcessDataCmd"))(data, finish);
  logger.attr(QV_ID("debugSendRecv"))("read stream PD for %s: %s", self.attr(QV_ID("address")), sample);
  if (sample.is_none()) return py::object();
  return sample;
}

// Writes one row to the recording file, as its buffering decides. A failing disk (shown when the
// buffer is written) ends the recording; the stream goes on into its table.
void writeRow(py::object self, ReadState& st, py::list row) {
  try {
    st.writer.attr(QV_ID("writerow"))(row);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_OSError)) throw;
    dropRecording(self, e.value());
    st.file = py::none();
  }
}

// Writes one sample to the recording file and the stream table.
void recordSample(py::object self, ReadState& st, py::object time, py::object value) {
  bool fromDict = qv::truthy(st.iodd) && py::isinstance<py::dict>(value);
  if (qv::truthy(st.file)) {
    py::list row;
    row.append(time.attr(QV_ID("strftime"))(st.timeFormat));
    if (fromDict) {
      for (py::handle v : value.attr(QV_ID("values"))()) row.append(v);
    } else if (qv::truthy(st.iodd)) {
      row.append(value);
    } else {
      row.append(qv::T("toHexDelim")(value, " "));
    }
    writeRow(self, st, row);
  }
  py::list tableRow;
  tableRow.append(time);
  if (fromDict) {
    for (py::handle v : value.attr(QV_ID("values"))()) tableRow.append(v);
  } else {
    tableRow.append(value);
  }
  st.table.attr(QV_ID("add_row"))(tableRow);
}

void callBack(py::object callback, const Collected& c, py::dict cdata, bool isDict) {
  if (qv::parameterCount(callback) == 3) {
    callback(cdata["index"], cdata["time"], isDict ? py::object(c.records) : py::object(cdata["value"]));
  } else {
    callback(cdata);
  }
}

py::object readStreamProcessData(py::object self, py::object finish) {
  py::object logger = qv::logger();
  py::object plot = self.attr(QV_ID("_pdPlot"));
  py::object callback = self.attr(QV_ID("_pdCallback"));
  ReadState st(self);
  std::optional<Collected> collected;
  if (qv::truthy(plot) || qv::truthy(callback)) collected.emplace(st.table, st.isDict);
  py::int_ tableLen(py::len(st.table));
  long count = 0;
  py::object time = self.attr(QV_ID("_pdStartTime"));
  bool buffered = false;
  std::optional<StopConfirmation> stopConfirmation;
  py::object timer = self.attr(QV_ID("_pdTimer"));  // the stream this call serves
  std::optional<double> drainEnd;
  for (;;) {
    bool timed = qv::truthy(self.attr(QV_ID("_pdTimedReading")));
    py::object data;
    if (timed) {
      time = localNow();
      data = self.attr(QV_ID("readProcessData"))(st.port, self.attr(QV_ID("_getStat"))(st.port), "noLock"_a = true);
    } else {
      if (qv::truthy(finish)) {
        if (!stopConfirmation) stopConfirmation.emplace(self);
        stopConfirmation->check();
      }
      if (!qv::truthy(finish) && !drainEnd) drainEnd = qv::now() + drainBudget(self, timer);
      data = nextBufferedSample(self, finish, logger);
      if (!data) break;
    }
    // A stop that ended the stream while this call ran (it waits for the call only so long) has
    // returned its table: nothing more goes into it.
    if (!py::object(self.attr(QV_ID("_pdTimer"))).is(timer)) break;
    bool full = qv::truthy(st.limit) && py::int_(py::len(st.table.attr(QV_ID("rows")))) >= st.limit;
    if (!full) {
      py::object value = qv::truthy(st.iodd)
                             ? st.iodd.attr(QV_ID("_parseProcessDataIn"))(data, "readNamedValues"_a = st.namedValues)
                             : data;
      recordSample(self, st, time, value);
      time = time + st.delta;
      ++count;
      buffered = !timed;
      if (collected) collected->add(tableLen + py::int_(count), time, value, st.isDict);
    }
    if (timed) break;
    if (drainEnd && qv::now() >= *drainEnd) break;
  }
  // The next read stamps from now, but a stream's stamps only rise: samples that came faster than their
  // period (a burst, or the first one at once) pushed the stamps ahead of the clock.
  py::object next = localNow();
  if (buffered && qv::compare(next, time, Py_LT)) next = time;
  self.attr(QV_ID("_pdStartTime")) = next;
  if (collected && count > 0) {
    py::dict cdata = collected->asTuples();
    if (qv::truthy(plot)) handOffPlotData(self, cdata, tableLen, py::int_(count));
    if (qv::truthy(callback)) callBack(callback, *collected, cdata, st.isDict);
  }
  return py::int_(count);
}

// One period: the bounded wait for the communication lock and the read; a failing read is counted,
// logged and warned, and the stream goes on.
void timerStep(py::object self) {
  py::object logger = qv::logger();
  py::object lock;
  bool locked = false;
  py::object processed;
  try {
    double period = py::float_(self.attr(QV_ID("_pdTimer")).attr(QV_ID("interval"))).cast<double>();
    lock = self.attr(QV_ID("_commThreadLock"));
    double wait = pdstream::commLockWait(period);
    locked = qv::truthy(lock.attr(QV_ID("acquire"))("timeout"_a = wait));
    if (!locked) {
      logger.attr(QV_ID("warning"))("PD stream (%s): Failed to get lock", self.attr(QV_ID("address")));
      return;
    }
    // A stop that finished while this call waited for the lock has ended the stream already.
    if (!qv::truthy(self.attr(QV_ID("_pdTimer")))) {
      lock.attr(QV_ID("release"))();
      return;
    }
    processed = self.attr(QV_ID("readStreamProcessData"))();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    self.attr(QV_ID("_pdErrors")) = py::object(self.attr(QV_ID("_pdErrors"))) + py::int_(1);
    if (locked) lock.attr(QV_ID("release"))();
    if (py::object(logger.attr(QV_ID("_logLevel"))) >= py::int_(9)) {
      logger.attr(QV_ID("error"))("PD stream callback error: %s%s", e.value(), qv::formatException(e));
    }
    qv::global("warnings").attr(QV_ID("warn"))(formatExc(e));
    return;
  }
  lock.attr(QV_ID("release"))();
  py::str suffix("");
  if (processed > py::int_(0)) suffix = qv::pformat(" (%s processed)", processed);
  logger.attr(QV_ID("debugPeriodic"))("PD stream callback triggered: %s%s", self.attr(QV_ID("address")), suffix);
}

// How long the stream timer waits for the master's lock to end a failed stream; not obtained, the
// next period tries again (s).
constexpr double kFailedEndLockWait = 5.0;

// The stream timer's end of a failed stream. Nothing may leave the timer's thread: a failure of the
// end steps is logged; the stream is ended as far as they got, and the stop reports the failure.
void endFailedStream(py::object self) {
  try {
    if (!endStream(self, kFailedEndLockWait))
      qv::log("warning", "PD stream (%s): Failed to get lock", self.attr(QV_ID("address")));
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    logStreamFailure(self, e.value(), "ending the stream failed");
  }
}

py::object _pdStreamTimerCallback(py::object self) {
  if (streamFailure(self).is_none()) {
    try {
      timerStep(self);
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
      // Outside the read (the logger, the lock's release): this would end the timer's thread and
      // leave a stream that records nothing.
      self.attr(QV_ID("_pdStreamFailure")) = e.value();
    }
  }
  if (!streamFailure(self).is_none()) endFailedStream(self);
  return py::none();
}

}  // namespace reading

// Tests: tests/framework/test_streaming_reading.py.
void bindIoddMasterDriverStreamReading(qv::ClassDef& c) {
  namespace op = reading;
  c.def("readStreamProcessData", op::readStreamProcessData, py::arg("finish") = false,
        "Takes the samples of the running stream that came in since the "
        "last call and records each in the\n"
        "file, the stream table, the live plots and the callback. Returns "
        "the number of samples recorded.")
      .def("_pdStreamTimerCallback", op::_pdStreamTimerCallback);
}

}  // namespace fw::streaming
