// codings.cpp — Corvane's static IO-Link codings and the page-1 decoder, with Python's result shapes.
// Tests: tests/framework/test_device_codings.py.
#include <vector>

#include "framework/device/binders.hpp"
#include "framework/device/iolink_codings.hpp"

namespace fw::device::codings {

using qv::index;

// Page-1 octets that the codings cannot take are the device's (or caller's) fault, not ours.
template <typename F>
auto coded(F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const iolink::CodingError& e) {
    qv::raiseT("DriverException", e.what());
  }
}

py::dict pdLengthDict(const iolink::PdLength& pd, bool isPdIn) {
  py::dict d;
  d["Type"] = pd.type;
  d["Byte Length"] = pd.byteLength;
  if (isPdIn) d["SIO Supported"] = pd.sioSupported;
  return d;
}

// None for no cycle time, the int -1 for the invalid time base, else the float milliseconds.
py::object cycleMs(const iolink::CycleTime& ct) {
  switch (ct.kind) {
    case iolink::CycleTime::Kind::None:
      return py::none();
    case iolink::CycleTime::Kind::Invalid:
      return py::int_(-1);
    default:
      return py::float_(ct.ms);
  }
}

py::object mseqCapability(py::object octet, py::object pdIn, py::object pdOut) {
  return qv::T("parseMseqCapability")(octet, pdIn, pdOut);
}

// A text page gives its characters' code points as octets.
py::object octetsOf(py::object page) {
  if (!PyUnicode_Check(page.ptr())) return page;
  py::list codes;
  for (py::handle ch : page) codes.append(py::int_(PyUnicode_READ_CHAR(ch.ptr(), 0)));
  return codes;
}

// The octets of a whole page that the decoder reads (octet 0 is not read and left 0).
std::vector<std::uint8_t> pageOctets(py::object page) {
  size_t n = std::min(py::len(page), iolink::kPage1MinLength);
  std::vector<std::uint8_t> octets(n, 0);
  for (size_t i = 1; i < n; ++i) {
    long long v = index(page[py::int_(i)]);
    if (v < 0 || v > 255)
      qv::raiseBuiltin("ValueError",
                       qv::pformat("direct parameter page 1: octet %d is %d, not 0 to 255", i, v));
    octets[i] = static_cast<std::uint8_t>(v);
  }
  return octets;
}

py::tuple wholePage(py::object page) {
  iolink::Page1 p = coded([&] { return iolink::decodePage1(pageOctets(page)); });
  py::dict d;
  d["Device ID"] = p.deviceId;
  d["Vendor ID"] = p.vendorId;
  d["IO-Link Version ID"] = p.revision;
  d["Master Cycle Time"] = p.masterCycleTime.text;
  d["Min Cycle Time"] = p.minCycleTime.text;
  d["Process Data Input Length"] = pdLengthDict(p.pdIn, true);
  d["Process Data Output Length"] = pdLengthDict(p.pdOut, false);
  py::int_ inBytes(p.pdIn.byteLength), outBytes(p.pdOut.byteLength);
  d["Frame Capability"] = mseqCapability(py::int_(p.mseqCapability), inBytes, outBytes);
  return py::make_tuple(d, inBytes, outBytes, cycleMs(p.masterCycleTime));
}

py::object encodePdLength(py::object pdLen, py::object sio) {
  if (!qv::truthy(pdLen)) return py::int_(0);
  long long bits = index(pdLen);
  return py::int_(coded([&] { return iolink::encodePdLength(bits, qv::truthy(sio)); }));
}

py::object parsePdLength(py::object pdLen, py::object isPdIn) {
  iolink::PdLength pd = iolink::decodePdLength(index(pdLen));
  return py::make_tuple(pdLengthDict(pd, qv::truthy(isPdIn)), pd.bitLength);
}

py::object parseCycleTime(py::object cycleTime) {
  return py::str(iolink::decodeCycleTime(index(cycleTime)).text);
}

py::object parseCycleTimeMs(py::object cycleTime) {
  iolink::CycleTime ct = iolink::decodeCycleTime(index(cycleTime));
  return py::make_tuple(cycleMs(ct), ct.text);
}

py::object parseIolRev(py::object val) {
  return py::str(iolink::revisionText(index(val)));
}

py::object toStr(py::object obj) {
  if (PyUnicode_Check(obj.ptr())) return obj;
  return obj.attr(QV_ID("decode"))();
}

// `page` holds the one octet of page-1 parameter `subIdx` (the whole page's octet subIdx - 1).
py::object singleParameter(py::object page, py::object subIdx) {
  if (py::len(page) == 0)
    qv::raiseT("DriverException", qv::pformat("direct parameter page 1, sub-index %s: no octet", subIdx));
  py::object x = page[py::int_(0)];
  auto is = [&](int n) { return qv::compare(subIdx, py::int_(n), Py_EQ); };
  if (is(2) || is(3)) return parseCycleTime(x);
  if (is(4)) return mseqCapability(x, py::int_(0), py::int_(0));
  if (is(5)) return parseIolRev(x);
  if (is(6)) return pdLengthDict(iolink::decodePdLength(index(x)), true);
  if (is(7)) return pdLengthDict(iolink::decodePdLength(index(x)), false);
  return x;
}

py::object parseDirectParameterPage(py::object page, py::object subIdx) {
  page = octetsOf(page);
  if (!qv::compare(subIdx, py::int_(0), Py_EQ)) return singleParameter(page, subIdx);
  return wholePage(page);
}

}  // namespace fw::device::codings

namespace fw::device {

// Tests: tests/framework/test_device_codings.py.
void bindCorvaneCodings(qv::ClassDef& c) {
  namespace op = codings;
  using py::arg;
  c.def_static("encodePdLength", op::encodePdLength, arg("pdLen"), arg("sio") = false)
      .def_static("parsePdLength", op::parsePdLength, arg("pdLen"), arg("isPdIn") = false)
      .def_static("parseCycleTime", op::parseCycleTime, arg("cycleTime"))
      .def_static("parseCycleTimeMs", op::parseCycleTimeMs, arg("cycleTime"))
      .def_static("parseIolRev", op::parseIolRev, arg("val"))
      .def_static("toStr", op::toStr, arg("obj"))
      .def_static("parseDirectParameterPage", op::parseDirectParameterPage, arg("page"), arg("subIdx") = 0);
}

}  // namespace fw::device
