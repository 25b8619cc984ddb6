// vivod_ble_io.cpp — ViVodBleMasterDriver's device access over GATT: parameters and direct parameter
// page 1 through the command channel, process data in from its characteristic, process data out and
// output validity, hardware streaming by notifications, and the event-check switches.
// Tests: tests/vendors/test_vivod_ble_io.py.
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod::ble_io {

using namespace pybind11::literals;

// A page read ends when the master keeps answering without bytes.
constexpr int kEmptyPageReplies = 3;

std::string qual(const char* op) {
  return std::string("ViVodBleMasterDriver.") + op;
}

py::object statOr(py::object self, py::object stat, py::object port) {
  return qv::truthy(stat) ? stat : qv::stat(self, port);
}

py::object oneOrZero(py::handle payload) {
  return py::int_(qv::truthy(payload) ? 1 : 0);
}

py::object core() {
  return qv::global("ViVodMasterDriver");
}

py::bytes octet(long long value) {
  return py::bytes(std::string(1, static_cast<char>(wire::field(py::int_(value), 8))));
}

// ---------------------------------------------------------------- parameters

struct PageRead {
  py::object self, stat;
  long long start = 0;
  std::size_t wanted = 16;
  std::string collected;
  int empty = 0;
  double t0 = 0;
};

qv::CoStep pageStep(const std::shared_ptr<PageRead>& p) {
  if (p->collected.size() >= p->wanted) {
    p->stat.attr(QV_ID("sendReceiveDuration")).attr(QV_ID("add"))(qv::now() - p->t0);
    return qv::coReturn(py::bytes(p->collected.substr(0, p->wanted)));
  }
  long long at = p->start + static_cast<long long>(p->collected.size());
  py::bytes address = octet(at);
  return qv::coAwait(
      qv::callMethod(p->self, QV_ID("_writeCmd"), ::vivod::kPage1, py::none(), address),
      [p, at](py::object got) {
        ::vivod::Bytes bytes = wire::bytesOf(got);
        if (bytes.empty() && ++p->empty >= kEmptyPageReplies)
          qv::raiseT("DriverException",
                     qv::pformat("viVod-BLE %s: direct parameter page read at address %s gives no data",
                                 p->self.attr(QV_ID("address")), at));
        p->collected.append(bytes.begin(), bytes.end());
        return pageStep(p);
      });
}

py::object read(py::object self, py::object port, py::object index, py::object subIdx, py::object stat,
                py::object iodd, py::object) {
  return ble::coroutine(qual("read"), [self, port, index, subIdx, stat, iodd]() -> qv::CoStep {
    py::object used = statOr(self, stat, port);
    if (qv::compare(index, py::int_(0), Py_EQ)) {
      auto p = std::make_shared<PageRead>();
      p->self = self;
      p->stat = used;
      p->start = wire::field(subIdx, 8);
      p->wanted = p->start == 0 ? 16 : 1;
      p->t0 = qv::now();
      return pageStep(p);
    }
    auto idx = static_cast<std::uint16_t>(wire::field(index, 16));
    auto sub = static_cast<std::uint8_t>(wire::field(subIdx, 8));
    py::bytes payload = wire::toBytes(::vivod::isduPayload(idx, sub, false, {}));
    return qv::coAwait(
        qv::callMethod(self, QV_ID("_writeCmdEx"), ::vivod::kIsdu, used, payload),
        [index, subIdx, iodd](py::object reply) {
          return qv::coReturn(core().attr(QV_ID("_processIsduRet"))(reply, index, subIdx, iodd));
        });
  });
}

py::object write(py::object self, py::object port, py::object index, py::object subIdx, py::object data,
                 py::object stat, py::object iodd) {
  return ble::coroutine(qual("write"), [self, port, index, subIdx, data, stat, iodd]() -> qv::CoStep {
    py::object used = statOr(self, stat, port);
    auto idx = static_cast<std::uint16_t>(wire::field(index, 16));
    auto sub = static_cast<std::uint8_t>(wire::field(subIdx, 8));
    ::vivod::Bytes raw = wire::bytesOf(data);
    py::bytes payload =
        wire::guarded([&] { return wire::toBytes(::vivod::isduPayload(idx, sub, true, raw)); });
    return qv::coAwait(
        qv::callMethod(self, QV_ID("_writeCmdEx"), ::vivod::kIsdu, used, payload),
        [index, subIdx, iodd](py::object reply) {
          return qv::coReturn(oneOrZero(core().attr(QV_ID("_processIsduRet"))(reply, index, subIdx, iodd)));
        });
  });
}

py::object readPage1(py::object self, py::object port, py::object iodd, py::object noneIfException,
                     py::object noLock) {
  return ble::coroutine(qual("readPage1"), [self, port, iodd, noneIfException, noLock] {
    auto parsed = [](py::object page) {
      if (page.is_none()) return qv::coReturn(py::make_tuple(py::none(), py::none(), py::none(), py::none()));
      return qv::coReturn(qv::global("Corvane").attr(QV_ID("parseDirectParameterPage"))(page));
    };
    return qv::coAwaitCall(
        [self, port, iodd, noLock] {
          return qv::callMethod(self, QV_ID("read"), port, 0, 0,
                                qv::stat(self, port), iodd, noLock);
        },
        parsed,
        [parsed, noneIfException](py::error_already_set& e) -> qv::CoStep {
          if (!qv::truthy(noneIfException))
            qv::raiseT("DriverException", py::str("Device not found: ") + py::str(e.value()));
          return parsed(py::none());
        });
  });
}

// ---------------------------------------------------------------- process data

py::object readProcessData(py::object self, py::object, py::object stat, py::object) {
  return ble::coroutine(qual("readProcessData"), [self, stat] {
    double t0 = qv::now();
    return qv::coAwait(ble::boundedRead(self, ble::pdInUuid()),
                       [stat, t0](py::object value) {
                         if (qv::truthy(stat))
                           stat.attr(QV_ID("sendReceiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
                         return qv::coReturn(value);
                       });
  });
}

py::object writeProcessData(py::object self, py::object, py::object pdOut, py::object stat) {
  return ble::coroutine(qual("writeProcessData"), [self, pdOut, stat] {
    ::vivod::Bytes raw = wire::bytesOf(pdOut);
    py::bytes payload = wire::guarded([&] { return wire::toBytes(::vivod::pdOutPayload(raw)); });
    return qv::coAwait(qv::callMethod(self, QV_ID("_writeCmd"), ::vivod::kPdOut, stat, payload),
                       [](py::object got) { return qv::coReturn(oneOrZero(got)); });
  });
}

// The read comes first: the process data returned predate the new output.
py::object transferProcessData(py::object self, py::object ports, py::object pdOut, py::object stat) {
  return ble::coroutine(qual("transferProcessData"), [self, ports, pdOut, stat] {
    return qv::coAwait(qv::callMethod(self, QV_ID("readProcessData"), ports, stat), [self, ports, pdOut,
                                                                                     stat](py::object pdIn) {
      return qv::coAwait(qv::callMethod(self, QV_ID("writeProcessData"), ports, pdOut, stat),
                         [pdIn](py::object) { return qv::coReturn(pdIn); });
    });
  });
}

py::object setWriteProcessDataValid(py::object self, py::object port, py::object pdValid) {
  return ble::coroutine(qual("setWriteProcessDataValid"), [self, port, pdValid] {
    py::object stat = qv::stat(self, port);
    py::bytes payload = octet(qv::truthy(pdValid) ? 0x98 : 0x99);
    return qv::coAwait(qv::callMethod(self, QV_ID("_writeCmd"), ::vivod::kMasterCommand, stat, payload),
                       [](py::object got) { return qv::coReturn(oneOrZero(got)); });
  });
}

// ---------------------------------------------------------------- streaming

py::object streamProcessDataStartCmd(py::object self, py::object, py::object sampleTimeMs,
                                     py::object timedSampling) {
  return ble::coroutine(qual("streamProcessDataStartCmd"), [self, sampleTimeMs, timedSampling] {
    py::tuple grid = qv::callMethod(self, QV_ID("getStreamingSpec"));
    py::tuple setup = qv::callMethod(self, QV_ID("_checkStreamSetup"), sampleTimeMs, grid[1], grid[0],
                                     grid[2], grid[3], timedSampling);
    py::object dtMs = setup[0] * setup[1];
    if (qv::truthy(setup[2])) return qv::coReturn(py::make_tuple(-1, dtMs));
    // Reset before the subscription, so that the handler never sees an old count or sample time.
    qv::callMethod(self, QV_ID("clearStreamBuffer"));
    self.attr(QV_ID("_streamDiscard")) = 0;
    self.attr(QV_ID("_pdSampleTimeMs")) = dtMs;
    return qv::coAwait(ble::startNotify(self, ble::link(self), ble::pdInUuid(), self.attr(QV_ID("_pdHandler"))),
                       [dtMs](py::object) { return qv::coReturn(py::make_tuple(0, dtMs)); });
  });
}

py::object streamProcessDataStopCmd(py::object self) {
  return ble::coroutine(qual("streamProcessDataStopCmd"), [self] {
    return qv::coAwait(ble::stopNotify(self, ble::link(self), ble::pdInUuid()),
                       [](py::object) { return qv::coReturn(); });
  });
}

// The master notifies on its 250 ms grid; one notification in every sample time / 250 ms is kept.
py::object _pdHandler(py::object self, py::object, py::object data) {
  long long discard = qv::index(self.attr(QV_ID("_streamDiscard")));
  if (discard > 0) {
    self.attr(QV_ID("_streamDiscard")) = discard - 1;
    return py::none();
  }
  qv::callMethod(self, QV_ID("getStreamBuffer")).attr(QV_ID("put"))(data);
  py::object steps = qv::builtin("int")(self.attr(QV_ID("_pdSampleTimeMs")).attr(QV_ID("__floordiv__"))(250));
  self.attr(QV_ID("_streamDiscard")) = std::max(qv::index(steps) - 1, 0LL);
  return py::none();
}

py::object _hasData(py::object self) {
  py::object buffer = qv::callMethod(self, QV_ID("getStreamBuffer"));
  if (buffer.is_none() || qv::truthy(buffer.attr(QV_ID("empty"))())) return py::make_tuple(0, py::bytes());
  py::object sample = buffer.attr(QV_ID("get_nowait"))();
  return py::make_tuple(py::len(sample), sample);
}

}  // namespace vend::vivod::ble_io

namespace vend::vivod {

// Tests: tests/vendors/test_vivod_ble_io.py.
void bindViVodBleMasterIo(qv::ClassDef& c) {
  namespace op = ble_io;
  using py::arg;
  py::object none = py::none();
  ble::defHybrid(c, "read", op::read, arg("port"), arg("index"), arg("subIdx") = 0, arg("stat") = none,
                 arg("iodd") = none, arg("noLock") = false,
                 "Reads ISDU `index`/`subIdx` of the device (index 0: direct parameter page 1, 16 bytes "
                 "from sub-index 0, else the one byte at `subIdx`); returns the bytes. Blocks until done; "
                 "on the driver loop's thread returns a coroutine to await.\nRaises IOLinkException with "
                 "the device's error code when the device refuses, MasterNotConnectedException without a "
                 "link.");
  ble::defHybrid(c, "write", op::write, arg("port"), arg("index"), arg("subIdx"), arg("data"), arg("stat"),
                 arg("iodd") = none,
                 "Writes `data` (bytes) to ISDU `index`/`subIdx` of the device; returns 1 when the master "
                 "answered with data, else 0. Blocks until done; on the driver loop's thread returns a "
                 "coroutine to await.\nRaises IOLinkException with the device's error code when the device "
                 "refuses, MasterNotConnectedException without a link.");
  ble::defHybrid(c, "readPage1", op::readPage1, arg("port"), arg("iodd") = none,
                 arg("noneIfException") = false, arg("noLock") = false,
                 "Read direct parameter page 1.\nReturns the page parsed by "
                 "Corvane.parseDirectParameterPage, or four None with `noneIfException` when the read "
                 "fails. Blocks until done; on the driver loop's thread returns a coroutine to await. "
                 "Raises DriverException (\"Device not found\") when the read fails.");
  ble::defHybrid(c, "readProcessData", op::readProcessData, arg("ports"), arg("stat"), arg("noLock") = false,
                 "Reads the input process data characteristic; returns its bytes. Blocks until done; on the "
                 "driver loop's thread returns a coroutine to await.\nRaises MasterNotConnectedException "
                 "without a link.");
  ble::defHybrid(c, "writeProcessData", op::writeProcessData, arg("ports"), arg("pdOut"), arg("stat"),
                 "Writes the output process data `pdOut` (bytes) by the command channel; returns 1 when the "
                 "master answered with data, else 0. Blocks until done; on the driver loop's thread returns "
                 "a coroutine to await.\nRaises DriverException when the master refuses, "
                 "MasterNotConnectedException without a link.");
  ble::defHybrid(c, "transferProcessData", op::transferProcessData, arg("ports"), arg("pdOut"), arg("stat"),
                 "Reads the input process data, then writes `pdOut`; returns the data read. Blocks until "
                 "done; on the driver loop's thread returns a coroutine to await.");
  ble::defHybrid(c, "setWriteProcessDataValid", op::setWriteProcessDataValid, arg("port"), arg("pdValid"),
                 "Marks the output process data valid (`pdValid` true) or invalid by a master command; "
                 "returns 1 when the master answered with data, else 0. Blocks until done; on the driver "
                 "loop's thread returns a coroutine to await.\nRaises DriverException when the master "
                 "refuses.");
  ble::defHybrid(c, "streamProcessDataStartCmd", op::streamProcessDataStartCmd, arg("port"),
                 arg("sampleTimeMs") = 100, arg("timedSampling") = none,
                 "Starts streaming the input process data at `sampleTimeMs` by notifications, in whole 250 "
                 "ms steps from 250 ms to 250 s (timed sampling below); returns (0, interval in ms), or "
                 "(-1, interval in ms) for timed sampling. Blocks until done; on the driver loop's thread "
                 "returns a coroutine to await.\nRaises DriverException for a sample time outside the "
                 "limits.");
  ble::defHybrid(c, "streamProcessDataStopCmd", op::streamProcessDataStopCmd,
                 "Ends the process data notifications of the stream; returns None. Blocks until done; on "
                 "the driver loop's thread returns a coroutine to await.");
  auto nothing = [](py::object) { return py::none(); };
  c.def("disableEventChecking", nothing,
        "Does nothing: vi-Vod masters have no event check to suspend; returns None.")
      .def("enableEventChecking", nothing,
           "Does nothing: vi-Vod masters have no event check to resume; returns None.")
      .def("_hasData", op::_hasData)
      .def("_pdHandler", op::_pdHandler, arg("characteristic"), arg("data"))
      .def_static("getMinEventCheckPeriod", [] { return py::int_(0); },
                  "Returns 0: vi-Vod masters set no shortest event-check period.");
}

}  // namespace vend::vivod
