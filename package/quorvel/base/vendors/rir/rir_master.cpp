// rir_master.cpp — RirMasterDriver: construction, the telegram layer's shared steps (confirmation
// check, refused answers, port-state command, port check), master and DIO events, and the port count.
// Tests: tests/vendors/test_rir_telegram.py.
#include "vendors/rir/line_wait.hpp"
#include "vendors/rir/master_parts.hpp"
#include "vendors/rir/rir.hpp"

namespace vend::rir::wire {

using namespace pybind11::literals;

std::uint32_t field(py::handle value, int bits) {
  PyObject* number = PyNumber_Index(value.ptr());
  if (!number) throw py::error_already_set();
  int beyond = 0;
  long long v = PyLong_AsLongLongAndOverflow(number, &beyond);
  Py_DECREF(number);
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  // beyond 64 bits v is -1 and `beyond` gives the sign
  if (beyond > 0 || (beyond == 0 && v > (1LL << bits) - 1))
    qv::raiseBuiltin("OverflowError", "int too big to convert");
  if (v < 0) qv::raiseBuiltin("OverflowError", "can't convert negative int to unsigned");
  return static_cast<std::uint32_t>(v);
}

std::uint8_t portByte(py::handle, py::handle port) {
  return static_cast<std::uint8_t>(field(qv::builtin("int")(port), 8));
}

py::object driverException(const std::string& message) {
  return qv::T("DriverException")(message);
}

void raiseBadTelegram(const std::exception& e) {
  qv::raiseT("DriverException", e.what());
}

Triple triple(py::handle result) {
  py::tuple t(py::reinterpret_borrow<py::object>(result));
  if (t.size() != 3) qv::raiseT("DriverException", "Telegram layer gave no (payload, code, port) triple");
  return Triple{t[0], t[1], t[2]};
}

void raiseRefused(py::handle address, const ::rir::Bytes& request, py::handle err, py::handle iodd) {
  ::rir::Bytes answer = bytesOf(err);
  std::optional<std::uint8_t> requestPort;
  if (request.size() > 4) requestPort = request[4];
  ::rir::Rejection r = ::rir::classifyRejection(answer.data(), answer.size(), requestPort);
  switch (r.kind) {
    case ::rir::Rejection::MasterError:
      qv::raiseT("DriverException", qv::pformat("Unexpected master error code %s: %s", address, r.number));
    case ::rir::Rejection::ShortAnswer:
      qv::raiseT("DriverException", qv::pformat("Unexpected response %s: %s", address,
                                                ::rir::hexText(answer.data(), answer.size(), ".")));
    case ::rir::Rejection::IolinkError:
      break;
  }
  qv::raiseT("IOLinkException", py::make_tuple(r.iolCode, r.iolAdditional), iodd);
}

::rir::Bytes payloadOf(py::handle self, const Triple& t, const ::rir::Bytes& request, py::handle iodd) {
  if (t.payload.is_none()) raiseRefused(self.attr(QV_ID("address")), request, t.code, iodd);
  return bytesOf(t.payload);
}

}  // namespace vend::rir::wire

namespace vend::rir {

using namespace pybind11::literals;

// The accepted confirmation codes: an int, hexadecimal text (its first byte) or a collection of ints.
std::vector<int> acceptedCodes(py::handle confCode) {
  if (py::isinstance<py::str>(confCode)) {
    py::bytes decoded = py::type::of(py::bytes()).attr(QV_ID("fromhex"))(confCode);
    std::string raw = decoded;
    if (raw.empty()) qv::raiseT("DriverIndexError", "Empty confirmation code");  // no first byte to take
    return {static_cast<std::uint8_t>(raw[0])};
  }
  if (PyIndex_Check(confCode.ptr())) return {static_cast<int>(qv::index(confCode))};
  std::vector<int> codes;
  for (py::handle c : confCode) codes.push_back(static_cast<int>(qv::index(c)));
  return codes;
}

void oweWhenAnotherRequests(py::handle link, py::handle key, py::handle answer, const std::vector<int>& codes) {
  const ::rir::Bytes got = wire::bytesOf(answer);
  if (::rir::answersAnotherRequest(got.data(), got.size(), codes)) line::oweLate(link, key, 1);
}

py::tuple checkTelegram(py::handle ret, py::handle confCode, bool retPort) {
  ::rir::Bytes t = wire::bytesOf(ret);
  ::rir::Confirmation c;
  try {
    c = ::rir::checkConfirmation(t.data(), t.size(), acceptedCodes(confCode), retPort);
  } catch (const ::rir::TelegramError& e) {
    wire::raiseBadTelegram(e);
  }
  py::bytes rest = wire::toBytes(t.data() + c.payloadOffset, t.size() - c.payloadOffset);
  if (!c.accepted) return py::make_tuple(py::none(), rest, py::none());
  py::object port = c.port ? py::object(py::int_(*c.port)) : py::object(py::none());
  return py::make_tuple(rest, py::int_(c.code), port);
}

}  // namespace vend::rir

