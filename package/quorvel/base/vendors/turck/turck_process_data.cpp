// turck_process_data.cpp — TurckIpMasterDriver: process data and the pin inputs and outputs through the
// PD-in and PD-out images and the per-port PD objects; writes merge into the last known PD-out image,
// one merge at a time.
// Tests: tests/vendors/test_turck_process_data.py.
#include "framework/ip/tcp_renew.hpp"
#include "vendors/turck/turck.hpp"
#include "vendors/turck/turck_frame.hpp"

namespace vend::turck::pd {

using namespace pybind11::literals;
using wire::bytesOf;
using wire::toBytes;

constexpr int kPdInImage = 0x37;
constexpr int kPdOutImage = 0x38;
constexpr int kPdIn = 0x07;
constexpr double kAfterImageWrite = 0.01;

// The image object's identifier: the selector's octets, then 10 44.
py::object imageId(::turck::Bytes selector) {
  selector.insert(selector.end(), {0x10, 0x44});
  return toBytes(selector);
}

py::object imageId(int idx) {
  return imageId(::turck::Bytes{static_cast<std::uint8_t>(idx)});
}

[[noreturn]] void refuseShortImage(py::handle self, const ::turck::Bytes& image) {
  qv::raiseT("CommException", qv::pformat("%s: process data image too short: %r", self.attr(QV_ID("address")),
                                          toBytes(image)));
}

int selector(py::handle idx) {
  if (PyBytes_Check(idx.ptr()) || PyByteArray_Check(idx.ptr())) {
    ::turck::Bytes b = bytesOf(idx);
    if (b.size() != 1) qv::raiseT("DriverException", qv::pformat("Object selector must be one byte, not %r", idx));
    return b[0];
  }
  return static_cast<int>(wire::field(idx, 255));
}

py::bytes selectorByte(int sel) {
  const char b = static_cast<char>(sel);
  return py::bytes(&b, 1);
}

py::list parsePorts(py::handle self, py::handle ports, py::handle data = py::none()) {
  return self.attr(QV_ID("_parsePorts"))(ports, data);
}

bool single(py::handle ret, py::handle ports) {
  return qv::truthy(qv::global("IoddMasterDriver").attr(QV_ID("isSinglePortRet"))(ret, ports));
}

long long numPorts(py::handle self) {
  return qv::index(self.attr(QV_ID("numPorts")));
}

// The PD-out image as cached, with the connection it was read or written on: a master that restarted
// (its image cleared) shows as a renewed connection.
void cacheOutputs(py::handle self, py::handle image) {
  self.attr(QV_ID("_outputCache")) = image;
  self.attr(QV_ID("_outputSock")) = self.attr(QV_ID("sock"));
}

// The object identifier is the image selector (b"7", b"8") followed by 10 44.
py::object _readAllPdData(py::object self, py::object idx) {
  if (!PyBytes_Check(idx.ptr()) && !PyByteArray_Check(idx.ptr()))
    qv::raiseBuiltin("TypeError", qv::pformat("can't concat bytes to %s", py::type::of(idx).attr(QV_ID("__name__"))));
  const ::turck::Bytes selector = bytesOf(idx);
  const bool outputs = selector.size() == 1 && selector[0] == kPdOutImage;
  py::object data = self.attr(QV_ID("_readGom"))(imageId(selector));
  if (outputs) cacheOutputs(self, data);
  return data;
}

py::object _checkPdInLen(py::object self, py::object ports) {
  py::object lens = self.attr(QV_ID("pdInLen"));
  for (py::handle p : ports)
    if (lens[p].is_none()) self.attr(QV_ID("readPage1"))(p, py::none(), true);
  return py::none();
}

py::object pdInLength(py::handle self, long long p) {
  py::object lens = self.attr(QV_ID("pdInLen"));
  py::object len = (!lens.is_none() && p < static_cast<long long>(py::len(lens))) ? py::object(lens[py::int_(p)])
                                                                                   : py::object(py::none());
  if (!len.is_none()) return len;
  py::tuple page = self.attr(QV_ID("readPage1"))(p, py::none(), true);
  return page[1];
}

py::object readAllPDin(py::object self, py::object ports, py::object st, py::object pdPorts, py::object idx) {
  int sel = selector(idx);
  double t0 = qv::now();
  ::turck::Bytes image = bytesOf(self.attr(QV_ID("_readAllPdData"))(selectorByte(sel)));
  if (qv::truthy(st)) st.attr(QV_ID("sendReceiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
  py::list selected = parsePorts(self, ports);
  py::list pd, sio, dig;
  for (size_t i = 0; i < py::len(selected); ++i) {
    pd.append(py::bytearray());
    sio.append(0);
    dig.append(0);
  }
  std::size_t offset = sel == kPdInImage ? ::turck::kPdInHeader : ::turck::kPdOutHeader;
  // An image without what is taken from it (the pin byte, a wanted port's block) would give pin bits
  // of 0 or cut process data for what is missing.
  if (image.empty()) refuseShortImage(self, image);
  unsigned bits = image[0];
  std::size_t at = 0;
  const long long n = numPorts(self);
  for (long long p = 0; p < n; ++p, offset += ::turck::kPdBlock) {
    py::int_ port(p);
    bool isSelected = qv::contains(selected, port);
    if (qv::truthy(pdPorts) && qv::contains(pdPorts, port)) {
      py::object len = pdInLength(self, p);
      std::size_t take = len.is_none() ? ::turck::kPdBlock : static_cast<std::size_t>(qv::index(len));
      if (offset + take > image.size()) refuseShortImage(self, image);
      std::size_t lo = offset, hi = offset + take;
      pd[at] = py::bytearray(reinterpret_cast<const char*>(image.data() + lo), hi - lo);
    }
    if (isSelected && at < py::len(selected)) {
      sio[at] = py::int_(bits & 1);
      dig[at] = py::int_((bits >> 1) & 1);
      ++at;
    }
    bits >>= 2;
  }
  if (single(pd, ports)) return py::make_tuple(pd[0], sio[0], dig[0]);
  return py::make_tuple(pd, sio, dig);
}

py::object readProcessData(py::object self, py::object ports, py::object st, py::object, py::object idx) {
  int sel = selector(idx);
  py::list selected = parsePorts(self, ports);
  if (py::len(selected) > 1 && sel == kPdIn)
    return py::tuple(self.attr(QV_ID("readAllPDin"))(selected, st, selected))[0];
  py::list results;
  py::object modes = self.attr(QV_ID("_portModes"));
  ::turck::Bytes id{static_cast<std::uint8_t>(sel), 0x00, 0x3C};
  for (py::handle p : selected) {
    long long i = qv::index(p);
    py::object mode = (i >= 0 && i < static_cast<long long>(py::len(modes))) ? py::object(modes[p]) : py::object(py::none());
    if (!mode.is_none() && qv::truthy(mode.attr(QV_ID("inactive"))())) {
      results.append(py::bytearray());
      continue;
    }
    ::turck::Bytes reply = bytesOf(self.attr(QV_ID("_readGom"))(toBytes(id), qv::stat(self, p), p));
    // An empty payload is no data.
    std::size_t from = std::min<std::size_t>(1, reply.size());
    results.append(py::bytearray(reinterpret_cast<const char*>(reply.data() + from), reply.size() - from));
  }
  if (single(results, ports)) return results[0];
  return std::move(results);
}

py::object getWriteProcessData(py::object self, py::object ports, py::object st) {
  return self.attr(QV_ID("readProcessData"))(ports, st, "idx"_a = py::bytes("\x08", 1));
}

py::object writeProcessData(py::object self, py::object ports, py::object pdOut, py::object st) {
  self.attr(QV_ID("writeAllPDout"))(ports, pdOut, py::list(), py::none(), py::none(), st);
  return py::int_(0);
}

py::object transferProcessData(py::object self, py::object ports, py::object pdOut, py::object st) {
  py::object read = self.attr(QV_ID("readProcessData"))(ports, st);
  self.attr(QV_ID("writeProcessData"))(ports, pdOut, st);
  return read;
}

py::object readDigitalInput(py::object self, py::object ports, py::object st) {
  return py::tuple(self.attr(QV_ID("readAllPDin"))(ports, st))[2];
}

py::object readSioInput(py::object self, py::object ports, py::object st) {
  return py::tuple(self.attr(QV_ID("readAllPDin"))(ports, st))[1];
}

py::object getWriteDigitalOutput(py::object self, py::object ports, py::object st) {
  return py::tuple(self.attr(QV_ID("readAllPDin"))(ports, st, "idx"_a = py::bytes("\x38", 1)))[2];
}

py::object getWriteSioOutput(py::object self, py::object ports, py::object st) {
  return py::tuple(self.attr(QV_ID("readAllPDin"))(ports, st, "idx"_a = py::bytes("\x38", 1)))[1];
}

py::object writeDigitalOutput(py::object self, py::object ports, py::object value, py::object st) {
  return self.attr(QV_ID("writeAllPDout"))(py::list(), py::none(), ports, py::none(), value, st);
}

py::object writeSioOutput(py::object self, py::object ports, py::object value, py::object st) {
  return self.attr(QV_ID("writeAllPDout"))(py::list(), py::none(), ports, value, py::none(), st);
}

// The value of the k-th port served; past the end of a list, the last value.
struct Values {
  py::object data;
  bool isList = false;
  std::size_t length = 0;
  Values(py::object d) : data(std::move(d)) {
    isList = !data.is_none() && qv::isListLike(data);
    if (isList) length = py::len(data);
  }
  py::object at(std::size_t position) const {
    if (!isList) return data;
    if (length == 0) qv::raiseT("DriverException", "No value given for the selected ports");
    return data[py::int_(position < length ? position : length - 1)];
  }
};

bool selects(const py::list& selected, long long p) {
  for (py::handle q : selected)
    if (qv::index(q) == p) return true;
  return false;
}

py::object merge(py::object self, py::object portsPd, py::object pdOut, py::object portsDo, py::object sout,
                 py::object dout, py::object st) {
  double t0 = qv::now();
  Values pdv(pdOut), soutv(sout), doutv(dout);
  py::list pdPorts = parsePorts(self, portsPd, pdOut);
  py::list outPorts = parsePorts(self, portsDo, dout);
  const long long n = numPorts(self);
  for (py::handle p : outPorts)
    if (qv::index(p) >= 4 && qv::index(p) < n)
      qv::raiseT("NotSupportedError", qv::pformat("Turck: the pin outputs of port %s cannot be written", p));
  // Values are taken, and refused, before anything is read or written. They go to the selected ports in
  // ascending port order, whatever the order of the selection.
  std::vector<::turck::PdOutWrite> writes(static_cast<std::size_t>(n));
  std::size_t outAt = 0, pdAt = 0;
  for (long long p = 0; p < n; ++p) {
    ::turck::PdOutWrite& w = writes[static_cast<std::size_t>(p)];
    if (selects(outPorts, p)) {
      // None as the whole value keeps the old bits; a None inside a list is a false value.
      if (!soutv.data.is_none()) w.sio = qv::truthy(soutv.at(outAt));
      if (!doutv.data.is_none()) w.digital = qv::truthy(doutv.at(outAt));
      ++outAt;
    }
    if (selects(pdPorts, p)) {
      if (!pdOut.is_none()) w.pd = bytesOf(pdv.at(pdAt));
      ++pdAt;
    }
  }
  // A master that restarted cleared its image and dropped the connection: the check before a send
  // renews a closed connection now, and an image cached on an earlier connection is read again, so
  // that the write does not switch back on what the restart switched off.
  qv::withThreadLock(self, [&] { fw::ip::checkBeforeSend(self); });
  // The blocks kept from an image the master returned short would be written back as zeros.
  auto covers = [&](const ::turck::Bytes& b) {
    if (b.empty()) return false;
    for (long long p = 0; p < n; ++p)
      if (!writes[static_cast<std::size_t>(p)].pd &&
          b.size() < ::turck::kPdOutHeader + ::turck::kPdBlock * static_cast<std::size_t>(p + 1))
        return false;
    return true;
  };
  py::object cached = self.attr(QV_ID("_outputCache"));
  ::turck::Bytes base;
  if (qv::truthy(cached) && py::getattr(self, QV_ID("_outputSock"), py::none()).is(self.attr(QV_ID("sock"))))
    base = bytesOf(cached);
  if (!covers(base)) base = bytesOf(self.attr(QV_ID("_readAllPdData"))(selectorByte(kPdOutImage)));
  if (!covers(base)) refuseShortImage(self, base);
  ::turck::Bytes image = ::turck::composePdOut(base, writes);
  py::object written = toBytes(image);
  py::object reply = self.attr(QV_ID("_writeGom"))(imageId(kPdOutImage), written);
  cacheOutputs(self, written);
  if (qv::truthy(st)) st.attr(QV_ID("sendReceiveDuration")).attr(QV_ID("add"))(qv::now() - t0);
  qv::sleep(kAfterImageWrite);
  return py::int_(py::len(reply) ? 1 : 0);
}

// Two merges at once would each start from the same cached image and one update would be lost.
py::object writeAllPDout(py::object self, py::object portsPd, py::object pdOut, py::object portsDo, py::object sout,
                         py::object dout, py::object st) {
  return qv::withHeld(self.attr(QV_ID("_outputLock")),
                      [&] { return merge(self, portsPd, pdOut, portsDo, sout, dout, st); });
}

}  // namespace vend::turck::pd

namespace vend::turck {

void bindTurckMasterProcessData(qv::ClassDef& c) {
  namespace p = pd;
  using py::arg;
  py::object none = py::none();
  c.def("readAllPDin", p::readAllPDin, arg("ports"), arg("stat"), arg("pdPorts") = none,
        arg("idx") = py::bytes("\x37", 1),
        "Reads the PD-in image (or the PD-out image for `idx` b\"\\x38\"); returns (process data of "
        "`pdPorts`, pin 4 bits, pin 2 bits) of `ports`, one value each for a single port, else lists.\n"
        "Raises CommException when the image is too short.")
      .def("readProcessData", p::readProcessData, arg("ports"), arg("stat"), arg("noLock") = false,
           arg("idx") = py::bytes("\x07", 1),
           "Reads the PD-in of `ports` (PD-out for `idx` b\"\\x08\"); returns a bytearray, a list of them "
           "for several ports (empty for an inactive port, or when the master has no data).")
      .def("writeProcessData", p::writeProcessData, arg("ports"), arg("pdOut"), arg("stat"),
           "Writes `pdOut` as the PD-out of `ports` into the master's PD-out image; returns 0.")
      .def("transferProcessData", p::transferProcessData, arg("ports"), arg("pdOut"), arg("stat"),
           "Reads the PD-in of `ports`, then writes `pdOut` as their PD-out; returns what was read.")
      .def("getWriteProcessData", p::getWriteProcessData, arg("ports"), arg("stat"),
           "Reads back the PD-out of `ports` from the master; returns a bytearray or a list of them.")
      .def("readDigitalInput", p::readDigitalInput, arg("ports"), arg("stat"),
           "Returns the pin 2 input of `ports` from the PD-in image: 0 or 1, a list for several ports.")
      .def("readSioInput", p::readSioInput, arg("ports"), arg("stat"),
           "Returns the pin 4 (SIO) input of `ports` from the PD-in image: 0 or 1, a list for several ports.")
      .def("writeDigitalOutput", p::writeDigitalOutput, arg("ports"), arg("value"), arg("stat"),
           "Sets the pin 2 output of `ports` to `value` in the PD-out image; returns 1 when the master "
           "answered with data, else 0. Raises NotSupportedError for ports 4 and up.")
      .def("writeSioOutput", p::writeSioOutput, arg("ports"), arg("value"), arg("stat"),
           "Sets the pin 4 (SIO) output of `ports` to `value` in the PD-out image; returns 1 when the "
           "master answered with data, else 0. Raises NotSupportedError for ports 4 and up.")
      .def("getWriteDigitalOutput", p::getWriteDigitalOutput, arg("ports"), arg("stat"),
           "Returns the pin 2 output of `ports` from the PD-out image: 0 or 1, a list for several ports.")
      .def("getWriteSioOutput", p::getWriteSioOutput, arg("ports"), arg("stat"),
           "Returns the pin 4 (SIO) output of `ports` from the PD-out image: 0 or 1, a list for several "
           "ports.")
      .def("writeAllPDout", p::writeAllPDout, arg("portsPd"), arg("pdOut"), arg("portsDo"), arg("sout"), arg("dout"),
           arg("stat"),
           "Merges the process data of `portsPd` and the pin outputs of `portsDo` into the last known "
           "PD-out image and writes it whole; returns 1 when the master answered with data, else 0.\n"
           "Raises NotSupportedError for pin outputs of ports 4 and up, DriverException for an empty list "
           "of values.")
      .def("_readAllPdData", p::_readAllPdData, arg("idx"))
      .def("_checkPdInLen", p::_checkPdInLen, arg("ports"));
}

}  // namespace vend::turck
