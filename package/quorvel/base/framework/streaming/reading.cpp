// reading.cpp — taking the samples of a running stream: time stamps, file and table rows, the
// collection for plots and the caller's callback, and the stream timer's callback around it. Tests:
// tests/framework/test_streaming_reading.py.
#include <optional>

#include "framework/streaming/internal.hpp"
#include "framework/streaming/stream_timing.hpp"

namespace fw::streaming {

namespace {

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
      : table(self.attr("_pdTable")),
        iodd(self.attr("_pdIodd")),
        file(self.attr("_pdFile")),
        writer(self.attr("_pdWriter")),
        timeFormat(self.attr("_pdTimeFormat")),
        namedValues(self.attr("_pdStreamReadNamedValues")),
        port(self.attr("_pdPort")),
        delta(self.attr("_pdDelta")),
        limit(self.attr("_pdMaxNum")),
        isDict(qv::truthy(table.attr("isDict"))) {}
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
      for (py::handle name : table.attr("names")) data[name] = py::list();
    } else {
      data["value"] = py::list();
    }
  }

  void add(py::object index, py::object time, py::object value, bool isDict) {
    data["index"].attr("append")(index);
    data["time"].attr("append")(time);
    if (isDict) {
      records.append(value);
      for (py::handle item : value.attr("items")()) data[item[py::int_(0)]].attr("append")(item[py::int_(1)]);
      return;
    }
    if (py::isinstance<py::bytearray>(value)) value = qv::builtin("int").attr("from_bytes")(value, "big");
    data["value"].attr("append")(value);
  }

  py::dict asTuples() const {
    py::dict result;
    for (auto item : data) result[item.first] = py::tuple(py::reinterpret_borrow<py::object>(item.second));
    return result;
  }
};

py::object localNow() {
  return qv::global("datetime").attr("datetime").attr("now")();
}

// The next sample of a hardware-timed stream, or a null object when none is left for this call. A
// finishing call keeps asking the family until its stream has ended or it answers None.
py::object nextBufferedSample(py::object self, py::object finish, py::object logger) {
  auto [available, data] = unpackPair(self.attr("_hasData")());
  if (!qv::truthy(available) && (!qv::truthy(finish) || qv::truthy(self.attr("_pdStreamEnd"))))
    return py::object();
  py::object sample = self.attr("parseStreamProcessDataCmd")(data, finish);
  logger.attr("debugSendRecv")("read stream PD for %s: %s", self.attr("address"), sample);
  if (sample.is_none()) return py::object();
  return sample;
}

// Writes one sample to the recording file and the stream table.
void recordSample(const ReadState& st, py::object time, py::object value) {
  bool fromDict = qv::truthy(st.iodd) && py::isinstance<py::dict>(value);
  if (qv::truthy(st.file)) {
    py::list row;
    row.append(time.attr("strftime")(st.timeFormat));
    if (fromDict) {
      for (py::handle v : value.attr("values")()) row.append(v);
    } else if (qv::truthy(st.iodd)) {
      row.append(value);
    } else {
      row.append(qv::T("toHexDelim")(value, " "));
    }
    st.writer.attr("writerow")(row);
  }
  py::list tableRow;
  tableRow.append(time);
  if (fromDict) {
    for (py::handle v : value.attr("values")()) tableRow.append(v);
  } else {
    tableRow.append(value);
  }
  st.table.attr("add_row")(tableRow);
}

// Number of parameters of the caller's callback; -1 when its signature cannot be read.
long parameterCount(py::object callback) {
  try {
    return static_cast<long>(py::len(qv::global("inspect").attr("signature")(callback).attr("parameters")));
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw;
    return -1;
  }
}

void callBack(py::object callback, const Collected& c, py::dict cdata, bool isDict) {
  if (parameterCount(callback) == 3) {
    callback(cdata["index"], cdata["time"], isDict ? py::object(c.records) : py::object(cdata["value"]));
  } else {
    callback(cdata);
  }
}

}  // namespace

py::object readStreamProcessData(py::object self, py::object finish) {
  py::object logger = qv::logger();
  py::object plot = self.attr("_pdPlot");
  py::object callback = self.attr("_pdCallback");
  const ReadState st(self);
  std::optional<Collected> collected;
  if (qv::truthy(plot) || qv::truthy(callback)) collected.emplace(st.table, st.isDict);
  py::int_ tableLen(py::len(st.table));
  long count = 0;
  py::object time = self.attr("_pdStartTime");
  bool timed = false;
  for (;;) {
    timed = qv::truthy(self.attr("_pdTimedReading"));
    py::object data;
    if (timed) {
      time = localNow();
      data = self.attr("readProcessData")(st.port, self.attr("_getStat")(st.port), "noLock"_a = true);
    } else {
      data = nextBufferedSample(self, finish, logger);
      if (!data) break;
    }
    bool full = qv::truthy(st.limit) && py::int_(py::len(st.table.attr("rows"))) >= st.limit;
    if (!full) {
      py::object value = qv::truthy(st.iodd)
                             ? st.iodd.attr("_parseProcessDataIn")(data, "readNamedValues"_a = st.namedValues)
                             : data;
      recordSample(st, time, value);
      time = time + st.delta;
      ++count;
      if (collected) collected->add(tableLen + py::int_(count), time, value, st.isDict);
    }
    if (timed) break;
  }
  // A hardware-timed stream's stamps go on from the last one; the master's clock, not the time
  // at which the timer happened to collect the samples, spaces them.
  self.attr("_pdStartTime") = timed ? localNow() : time;
  if (collected && count > 0) {
    py::dict cdata = collected->asTuples();
    if (qv::truthy(plot)) handOffPlotData(self, cdata, tableLen, py::int_(count));
    if (qv::truthy(callback)) callBack(callback, *collected, cdata, st.isDict);
  }
  return py::int_(count);
}

py::object _pdStreamTimerCallback(py::object self) {
  py::object logger = qv::logger();
  py::object lock;
  bool locked = false;
  py::object processed;
  try {
    double period = py::float_(self.attr("_pdTimer").attr("interval")).cast<double>();
    lock = self.attr("_commThreadLock");
    locked = qv::truthy(lock.attr("acquire")("timeout"_a = pdstream::commLockWait(period)));
    if (!locked) {
      logger.attr("warning")("PD stream (%s): Failed to get lock", self.attr("address"));
      return py::none();
    }
    // A stop that finished while this call waited for the lock has ended the stream already.
    if (!qv::truthy(self.attr("_pdTimer"))) {
      lock.attr("release")();
      return py::none();
    }
    processed = self.attr("readStreamProcessData")();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    self.attr("_pdErrors") = py::object(self.attr("_pdErrors")) + py::int_(1);
    if (locked) lock.attr("release")();
    if (py::object(logger.attr("_logLevel")) >= py::int_(9)) {
      logger.attr("error")("PD stream callback error: %s%s", e.value(), qv::formatException(e));
    }
    qv::global("warnings").attr("warn")(formatExc(e));
    return py::none();
  }
  lock.attr("release")();
  py::str suffix("");
  if (processed > py::int_(0)) suffix = qv::pformat(" (%s processed)", processed);
  logger.attr("debugPeriodic")("PD stream callback triggered: %s%s", self.attr("address"), suffix);
  return py::none();
}

}  // namespace fw::streaming