namespace vend::rir::master {

using namespace pybind11::literals;
using py::arg;

py::object init(py::object self, py::object baseDrv, py::object address, py::object options,
                py::object connect, py::object numPorts) {
  if (options.is_none()) options = py::dict();
  py::object retries = qv::builtin("int")(qv::getOr(options, py::str("connectRetries"), py::int_(5)));
  self.attr(QV_ID("_retries")) = qv::builtin("max")(1, retries);
  qv::global("CommonMasterDriver")
      .attr(QV_ID("__init__"))(self, baseDrv, address, options, connect, numPorts);
  self.attr(QV_ID("_pdByteLenSupport")) = true;
  return py::none();
}

py::object isWrongDevice(py::object, py::object iodd) {
  py::object wrong = qv::callMethod(iodd, QV_ID("_checkInspectionLevelWrongDev"));
  if (!qv::truthy(wrong)) return wrong;
  return py::bool_(!qv::truthy(qv::callMethod(iodd, QV_ID("_checkLostDev"))));
}

py::object _getDioPort(py::object self, py::object port) {
  return py::object(self.attr(QV_ID("numPorts"))) + port;
}

py::object _checkPortRet(py::object, py::object port, py::object rport) {
  if (qv::compare(rport, port, Py_NE))
    qv::raiseT("DriverException", "Invalid port data. Please send report!");
  return py::none();
}

// The first byte of the confirmation's payload. No port split is asked for: RIR-IP always splits the
// port off (the result byte), RIR-USB then leaves it in front (the port byte).
py::object _setCommand(py::object self, py::object port, py::object cmd, py::object noLock) {
  ::rir::Bytes request =
      ::rir::setCommand(wire::portByte(self, port), static_cast<std::uint8_t>(wire::field(cmd, 8)));
  wire::Triple t = wire::triple(self.attr(QV_ID("_processRIR"))(wire::toBytes(request),
                                                                qv::stat(self, port), "raiseErr"_a = false,
                                                                "noLock"_a = noLock));
  ::rir::Bytes payload = wire::payloadOf(self, t, request, py::none());
  if (payload.empty()) {
    qv::raiseT("DriverException", qv::pformat("Port command %s of %s port %s confirmed without result", cmd,
                                              self.attr(QV_ID("address")), port));
  }
  return py::int_(payload[0]);
}

// ---------------------------------------------------------------- events

py::object getMasterEventDef() {
  return qv::global("CommonMasterDriver").attr(QV_ID("_masterEvents"))[py::str("RIR")];
}

py::object isMasterEventCode(py::object code) {
  py::object table = qv::global("RirMasterDriver").attr(QV_ID("getMasterEventDef"))();
  return py::bool_(qv::contains(table, code));
}

py::object getMasterEventName(py::object code, py::object mode) {
  py::object table = qv::global("RirMasterDriver").attr(QV_ID("getMasterEventDef"))();
  return qv::global("IoddMasterDriver").attr(QV_ID("getMasterEventNameEx"))(table, code, mode);
}

// Pin-2 events come under numPorts + port.
py::object _processDioEvent(py::object self, py::object port, py::object event) {
  if (port.is_none()) return py::make_tuple(port, event, false);
  py::object numPorts = self.attr(QV_ID("numPorts"));
  bool dio = qv::compare(port, numPorts, Py_GE);
  py::object real = dio ? py::object(port - numPorts) : port;
  return py::make_tuple(real, event, dio);
}

// ---------------------------------------------------------------- port count

py::list filled(py::object value, py::object count) {
  return py::list(py::make_tuple(value) * count);
}

py::object _getNumPorts(py::object self, py::object options) {
  py::object st = qv::stat(self, py::int_(-1));
  py::object data = self.attr(QV_ID("_readProcessData"))(py::none(), st, int(::rir::kPdIn), "pdSel"_a = 0);
  py::object count = py::int_(py::len(data) / 2);
  if (!qv::truthy(count)) {
    if (qv::truthy(options) &&
        qv::compare(qv::getOr(options, py::str("portDetectionFailure"), py::str("warning")),
                    py::str("exception"), Py_EQ)) {
      qv::raiseT("MasterMalfunctionException", self);
    }
    py::object info = self.attr(QV_ID("_masterInfo"));
    py::object master = qv::truthy(info)
                            ? py::object(py::object(info[py::str("Product Name")]) + py::str(", fw ") +
                                         py::object(info[py::str("Firmware Version")]))
                            : py::object(py::str(""));
    count = py::int_(16);
    qv::log(
        "warning",
        "Failed to detect number of ports. Either a master firmware not supporting port number detection or "
        "master is malfunctioning. In case of a malfunction (function failure), please restart the master. "
        "Otherwise please report Master: %s. Setting ports to default number: %s.",
        master, count);
  }
  qv::log("debug", "%s: %s ports detected", self.attr(QV_ID("address")), count);
  if (qv::compare(count, self.attr(QV_ID("numPorts")), Py_NE)) {
    self.attr(QV_ID("numPorts")) = count;
    self.attr(QV_ID("_portsActivated")) = filled(py::bool_(false), count);
    self.attr(QV_ID("_portModes")) = filled(py::none(), count);
    self.attr(QV_ID("_dioModes")) = filled(py::none(), count);
    self.attr(QV_ID("_status")) = filled(py::int_(0), count * py::int_(2));
    self.attr(QV_ID("_inspLevels")) = filled(py::none(), count);
  }
  return py::none();
}

}  // namespace vend::rir::master

