// iq2_data.cpp — Iq2MasterDriver's device data: ISDU read and write (start, wait on the od bit,
// fetch), identification texts, the one data-storage command it has, process data and SIO, and the
// operations it refuses (digital I/O, multi data, master streaming).
#include "vendors/common/device_info.hpp"
#include "vendors/iq2/iq2_parts.hpp"

namespace vend::iq2::data {

using namespace pybind11::literals;

constexpr double kOdPollSecs = 0.001;
constexpr double kDefaultIsduTimeoutSecs = 10.0;
constexpr int kPdOutPolls = 200;
constexpr double kPdOutPollSecs = 0.001;

py::object statOr(py::object self, py::object port, py::object stat) {
  return qv::truthy(stat) ? stat : qv::stat(self, port);
}

py::bytes isduAddress(py::object index, py::object subIdx) {
  const std::uint32_t i = wire::field(index, 16);
  const std::uint8_t b[3] = {static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i),
                             static_cast<std::uint8_t>(wire::field(subIdx, 8))};
  return wire::toBytes(b, 3);
}

// How long an ISDU may keep the od bit set before it counts as lost.
double isduTimeout(py::object self) {
  py::object t = py::getattr(self, QV_ID("_isduTimeout"), py::none());
  return t.is_none() ? kDefaultIsduTimeoutSecs : t.cast<double>();
}

// Start, wait while the od bit is set, fetch; returns the checked result data (result byte first).
py::bytes isdu(py::object self, int start, int fetch, py::bytes request, py::object index, py::object stat,
               py::object iodd, py::object noLock) {
  self.attr(QV_ID("_iolCmd"))(start, request, stat, noLock);
  const double deadline = qv::now() + isduTimeout(self);
  while (qv::truthy(self.attr(QV_ID("_getStatusOd"))(stat, noLock))) {
    if (qv::now() > deadline) {
      qv::raiseT("DriverException", qv::pformat("%s %s: ISDU of index %s still running after %s s",
                                                self.attr(QV_ID("driverName"))(), self.attr(QV_ID("address")),
                                                index, isduTimeout(self)));
    }
    qv::sleep(kOdPollSecs);
  }
  py::bytes result = self.attr(QV_ID("_iolCmd"))(fetch, py::bytes(), stat, noLock);
  ::iq2::Bytes r = wire::bytesOf(result);
  ::iq2::IsduResult checked;
  try {
    checked = ::iq2::isduResult(r.data(), r.size());
  } catch (const ::iq2::TelegramError& e) {
    wire::raiseBad(e);
  }
  if (!checked.ok) qv::raiseT("IOLinkException", py::int_(checked.code), iodd);
  return result;
}

// ISDUs of different threads take turns by the master's ISDU lock (another thread's ISDU would fetch
// this one's result); each telegram takes the master lock by itself, so other exchanges go between
// them. A caller that holds _threadLock (noLock) takes no ISDU lock: it keeps every exchange out.
template <typename F>
py::object sequence(py::object self, py::object noLock, F&& f) {
  if (qv::truthy(noLock)) return f(noLock);
  return qv::withHeld(self.attr(QV_ID("_isduLock")), [&] { return f(noLock); });
}

py::object read(py::object self, py::object port, py::object index, py::object subIdx, py::object stat,
                py::object iodd, py::object noLock) {
  stat = statOr(self, port, stat);
  py::bytes request = isduAddress(index, subIdx);
  return sequence(self, noLock, [&](py::object held) -> py::object {
    ::iq2::Bytes result =
        wire::bytesOf(isdu(self, ::iq2::kIsduReadStart, ::iq2::kIsduReadResult, request, index, stat, iodd, held));
    return wire::toBytes(result.data() + 1, result.size() - 1);
  });
}

py::object write(py::object self, py::object port, py::object index, py::object subIdx, py::object data,
                 py::object stat, py::object iodd) {
  stat = statOr(self, port, stat);
  py::object request = isduAddress(index, subIdx) + py::bytes(data);
  return sequence(self, py::bool_(false), [&](py::object held) -> py::object {
    isdu(self, ::iq2::kIsduWriteStart, ::iq2::kIsduWriteResult, request, index, stat, iodd, held);
    return py::int_(0);
  });
}

// ---------------------------------------------------------------- data storage

py::object dataStorageCommand(py::object self, py::object port, py::object cmd, py::object) {
  py::object upload = qv::global("IoddMasterDriver").attr(QV_ID("DataStorageCmd")).attr(QV_ID("UPLOAD"));
  if (!qv::compare(cmd, upload, Py_EQ))
    qv::raiseT("NotSupportedError", "Data Storage command not supported by Iq2 masters");
  self.attr(QV_ID("write"))(port, 2, 0, py::bytes("\x05", 1), py::none());
  return py::none();
}

