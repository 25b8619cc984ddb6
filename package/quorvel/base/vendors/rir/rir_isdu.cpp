// rir_isdu.cpp — RirMasterDriver: ISDU read and write of one parameter, and the identification texts
// of the devices. Tests: tests/vendors/test_rir_isdu.py.
#include "vendors/common/device_info.hpp"
#include "vendors/rir/master_parts.hpp"

namespace vend::rir::isdu {

using namespace pybind11::literals;

py::object statOr(py::object self, py::object port, py::object stat) {
  return qv::truthy(stat) ? stat : qv::stat(self, port);
}

py::object read(py::object self, py::object port, py::object index, py::object subIdx, py::object stat,
                py::object iodd, py::object noLock) {
  stat = statOr(self, port, stat);
  ::rir::Bytes request =
      ::rir::isduRead(wire::portByte(self, port), static_cast<std::uint16_t>(wire::field(index, 16)),
                      static_cast<std::uint8_t>(wire::field(subIdx, 8)));
  wire::Triple t = wire::triple(qv::callMethodKw(self, QV_ID("_processRIR"),
                                                 {QV_ID("iodd"), QV_ID("retPort"), QV_ID("noLock")},
                                                 wire::toBytes(request), stat, int(::rir::kIsduReadConf), iodd,
                                                 true, noLock));
  ::rir::Bytes payload = wire::payloadOf(self, t, request, iodd);
  qv::callMethod(self, QV_ID("_checkPortRet"), port, t.port);
  // Without its count byte there is no first byte to compare: it fails as taking that byte does.
  if (payload.empty()) qv::raiseT("DriverIndexError", "Invalid data length");
  try {
    std::size_t n = ::rir::isduValueLength(payload.data(), payload.size());
    return wire::toBytes(payload.data() + 1, n);
  } catch (const ::rir::TelegramError& e) {
    wire::raiseBadTelegram(e);
  }
}

py::object write(py::object self, py::object port, py::object index, py::object subIdx, py::object data,
                 py::object stat, py::object iodd) {
  stat = statOr(self, port, stat);
  ::rir::Bytes value = wire::bytesOf(data);
  if (value.size() > 255) qv::raiseT("DriverException", "Parameter length exceeded");
  ::rir::Bytes request =
      ::rir::isduWrite(wire::portByte(self, port), static_cast<std::uint16_t>(wire::field(index, 16)),
                       static_cast<std::uint8_t>(wire::field(subIdx, 8)), value.data(), value.size());
  wire::Triple t = wire::triple(qv::callMethodKw(self, QV_ID("_processRIR"), {QV_ID("iodd"), QV_ID("retPort")},
                                                 wire::toBytes(request), stat, int(::rir::kIsduWriteConf), iodd,
                                                 true));
  wire::payloadOf(self, t, request, iodd);
  qv::callMethod(self, QV_ID("_checkPortRet"), port, t.port);
  return py::int_(0);
}

}  // namespace vend::rir::isdu

namespace vend::rir {

void bindRirMasterIsdu(qv::ClassDef& c) {
  namespace op = isdu;
  using py::arg;
  py::object none = py::none();
  c.def("read", op::read, arg("port"), arg("index"), arg("subIdx") = 0, arg("stat") = none,
        arg("iodd") = none, arg("noLock") = false,
        "Reads ISDU index/sub-index from the device on `port`; returns the value bytes.\n"
        "Raises IOLinkException with the device's error code when it refuses, DriverException on a master "
        "error or a malformed answer.")
      .def("write", op::write, arg("port"), arg("index"), arg("subIdx"), arg("data"), arg("stat"),
           arg("iodd") = none,
           "Writes `data` (at most 255 bytes) to ISDU index/sub-index of the device on `port`; returns 0.\n"
           "Raises IOLinkException when the device refuses, DriverException for longer data or on a master "
           "error.");
  device_info::bind(
      c,
      {[](py::object self) -> device_info::PortCheck {
         return [self](py::handle port) {
           py::object mode = qv::callMethod(self, QV_ID("getMode"), port);
           return qv::compare(mode[py::str("DeviceID")], py::int_(0), Py_GT) &&
                  qv::compare(mode[py::str("MasterCycleTime")], py::str("none"), Py_NE);
         };
       },
       nullptr, /*stopWithoutName=*/false},
      "Reads the identification texts `identIndexes` of the devices on `ports`; returns a dict name "
      "-> text (None where a read failed; empty for a port without IO-Link communication), or a list "
      "of such dicts when `ports` is a list or selects several ports.");
}

}  // namespace vend::rir