namespace vend::rir {

void bindRirMasterDriver(qv::ClassDef& c) {
  namespace op = master;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options"), arg("connect"), arg("numPorts"))
      .def("isWrongDevice", op::isWrongDevice, arg("iodd"),
           "Tells whether the device of `iodd` is the wrong one: the false result of its inspection-level "
           "check when that passes, else True unless the device is reported lost.")
      .def("_getDioPort", op::_getDioPort, arg("port"))
      .def("_checkPortRet", op::_checkPortRet, arg("port"), arg("rport"))
      .def("_setCommand", op::_setCommand, arg("port"), arg("cmd"), arg("noLock") = false)
      .def_abstract("_processTMGmsg", arg("ret"), arg("confCode"), arg("retPort") = none,
                    "Process received telegram")
      .def_abstract("_processRIR", arg("data"), arg("stat"), arg("confCode") = none, arg("wait") = 0.001,
                    arg("raiseErr") = true, arg("errStr") = none, arg("iodd") = none, arg("retPort") = none,
                    arg("noLock") = false, "Send, receive and process telegram")
      .def_abstract("_sendTMGdata", arg("data"), arg("wait") = 0, "Send telegram")
      .def_abstract("_recvRIR", arg("stat"), arg("readStream") = false, "Receive next telegram")
      .def("_processDioEvent", op::_processDioEvent, arg("port"), arg("event"))
      .def("_getNumPorts", op::_getNumPorts, arg("options") = none)
      .def_static("isMasterEventCode", op::isMasterEventCode, arg("code"),
                  "Returns True when `code` is an entry of the RIR master-event table.")
      .def_static("getMasterEventName", op::getMasterEventName, arg("code"), arg("mode") = none,
                  "Returns the name of RIR master event `code` in event mode `mode` (None: all variants "
                  "joined); the empty string for a code the table lacks.")
      .def_static("getMasterEventDef", op::getMasterEventDef,
                  "Returns the RIR master-event table, the entry \"RIR\" of "
                  "CommonMasterDriver._masterEvents.");
  bindRirMasterIsdu(c);
  bindRirMasterPorts(c);
  bindRirMasterProcessData(c);
  bindRirMasterStreaming(c);
  bindRirMasterMultiData(c);
  bindRirMasterDataStorage(c);
}

}  // namespace vend::rir