// Every refusal is the same: NotSupportedError with its own message, nothing sent. One body per arity.
template <typename... A>
py::object refuse(py::object, A...) {
  qv::raiseT("NotSupportedError");
}
using P = py::object;

py::object refuseMultiData(py::object, py::object, py::object, py::args) {
  qv::raiseT("NotSupportedError");
}

// ---------------------------------------------------------------- process data

py::object readProcessData(py::object self, py::object, py::object stat, py::object noLock) {
  ::iq2::Bytes data = wire::bytesOf(self.attr(QV_ID("_getStatusPdIn"))(stat, noLock));
  if (data.empty()) qv::raiseT("DriverException", "IQI status answer without status byte");
  return wire::toBytes(data.data() + 1, data.size() - 1);
}

// The polls only give the master time to take the data; a flag still set after the last one is not
// reported.
py::object writeProcessData(py::object self, py::object, py::object pdOut, py::object stat) {
  self.attr(QV_ID("_iolCmd"))(int(::iq2::kPdOut), pdOut, stat);
  for (int i = 0; i < kPdOutPolls; ++i) {
    if (!qv::truthy(self.attr(QV_ID("_getStatusPdOutSet"))(stat))) break;
    qv::sleep(kPdOutPollSecs);
  }
  return py::int_(0);
}

py::object transferProcessData(py::object self, py::object ports, py::object pdOut, py::object stat) {
  py::object pdIn = self.attr(QV_ID("readProcessData"))(ports, stat);
  self.attr(QV_ID("writeProcessData"))(ports, pdOut, stat);
  return pdIn;
}

py::object readSioInput(py::object self, py::object ports, py::object stat) {
  py::object pd = self.attr(QV_ID("readProcessData"))(ports, stat);
  if (py::len(pd) == 0) qv::raiseT("DriverException", "IQ2: no process data in for the SIO input");
  return pd[py::int_(0)];
}

py::object writeSioOutput(py::object self, py::object ports, py::object value, py::object stat) {
  if (PyLong_Check(value.ptr())) value = wire::oneByte(value);
  return self.attr(QV_ID("writeProcessData"))(ports, value, stat);
}

py::object multiDataCapabilities() {
  return py::tuple();
}

py::object getStreamingSpec(py::object) {
  const bool windows = qv::compare(qv::import("platform").attr(QV_ID("system"))(), py::str("Windows"), Py_EQ);
  return py::make_tuple(2147483647, 1, -1, windows ? 50 : 1);
}

py::object streamProcessDataStartCmd(py::object self, py::object, py::object sampleTimeMs, py::object timedSampling) {
  py::tuple limits = self.attr(QV_ID("getStreamingSpec"))();
  py::tuple setup = self.attr(QV_ID("_checkStreamSetup"))(sampleTimeMs, limits[1], limits[0], limits[2], limits[3],
                                                          timedSampling);
  if (!qv::truthy(setup[2])) qv::raiseT("NotSupportedError", "IQ2: only SW streaming available");
  return py::make_tuple(-1, py::object(setup[0]) * py::object(setup[1]));
}

}  // namespace vend::iq2::data

