// rir_process_data.cpp — RirMasterDriver: process data in (PD in, pin-2 and SIO inputs, all ports at
// once, the cached status bytes) and out (PD out, pin-2 and SIO outputs, read-backs, transfer, the
// combined all-ports write, the PD-out valid flag). Tests: tests/vendors/test_rir_process_data.py.
#include "vendors/rir/master_parts.hpp"

namespace vend::rir::pd {

using namespace pybind11::literals;

bool isNumber(py::handle v) {
  return py::isinstance<py::int_>(v) || py::isinstance<py::float_>(v);
}

long long numPorts(py::handle self) {
  return qv::index(self.attr(QV_ID("numPorts")));
}

// ---------------------------------------------------------------- input

py::object _parsePdPorts(py::object self, py::object ports, py::object pdSel) {
  if (!isNumber(ports)) return py::int_(::rir::kAllPorts);
  py::object channel = qv::builtin("int")(ports);
  if (qv::compare(pdSel, py::int_(2), Py_EQ)) channel = qv::callMethod(self, QV_ID("_getDioPort"), channel);
  return channel;
}

py::object _processPdIn(py::object self, py::object ret, py::object port, py::object code) {
  ::rir::Bytes data = wire::bytesOf(ret);
  long long channel = qv::index(port);
  int c = static_cast<int>(qv::index(code));
  std::vector<::rir::PdRecord> records;
  try {
    records =
        ::rir::splitPdIn(data.data(), data.size(), channel == ::rir::kAllPorts ? ::rir::kAllPorts : 0, c);
  } catch (const ::rir::TelegramError& e) {
    wire::raiseBadTelegram(e);
  }
  py::list status = self.attr(QV_ID("_status"));
  auto slice = [&](const ::rir::PdRecord& r) {
    return py::bytearray(reinterpret_cast<const char*>(data.data() + r.offset), r.length);
  };
  if (channel != ::rir::kAllPorts) {
    const ::rir::PdRecord& r = records.front();
    if (r.status && channel >= 0 && channel < numPorts(self) &&
        channel < static_cast<long long>(status.size())) {
      status[channel] = *r.status;
    }
    return slice(r);
  }
  // a sized cache holds every channel of the master: more records are not this master's answer
  if (!status.empty() && records.size() > status.size()) {
    qv::raiseT("DriverException", qv::pformat("Process data of %s channels from master %s with %s ports",
                                              records.size(), self.attr(QV_ID("address")), numPorts(self)));
  }
  py::list out;
  for (size_t k = 0; k < records.size(); ++k) {
    if (records[k].status && !status.empty()) status[k] = *records[k].status;
    out.append(slice(records[k]));
  }
  return std::move(out);
}

py::object littleEndianOrNone(py::handle data) {
  if (!py::len(data)) return py::none();
  return py::type::of(py::int_(0)).attr(QV_ID("from_bytes"))(data, "little");
}

py::object firstByteOr(py::handle data, py::object fallback) {
  if (!py::len(data)) return fallback;
  return py::reinterpret_borrow<py::object>(data)[py::int_(0)];
}

// Record `index` of an all-ports answer; a port the answer does not hold is refused rather than
// taken from the end or beyond.
py::object record(py::handle retPD, long long index, long long limit, py::handle port) {
  if (index < 0 || index >= limit) {
    qv::raiseT("DriverIndexError", qv::pformat("Port %s outside the %s ports of the process data answer", port,
                                               py::len(retPD) / 2));
  }
  return py::reinterpret_borrow<py::object>(retPD)[py::int_(index)];
}

py::object _processPDret(py::object ports, py::object retPD, py::object pdSel) {
  long long sel = qv::index(pdSel);
  if (isNumber(ports)) {
    if (sel <= 1) return retPD;
    return firstByteOr(retPD, py::none());
  }
  long long n = static_cast<long long>(py::len(retPD));
  long long half = n / 2;
  py::list out;
  if (ports.is_none()) {
    if (sel == 0) return retPD;
    if (sel == 2) {
      for (long long k = half; k < n; ++k) out.append(firstByteOr(retPD[py::int_(k)], py::int_(0)));
    } else {
      for (long long k = 0; k < half; ++k) out.append(retPD[py::int_(k)]);
    }
    return std::move(out);
  }
  for (py::handle p : ports) {
    long long port = qv::index(qv::builtin("int")(p));
    if (sel <= 1) {
      out.append(record(retPD, port, sel == 0 ? n : half, p));
    } else if (sel == 2) {
      out.append(littleEndianOrNone(record(retPD, port < 0 ? -1 : half + port, n, p)));
    } else {
      out.append(littleEndianOrNone(record(retPD, port, half, p)));
    }
  }
  return std::move(out);
}

py::object _readProcessData(py::object self, py::object ports, py::object stat, py::object code,
                            py::object pdSel, py::object noLock) {
  py::object channel = qv::callMethod(self, QV_ID("_parsePdPorts"), ports, pdSel);
  std::uint8_t channelByte = wire::portByte(self, channel);
  if (!qv::truthy(stat)) {
    stat = qv::stat(self, channelByte < ::rir::kAllPorts ? channel : py::object(py::int_(-1)));
  }
  ::rir::Bytes request = ::rir::request(static_cast<std::uint8_t>(wire::field(code, 8)), channelByte);
  wire::Triple t = wire::triple(qv::callMethodKw(self, QV_ID("_processRIR"),
                                                 {QV_ID("raiseErr"), QV_ID("retPort"), QV_ID("noLock")},
                                                 wire::toBytes(request), stat, false, true, noLock));
  ::rir::Bytes payload = wire::payloadOf(self, t, request, py::none());
  py::object retPD = qv::callMethod(self, QV_ID("_processPdIn"), wire::toBytes(payload), channel, code);
  return qv::global("RirMasterDriver").attr(QV_ID("_processPDret"))(ports, retPD, pdSel);
}

py::object readProcessData(py::object self, py::object ports, py::object stat, py::object noLock) {
  return qv::callMethodKw(self, QV_ID("_readProcessData"), {QV_ID("noLock")}, ports, stat, int(::rir::kPdIn),
                          noLock);
}

py::object readDigitalInput(py::object self, py::object ports, py::object stat) {
  return self.attr(QV_ID("_readProcessData"))(ports, stat, int(::rir::kPdIn), "pdSel"_a = 2);
}

py::object readSioInput(py::object self, py::object ports, py::object stat) {
  return self.attr(QV_ID("_readProcessData"))(ports, stat, int(::rir::kPdIn), "pdSel"_a = 3);
}

py::object readAllPDin(py::object self, py::object stat, py::object pdPorts) {
  double t0 = qv::now();
  py::object data = self.attr(QV_ID("_readProcessData"))(py::none(), stat, int(::rir::kPdIn), "pdSel"_a = 0);
  if (qv::truthy(stat)) stat.attr(QV_ID("sendReceiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
  long long count = numPorts(self);
  long long records = static_cast<long long>(py::len(data));
  py::list result;
  for (int k = 0; k < 3; ++k) result.append(py::none());
  int k = 0;
  for (py::handle set : pdPorts) {
    if (k >= 3) break;
    py::list ports;
    for (py::handle p : set) ports.append(p);
    long long highest = -1;
    for (py::handle p : ports) highest = std::max(highest, qv::index(p));
    py::list table;
    for (long long i = 0; i <= highest; ++i) table.append(py::none());
    for (py::handle p : ports) {
      long long port = qv::index(p);
      if (port < 0 || port >= count) {
        qv::raiseT("DriverIndexError", qv::pformat("Port %s outside the %s ports of master %s", p, count,
                                                   self.attr(QV_ID("address"))));
      }
      long long channel = k == 2 ? count + port : port;
      py::object value = record(data, channel, records, p);
      table[py::int_(port)] =
          k == 0 ? value : py::object(py::bool_(qv::truthy(firstByteOr(value, py::int_(0)))));
    }
    result[py::int_(k)] = table;
    ++k;
  }
  return std::move(result);
}

py::object getStatusPdInvalid(py::object self, py::object port) {
  py::list status = self.attr(QV_ID("_status"));
  long long index = qv::index(port);
  if (index < 0 || index >= static_cast<long long>(status.size())) {
    qv::raiseT("DriverIndexError", qv::pformat("No process data status of port %s on master %s", port,
                                               self.attr(QV_ID("address"))));
  }
  py::object valid =
      qv::global("RirUsbSerialMasterDriver").attr(QV_ID("SensorStatus")).attr(QV_ID("SS_PDVALID"));
  // the bit says the process data is valid; the question is whether it is invalid
  return py::bool_(!qv::truthy(py::object(status[index]) & valid));
}

// ---------------------------------------------------------------- output

// An output value for one telegram or record: ints (bools included) become one byte where asked.
::rir::Bytes outputValue(py::handle value, bool intsAsByte) {
  if (intsAsByte && py::isinstance<py::int_>(value)) {
    return {static_cast<std::uint8_t>(wire::field(value, 8))};
  }
  return wire::bytesOf(value);
}

py::object _writeProcessData(py::object self, py::object ports, py::object pdOut, py::object stat,
                             py::object code, py::object pdSel) {
  bool portsIsList = qv::isListLike(ports);
  bool pdIsList = qv::isListLike(pdOut);
  py::int_ n(pdIsList ? py::len(pdOut) : 0);
  long long sel = qv::index(pdSel);
  int c = static_cast<int>(qv::index(code));
  bool allPorts = !portsIsList && qv::compare(ports, py::int_(::rir::kAllPorts), Py_EQ);
  // A port the master does not have is sent as given: the master's answer decides (a port byte that
  // cannot be sent fails below).
  py::list selected = qv::callMethod(self, QV_ID("_parsePorts"), ports);
  py::list telegramPorts;
  for (py::handle p : selected) {
    telegramPorts.append(sel == 2 && !allPorts ? qv::callMethod(self, QV_ID("_getDioPort"), p)
                                               : py::reinterpret_borrow<py::object>(p));
  }
  py::object master = qv::global("IoddMasterDriver");
  py::list results;
  for (size_t i = 0; i < telegramPorts.size(); ++i) {
    py::object port = telegramPorts[i];
    py::object st = qv::truthy(stat) ? stat : qv::stat(self, port);
    py::object value = master.attr(QV_ID("extractData"))(pdOut, i, pdIsList, n);
    ::rir::Bytes data = outputValue(value, sel >= 2);
    if (!allPorts && data.size() > 32) qv::raiseT("DriverException", "Process data length exceeded");
    ::rir::Bytes request;
    try {
      request =
          ::rir::frame(static_cast<std::uint8_t>(c), wire::portByte(self, port), data.data(), data.size());
    } catch (const ::rir::FieldRange& e) {
      qv::raiseBuiltin("OverflowError", e.what());
    }
    ::rir::Bytes payload;
    if (c == ::rir::kPdOut) {
      // the write result is the payload's first byte as the transport splits it (RIR-USB: the port byte)
      wire::Triple t = wire::triple(qv::callMethodKw(self, QV_ID("_processRIR"), {QV_ID("raiseErr")},
                                                     wire::toBytes(request), st, false));
      payload = wire::payloadOf(self, t, request, py::none());
    } else {
      py::object confCode = allPorts ? py::object(py::make_tuple(c, int(::rir::kPdIn))) : py::object(py::none());
      wire::Triple t = wire::triple(qv::callMethodKw(self, QV_ID("_processRIR"), {QV_ID("raiseErr"), QV_ID("retPort")},
                                                     wire::toBytes(request), st, confCode, false, true));
      payload = wire::payloadOf(self, t, request, py::none());
    }
    if (c == ::rir::kPdOut) {
      if (payload.empty()) {
        qv::raiseT("DriverException", qv::pformat("Process data write to %s port %s confirmed without result",
                                                  self.attr(QV_ID("address")), port));
      }
      results.append(py::int_(payload[0]));
    } else {
      results.append(wire::toBytes(payload));
    }
  }
  if (qv::truthy(master.attr(QV_ID("isSinglePortRet"))(results, ports))) return results[0];
  return std::move(results);
}

py::object _writeProcessDataAll(py::object self, py::object portsPd, py::object pdOut, py::object portsDo,
                                py::object dOut, py::object stat, py::object code, py::object pdSel) {
  long long count = numPorts(self);
  std::vector<std::optional<::rir::Bytes>> records(static_cast<size_t>(2 * count));
  py::object passes[2][2] = {{portsPd, pdOut}, {portsDo, dOut}};
  for (int pass = 0; pass < 2; ++pass) {
    // ports the master does not have get no record: they are left out, not refused
    py::list selected = qv::callMethod(self, QV_ID("_parsePorts"), passes[pass][0]);
    if (selected.empty()) continue;
    py::object given = passes[pass][1];
    py::list values = qv::isListLike(given) ? py::list(given) : py::list(py::make_tuple(given));
    if (values.empty()) qv::raiseT("DriverIndexError", "No output values for the selected ports");
    std::vector<long long> order;
    for (py::handle p : selected) order.push_back(qv::index(p));
    for (long long p = 0; p < count; ++p) {
      auto at = std::find(order.begin(), order.end(), p);
      if (at == order.end()) continue;
      size_t position = std::min(static_cast<size_t>(at - order.begin()), values.size() - 1);
      records[static_cast<size_t>(pass * count + p)] =
          outputValue(values[position], pass == 1 || qv::index(pdSel) >= 2);
    }
  }
  ::rir::Bytes data;
  try {
    data = ::rir::pdRecords(records);
  } catch (const ::rir::FieldRange& e) {
    qv::raiseBuiltin("OverflowError", e.what());
  }
  return self.attr(QV_ID("_writeProcessData"))(py::int_(::rir::kAllPorts), wire::toBytes(data), stat, code,
                                               pdSel);
}

// Several ports of a multi-port master go in one all-ports telegram; otherwise port by port.
py::object dispatchWrite(py::object self, py::object ports, py::object value, py::object stat, int code,
                         int pdSel) {
  py::list none;
  if (qv::truthy(qv::callMethod(self, QV_ID("_isMultiPorts"), ports))) {
    if (pdSel == 2) {
      return self.attr(QV_ID("_writeProcessDataAll"))(none, py::none(), ports, value, stat, code,
                                                      "pdSel"_a = pdSel);
    }
    return self.attr(QV_ID("_writeProcessDataAll"))(ports, value, none, py::none(), stat, code,
                                                    "pdSel"_a = pdSel);
  }
  if (ports.is_none()) ports = py::list(qv::builtin("range")(self.attr(QV_ID("numPorts"))));
  return self.attr(QV_ID("_writeProcessData"))(ports, value, stat, code, "pdSel"_a = pdSel);
}

py::object writeProcessData(py::object self, py::object ports, py::object pdOut, py::object stat) {
  return dispatchWrite(self, ports, pdOut, stat, ::rir::kPdOut, 1);
}

py::object writeDigitalOutput(py::object self, py::object ports, py::object value, py::object stat) {
  return dispatchWrite(self, ports, value, stat, ::rir::kPdOut, 2);
}

py::object writeSioOutput(py::object self, py::object ports, py::object value, py::object stat) {
  return dispatchWrite(self, ports, value, stat, ::rir::kPdOut, 3);
}

py::object transferProcessData(py::object self, py::object ports, py::object pdOut, py::object stat) {
  bool multi = qv::truthy(qv::callMethod(self, QV_ID("_isMultiPorts"), ports));
  py::object answers = dispatchWrite(self, ports, pdOut, stat, ::rir::kPdTransfer, 1);
  py::int_ pdIn(int(::rir::kPdIn));
  if (qv::isPyList(answers)) {
    // one answer per port of a list taken port by port
    py::list selected = qv::callMethod(
        self, QV_ID("_parsePorts"),
        ports.is_none() ? py::object(py::list(qv::builtin("range")(self.attr(QV_ID("numPorts"))))) : ports);
    py::list decoded;
    for (size_t i = 0; i < py::len(answers); ++i) {
      decoded.append(qv::callMethod(self, QV_ID("_processPdIn"), answers[py::int_(i)], selected[i], pdIn));
    }
    return std::move(decoded);
  }
  // the channel its telegram went to: -1 is the last port
  py::object channel = multi || qv::compare(ports, py::int_(::rir::kAllPorts), Py_EQ)
                           ? py::object(py::int_(::rir::kAllPorts))
                           : py::object(qv::callMethod(self, QV_ID("_parsePorts"), ports)[py::int_(0)]);
  py::object decoded = qv::callMethod(self, QV_ID("_processPdIn"), answers, channel, pdIn);
  return qv::global("RirMasterDriver").attr(QV_ID("_processPDret"))(ports, decoded, 1);
}

py::object getWriteProcessData(py::object self, py::object ports, py::object stat) {
  return self.attr(QV_ID("_readProcessData"))(ports, stat, int(::rir::kPdOutReadBack));
}

py::object getWriteDigitalOutput(py::object self, py::object ports, py::object stat) {
  return self.attr(QV_ID("readDigitalInput"))(ports, stat);
}

py::object getWriteSioOutput(py::object self, py::object ports, py::object stat) {
  return self.attr(QV_ID("readSioInput"))(ports, stat);
}

py::object setWriteProcessDataValid(py::object self, py::object port, py::object pdValid) {
  py::object commands = qv::global("RirMasterDriver").attr(QV_ID("PortCommand"));
  py::object cmd = commands.attr(qv::truthy(pdValid) ? QV_ID("PD_OUT_VALID") : QV_ID("PD_OUT_INVALID"));
  return qv::callMethod(self, QV_ID("_setCommand"), port, cmd);
}

}  // namespace vend::rir::pd

namespace vend::rir {

void bindRirMasterProcessData(qv::ClassDef& c) {
  namespace op = pd;
  using py::arg;
  c.def("readProcessData", op::readProcessData, arg("ports"), arg("stat"), arg("noLock") = false,
        "Read process data in.\n\nnoLock: if True, assume lock already active")
      .def("writeProcessData", op::writeProcessData, arg("ports"), arg("pdOut"), arg("stat"),
           "Writes PD out `pdOut` to `ports` (several ports of the master in one telegram); returns the "
           "master's result byte, or a list of them.\n"
           "Raises DriverException for more than 32 bytes or when the master refuses.")
      .def("transferProcessData", op::transferProcessData, arg("ports"), arg("pdOut"), arg("stat"),
           "Writes PD out `pdOut` to `ports` and reads PD in in the same exchange; returns the PD in as "
           "readProcessData does.\n"
           "Raises DriverException for more than 32 bytes or when the master refuses.")
      .def("getWriteProcessData", op::getWriteProcessData, arg("ports"), arg("stat"),
           "Reads back the PD out that the master holds for `ports`; returns a bytearray, or a list of "
           "them.")
      .def("readDigitalInput", op::readDigitalInput, arg("ports"), arg("stat"), "Read digital input of pin 2")
      .def("writeDigitalOutput", op::writeDigitalOutput, arg("ports"), arg("value"), arg("stat"),
           "Sets the output of pin 2 (DI/DO) of `ports` to `value`; returns the master's result byte, or a "
           "list of them.")
      .def("getWriteDigitalOutput", op::getWriteDigitalOutput, arg("ports"), arg("stat"),
           "Returns the state of pin 2 of `ports` as readDigitalInput reads it.")
      .def("readSioInput", op::readSioInput, arg("ports"), arg("stat"), "Read standard input of pin 4")
      .def("writeSioOutput", op::writeSioOutput, arg("ports"), arg("value"), arg("stat"),
           "Sets the SIO output of pin 4 (C/Q) of `ports` to `value`; returns the master's result byte, or "
           "a list of them.")
      .def("getWriteSioOutput", op::getWriteSioOutput, arg("ports"), arg("stat"),
           "Returns the state of pin 4 of `ports` as readSioInput reads it.")
      .def("readAllPDin", op::readAllPDin, arg("stat"), arg("pdPorts"),
           "Reads the inputs of all ports in one telegram; returns three lists indexed by port for the "
           "three port sets of `pdPorts`: PD in bytes, pin 4 state and pin 2 state (bools), None where a "
           "set is missing.\n"
           "Raises DriverIndexError for a port the master does not have.")
      .def("getStatusPdInvalid", op::getStatusPdInvalid, arg("port"), "Returns PD invalid of sensor status.")
      .def("setWriteProcessDataValid", op::setWriteProcessDataValid, arg("port"), arg("pdValid"),
           "Marks the PD out of `port` valid or invalid (port command PD_OUT_VALID or PD_OUT_INVALID); "
           "returns the master's result byte.")
      .def("_readProcessData", op::_readProcessData, arg("ports"), arg("stat"), arg("code"), arg("pdSel") = 1,
           arg("noLock") = false, "port = 255 to read all ports")
      .def("_writeProcessDataAll", op::_writeProcessDataAll, arg("portsPd"), arg("pdOut"), arg("portsDo"),
           arg("dOut"), arg("stat"), arg("code") = 11, arg("pdSel") = 1)
      .def("_writeProcessData", op::_writeProcessData, arg("ports"), arg("pdOut"), arg("stat"),
           arg("code") = 11, arg("pdSel") = 1)
      .def("_processPdIn", op::_processPdIn, arg("ret"), arg("port"), arg("code"))
      .def("_parsePdPorts", op::_parsePdPorts, arg("ports"), arg("pdSel") = 1)
      .def_static("_processPDret", op::_processPDret, arg("ports"), arg("retPD"), arg("pdSel"));
}

}  // namespace vend::rir