namespace vend::iq2 {

void bindIq2MasterData(qv::ClassDef& c) {
  namespace op = data;
  using py::arg;
  py::object none = py::none();
  device_info::bind(
      c,
      {[](py::object self) -> device_info::PortCheck {
         return [self](py::handle port) {
           py::object mode = qv::callMethod(self, QV_ID("getPortMode"), port);
           return py::hasattr(mode, QV_ID("activated")) &&
                  qv::truthy(qv::callMethod(mode, QV_ID("activated")));
         };
       },
       "IQ2 device information needs the caller object"},
      "Reads the identification indexes of the devices on `ports` through the registered caller object; "
      "returns a dictionary of names and texts per port (empty where nothing was read), one for a single "
      "port.\n"
      "Raises DriverException without a caller object.")
      .def("read", op::read, arg("port"), arg("index"), arg("subIdx") = 0, arg("stat") = none,
           arg("iodd") = none, arg("noLock") = false,
           "Reads ISDU index/sub-index from the device on the master's port; returns the bytes.\n"
           "Raises IOLinkException with the device's error code when the device refuses, DriverException "
           "for a faulty answer or an ISDU still running after the ISDU time-out.")
      .def("prepareMultiData", op::refuseMultiData, arg("func"), arg("globalColl"),
           "Not offered by an IQ2 master: raises NotSupportedError.")
      .def("readMultiData", op::refuse<op::P, op::P>, arg("coll"), arg("globalColl"),
           "Not offered by an IQ2 master: raises NotSupportedError.")
      .def("write", op::write, arg("port"), arg("index"), arg("subIdx"), arg("data"), arg("stat"),
           arg("iodd") = none,
           "Writes `data` to ISDU index/sub-index of the device on the master's port; returns 0.\n"
           "Raises IOLinkException with the device's error code when the device refuses, DriverException "
           "for a faulty answer or an ISDU still running after the ISDU time-out.")
      .def("readProcessData", op::readProcessData, arg("ports"), arg("stat"), arg("noLock") = false,
           "Reads the PD in of the master's port; returns the bytes. Raises DriverException for an answer "
           "without status byte.")
      .def("writeProcessData", op::writeProcessData, arg("ports"), arg("pdOut"), arg("stat"),
           "Writes `pdOut` as the PD out of the master's port and waits briefly until the master has taken "
           "it; returns 0.")
      .def("transferProcessData", op::transferProcessData, arg("ports"), arg("pdOut"), arg("stat"),
           "Reads the PD in, then writes `pdOut` as the PD out; returns what was read.")
      .def("getWriteProcessData", op::refuse<op::P, op::P>, arg("ports"), arg("stat"),
           "Not offered by an IQ2 master: raises NotSupportedError.")
      .def("readDigitalInput", op::refuse<op::P, op::P>, arg("ports"), arg("stat"),
           "Not offered by an IQ2 master: raises NotSupportedError.")
      .def("writeDigitalOutput", op::refuse<op::P, op::P, op::P>, arg("ports"), arg("value"), arg("stat"),
           "Not offered by an IQ2 master: raises NotSupportedError.")
      .def("getWriteDigitalOutput", op::refuse<op::P, op::P>, arg("ports"), arg("stat"),
           "Not offered by an IQ2 master: raises NotSupportedError.")
      .def("readSioInput", op::readSioInput, arg("ports"), arg("stat"),
           "Reads the PD in; returns its first byte as the SIO input. Raises DriverException when there is "
           "no PD in.")
      .def("writeSioOutput", op::writeSioOutput, arg("ports"), arg("value"), arg("stat"),
           "Writes `value` as the PD out (an int as one byte); returns 0.")
      .def("getWriteSioOutput", op::refuse<op::P, op::P>, arg("ports"), arg("stat"),
           "Not offered by an IQ2 master: raises NotSupportedError.")
      .def("getDataStorage", op::refuse<op::P, op::P>, arg("port"), arg("iodd") = none,
           "Not offered by an IQ2 master: raises NotSupportedError.")
      .def("setDataStorage", op::refuse<op::P, op::P, op::P, op::P, op::P, op::P, op::P, op::P>, arg("port"),
           arg("vid"), arg("did"), arg("chksum"), arg("indexList"), arg("dsdata"), arg("ds0"),
           arg("iodd") = none, "Not offered by an IQ2 master: raises NotSupportedError.")
      .def("dataStorageCommand", op::dataStorageCommand, arg("port"), arg("cmd"), arg("iodd") = none,
           "For UPLOAD (the only command offered), writes the system command 0x05 (ParamDownloadStore) to "
           "the device, which asks for a data storage upload; returns None.\n"
           "Raises NotSupportedError for any other command, and the errors of the ISDU write.")
      .def("getStreamingSpec", op::getStreamingSpec,
           "Returns the streaming limits (minDt, scale, maxDt, minDtTimedMs): (2147483647, 1, -1, 1), with "
           "50 as the last on Windows.")
      .def("streamProcessDataStartCmd", op::streamProcessDataStartCmd, arg("port"), arg("sampleTimeMs") = 100,
           arg("timedSampling") = none,
           "Checks the sample time against the streaming limits; returns (-1, sample time in ms) for "
           "streaming by the framework's timer.\n"
           "Raises NotSupportedError when timer streaming is not chosen, and the errors of the limits check.")
      .def("parseStreamProcessDataCmd", op::refuse<op::P, op::P>, arg("data"), arg("finish"),
           "Not offered by an IQ2 master (no master-side streaming): raises NotSupportedError.")
      .def("streamProcessDataStopCmd", op::refuse<>,
           "Not offered by an IQ2 master (no master-side streaming): raises NotSupportedError.");
  c.def_static("multiDataCapabilities", op::multiDataCapabilities,
               "Returns an empty tuple: an IQ2 master offers no multi-data functions.");
}

}  // namespace vend::iq2
