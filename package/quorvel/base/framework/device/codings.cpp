// codings.cpp — Corvane's static IO-Link codings and the page-1 decoder, with Python's result shapes.
// Tests: tests/framework/test_device_codings.py.
#include <optional>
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

// The decoders' results for every octet, made once: the texts and numbers of a coding are immutable,
// only the dictionaries handed out are made anew for each call.
struct PdLengthEntry {
  py::object type, byteLength, bitLength, sio;
};

const PdLengthEntry& pdLengthOf(long long octet) {
  PYBIND11_CONSTINIT static qv::Once<const std::vector<PdLengthEntry>*> made;
  const auto* table = qv::once(made, [] {
    auto* t = new std::vector<PdLengthEntry>();
    for (int o = 0; o < 256; ++o) {
      iolink::PdLength pd = iolink::decodePdLength(o);
      t->push_back({py::str(pd.type), py::int_(pd.byteLength), py::int_(pd.bitLength), py::bool_(pd.sioSupported)});
    }
    return t;
  });
  return (*table)[static_cast<size_t>(octet & 0xFF)];
}

void setItem(py::dict& d, py::handle key, py::handle value) {
  if (PyDict_SetItem(d.ptr(), key.ptr(), value.ptr()) < 0) throw py::error_already_set();
}

py::dict newPdLengthDict(const PdLengthEntry& pd, bool isPdIn) {
  py::dict d;
  setItem(d, QV_ID("Type"), pd.type);
  setItem(d, QV_ID("Byte Length"), pd.byteLength);
  if (isPdIn) setItem(d, QV_ID("SIO Supported"), pd.sio);
  return d;
}

// A copy of a dict made once: copying a small dict costs less than filling a new one.
py::dict copyOf(py::handle d) {
  PyObject* copy = PyDict_Copy(d.ptr());
  if (!copy) throw py::error_already_set();
  return py::reinterpret_steal<py::dict>(copy);
}

// The decoded length of an octet as a dict of its own: copied from one made per octet and direction.
py::dict pdLengthDict(long long octet, bool isPdIn) {
  PYBIND11_CONSTINIT static qv::Once<const std::vector<py::object>*> made;
  const auto* table = qv::once(made, [] {
    auto* t = new std::vector<py::object>();
    for (int o = 0; o < 512; ++o) t->push_back(newPdLengthDict(pdLengthOf(o & 0xFF), o >= 256));
    return t;
  });
  return copyOf((*table)[static_cast<size_t>((octet & 0xFF) + (isPdIn ? 256 : 0))]);
}

py::tuple pair(py::handle a, py::handle b) {
  PyObject* t = PyTuple_Pack(2, a.ptr(), b.ptr());
  if (!t) throw py::error_already_set();
  return py::reinterpret_steal<py::tuple>(t);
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

// (milliseconds or None or -1, text) of a cycle-time octet; out-of-range values are computed.
py::object cycleTimeOf(long long octet) {
  PYBIND11_CONSTINIT static qv::Once<const std::vector<py::object>*> made;
  const auto* table = qv::once(made, [] {
    auto* t = new std::vector<py::object>();
    for (int o = 0; o < 256; ++o) {
      iolink::CycleTime ct = iolink::decodeCycleTime(o);
      t->push_back(py::make_tuple(cycleMs(ct), py::str(ct.text)));
    }
    return t;
  });
  if (octet >= 0 && octet < 256) return (*table)[static_cast<size_t>(octet)];
  iolink::CycleTime ct = iolink::decodeCycleTime(octet);
  return py::make_tuple(cycleMs(ct), py::str(ct.text));
}

// The revision text of an octet ("1.1").
py::object revisionOf(long long octet) {
  PYBIND11_CONSTINIT static qv::Once<const std::vector<py::object>*> made;
  const auto* table = qv::once(made, [] {
    auto* t = new std::vector<py::object>();
    for (int o = 0; o < 256; ++o) t->push_back(py::str(iolink::revisionText(o)));
    return t;
  });
  return (*table)[static_cast<size_t>(octet & 0xFF)];
}

py::object mseqCapability(py::object octet, py::object pdIn, py::object pdOut) {
  return qv::tessaly().attr(QV_ID("parseMseqCapability"))(octet, pdIn, pdOut);
}

// The classes of process-data lengths that give the same M-sequence capability: none in either
// direction; more than 2 octets in one of them; else each pair of lengths from 0 to 2.
int mseqLengthClass(long long pdIn, long long pdOut) {
  if (pdIn == 0 && pdOut == 0) return 0;
  if (pdIn > 2 || pdOut > 2) return 1;
  return static_cast<int>(2 + pdIn * 3 + pdOut);
}

// A nested result of dicts as a new one: its dicts copied, their other values shared (immutable).
py::object copyNested(py::handle d) {
  py::dict copy = copyOf(d);
  for (auto item : copy) {
    if (PyDict_CheckExact(item.second.ptr())) setItem(copy, item.first, copyNested(item.second));
  }
  return copy;
}

// The frame capability of a whole page: Tessaly.parseMseqCapability's result, made once per octet and
// length class and copied for each page (the caller may change it). Tessaly's function as it is now
// decides: one put in its place is called every time.
py::object frameCapability(long long octet, const PdLengthEntry& pdIn, const PdLengthEntry& pdOut) {
  py::object parse = qv::tessaly().attr(QV_ID("parseMseqCapability"));
  static PyObject* const original = parse.inc_ref().ptr();
  if (parse.ptr() != original) return parse(py::int_(octet), pdIn.byteLength, pdOut.byteLength);
  static auto* kept = new std::vector<py::object>(256 * 11);
  long long in = py::cast<long long>(pdIn.byteLength);
  long long out = py::cast<long long>(pdOut.byteLength);
  py::object& result = (*kept)[static_cast<size_t>(octet * 11 + mseqLengthClass(in, out))];
  if (!result) result = parse(py::int_(octet), pdIn.byteLength, pdOut.byteLength);
  return copyNested(result);
}

// A text page gives its characters' code points as octets.
py::object octetsOf(py::object page) {
  if (!PyUnicode_Check(page.ptr())) return page;
  py::list codes;
  for (py::handle ch : page) codes.append(py::int_(PyUnicode_READ_CHAR(ch.ptr(), 0)));
  return codes;
}

// First position of the vendor and device IDs, whose octets are read as bytes.
constexpr size_t kIdOctets = 7;

// The octets of a whole page that the decoder reads (octet 0 is not read and left 0). Positions 1 to
// 6 of a list or text page may hold any value, which the single decoders read as given: false when
// one is no octet (it is left 0 here). The IDs must be octets.
bool pageOctets(py::object page, std::vector<std::uint8_t>& octets) {
  size_t n = std::min(py::len(page), iolink::kPage1ReadLength);
  octets.assign(n, 0);
  // bytes and bytearray hold octets already.
  if (PyBytes_Check(page.ptr()) || PyByteArray_Check(page.ptr())) {
    const char* data = PyBytes_Check(page.ptr()) ? PyBytes_AS_STRING(page.ptr()) : PyByteArray_AS_STRING(page.ptr());
    for (size_t i = 1; i < n; ++i) octets[i] = static_cast<std::uint8_t>(data[i]);
    return true;
  }
  bool allOctets = true;
  for (size_t i = 1; i < n; ++i) {
    py::object item = PyList_CheckExact(page.ptr())
                          ? py::reinterpret_borrow<py::object>(PyList_GET_ITEM(page.ptr(), static_cast<Py_ssize_t>(i)))
                          : py::object(page[py::int_(i)]);
    long long v;
    if (i < kIdOctets && !(qv::smallInt(item.ptr(), v) && v >= 0 && v <= 255)) {
      allOctets = false;
      continue;
    }
    v = index(item);
    if (v < 0 || v > 255)
      qv::raiseBuiltin("ValueError",
                       qv::pformat("direct parameter page 1: octet %d is %d, not 0 to 255", i, v));
    octets[i] = static_cast<std::uint8_t>(v);
  }
  return allOctets;
}

py::object parsePdLength(py::object pdLen, py::object isPdIn);
py::object parseCycleTime(py::object cycleTime);
py::object parseCycleTimeMs(py::object cycleTime);
py::object parseIolRev(py::object val);

// A page whose positions 1 to 6 are not all octets: each is decoded as given by the single decoders.
py::tuple pageOfValues(py::object page, const iolink::Page1& p) {
  auto at = [&](int i) { return py::object(page[py::int_(i)]); };
  py::tuple pdIn = parsePdLength(at(5), py::bool_(true));
  py::tuple pdOut = parsePdLength(at(6), py::bool_(false));
  py::tuple masterCycle = parseCycleTimeMs(at(1));
  py::object inBytes = pdIn[0][QV_ID("Byte Length")], outBytes = pdOut[0][QV_ID("Byte Length")];
  py::dict d;
  setItem(d, QV_ID("Device ID"), py::int_(p.deviceId));
  setItem(d, QV_ID("Vendor ID"), py::int_(p.vendorId));
  setItem(d, QV_ID("IO-Link Version ID"), parseIolRev(at(4)));
  setItem(d, QV_ID("Master Cycle Time"), masterCycle[1]);
  setItem(d, QV_ID("Min Cycle Time"), parseCycleTime(at(2)));
  setItem(d, QV_ID("Process Data Input Length"), pdIn[0]);
  setItem(d, QV_ID("Process Data Output Length"), pdOut[0]);
  setItem(d, QV_ID("Frame Capability"), mseqCapability(at(3), inBytes, outBytes));
  return py::make_tuple(d, inBytes, outBytes, masterCycle[0]);
}

py::tuple wholePage(py::object page) {
  // Octet 5 is read first, then octet 6: a page without them fails there, as the page's own index does.
  if (py::len(page) < iolink::kPage1MinLength) {
    for (int i : {5, 6}) {
      py::object octet = page[py::int_(i)];
    }
  }
  std::vector<std::uint8_t> octets;
  bool allOctets = pageOctets(page, octets);
  iolink::Page1 p;
  try {
    p = iolink::decodePage1(octets);
  } catch (const iolink::CodingError& e) {
    qv::raiseT("DriverIndexError", e.what());  // a sequence whose length and items disagree
  }
  if (!allOctets) return pageOfValues(page, p);
  py::object masterCycle = cycleTimeOf(octets[1]);
  py::dict d;
  setItem(d, QV_ID("Device ID"), py::int_(p.deviceId));
  setItem(d, QV_ID("Vendor ID"), py::int_(p.vendorId));
  setItem(d, QV_ID("IO-Link Version ID"), revisionOf(octets[4]));
  setItem(d, QV_ID("Master Cycle Time"), masterCycle[py::int_(1)]);
  setItem(d, QV_ID("Min Cycle Time"), cycleTimeOf(octets[2])[py::int_(1)]);
  const PdLengthEntry& pdIn = pdLengthOf(octets[5]);
  const PdLengthEntry& pdOut = pdLengthOf(octets[6]);
  setItem(d, QV_ID("Process Data Input Length"), pdLengthDict(octets[5], true));
  setItem(d, QV_ID("Process Data Output Length"), pdLengthDict(octets[6], false));
  setItem(d, QV_ID("Frame Capability"), frameCapability(p.mseqCapability & 0xFF, pdIn, pdOut));
  return py::make_tuple(d, pdIn.byteLength, pdOut.byteLength, masterCycle[py::int_(0)]);
}

// The octet of a length of 0 to 256 bits without and with SIO, made once.
constexpr long long kMaxPdBits = 256;

[[gnu::noinline]] const std::vector<py::object>* makePdLengthTable() {
  auto* t = new std::vector<py::object>();
  for (long long b = 0; b <= 2 * kMaxPdBits + 1; ++b) {
    long long n = b >> 1;
    t->push_back(py::int_(n == 0 ? 0 : iolink::encodePdLength(n, (b & 1) != 0)));
  }
  return t;
}

inline py::object encodedPdLength(long long bits, bool sio) {
  PYBIND11_CONSTINIT static qv::Once<const std::vector<py::object>*> made;
  const auto* table = qv::once(made, makePdLengthTable);
  return (*table)[static_cast<size_t>(bits * 2 + (sio ? 1 : 0))];
}

// Any number, in Python's arithmetic (a float length gives a float octet).
[[gnu::noinline]] py::object encodeAnyPdLength(py::handle pdLen, py::handle sio) {
  if (!qv::truthy(pdLen)) return py::int_(0);
  // A negative length has no octet: the coding's would read back as another length (-1 with SIO as
  // 31 bits without SIO). Beyond 256 bits the octet cannot say it.
  if (qv::compare(pdLen, py::int_(0), Py_LT) || qv::compare(pdLen, py::int_(kMaxPdBits), Py_GT))
    qv::raiseT("DriverException", qv::pformat("process data length of %s bits cannot be coded (0 to 256)", pdLen));
  py::object octet = qv::compare(pdLen, py::int_(16), Py_LE)
                         ? py::reinterpret_borrow<py::object>(pdLen)
                         : qv::add(py::int_(0x7F), qv::floorDiv(qv::add(pdLen, py::int_(7)), py::int_(8)));
  return qv::truthy(sio) ? qv::add(octet, py::int_(0x40)) : octet;
}

// Handles: the arguments are only read, so the call takes no references.
py::object encodePdLength(py::handle pdLen, py::handle sio) {
  // the common call: an int length in range and a bool
  long long bits;
  if (PyBool_Check(sio.ptr()) && qv::smallInt(pdLen.ptr(), bits) && bits >= 0 && bits <= kMaxPdBits)
    return encodedPdLength(bits, sio.ptr() == Py_True);
  return encodeAnyPdLength(pdLen, sio);
}

// operator.index(v), or nothing for an int beyond 64 bits: the decoders read such a value through
// Python's operators, as their masks make it.
std::optional<long long> narrowIndex(py::handle v) {
  try {
    return index(v);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_OverflowError)) throw;
    return std::nullopt;
  }
}

long long lowOctet(py::handle v) {
  return index(qv::bitAnd(v, py::int_(0xFF)));
}

py::object parsePdLength(py::object pdLen, py::object isPdIn) {
  std::optional<long long> v = narrowIndex(pdLen);
  long long octet = v ? *v : lowOctet(pdLen);
  return pair(pdLengthDict(octet, qv::truthy(isPdIn)), pdLengthOf(octet).bitLength);
}

py::object parseCycleTimeMs(py::object cycleTime) {
  if (std::optional<long long> v = narrowIndex(cycleTime)) return cycleTimeOf(*v);
  // Its time base and multiplier are those of its low octet (bit 8 keeps that from reading as no
  // cycle time); the invalid text shows the whole value.
  iolink::CycleTime ct = iolink::decodeCycleTime(lowOctet(cycleTime) | 0x100);
  if (ct.kind == iolink::CycleTime::Kind::Invalid) return pair(py::int_(-1), qv::pformat("invalid (%s)", cycleTime));
  return pair(cycleMs(ct), py::str(ct.text));
}

py::object parseCycleTime(py::object cycleTime) {
  return parseCycleTimeMs(cycleTime)[py::int_(1)];
}

py::object parseIolRev(py::object val) {
  std::optional<long long> v = narrowIndex(val);
  if (!v) return qv::pformat("%s.%s", qv::shiftRight(val, py::int_(4)), qv::bitAnd(val, py::int_(0x0F)));
  if (*v >= 0 && *v < 256) return revisionOf(*v);
  return py::str(iolink::revisionText(*v));
}

py::object toStr(py::object obj) {
  if (PyUnicode_Check(obj.ptr())) return obj;
  return obj.attr(QV_ID("decode"))();
}

// `page` holds the one octet of page-1 parameter `subIdx` (the whole page's octet subIdx - 1).
py::object singleParameter(py::object page, py::object subIdx) {
  py::object x = page[py::int_(0)];
  auto is = [&](int n) { return qv::compare(subIdx, py::int_(n), Py_EQ); };
  if (is(2) || is(3)) return parseCycleTime(x);
  if (is(4)) return mseqCapability(x, py::int_(0), py::int_(0));
  if (is(5)) return parseIolRev(x);
  if (is(6)) return parsePdLength(x, py::bool_(true))[py::int_(0)];
  if (is(7)) return parsePdLength(x, py::bool_(false))[py::int_(0)];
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
  c.def_static("encodePdLength", op::encodePdLength, arg("pdLen"), arg("sio") = false,
               "Returns the page-1 process-data length octet for pdLen bits, with "
               "the SIO flag when sio is true.")
      .def_static("parsePdLength", op::parsePdLength, arg("pdLen"), arg("isPdIn") = false,
                  "Decodes a page-1 process-data length octet; returns (dict of "
                  "the length fields, bit length).")
      .def_static("parseCycleTime", op::parseCycleTime, arg("cycleTime"),
                  "Returns the text of a page-1 cycle-time octet (the text of parseCycleTimeMs).")
      .def_static("parseCycleTimeMs", op::parseCycleTimeMs, arg("cycleTime"),
                  "Decodes a page-1 cycle-time octet; returns (milliseconds, "
                  "text), milliseconds -1 when invalid.")
      .def_static("parseIolRev", op::parseIolRev, arg("val"),
                  "Returns the IO-Link revision of a revision octet as \"major.minor\" text.")
      .def_static("toStr", op::toStr, arg("obj"),
                  "Returns obj itself when it is a str, else obj decoded to str.")
      .def_static("parseDirectParameterPage", op::parseDirectParameterPage, arg("page"), arg("subIdx") = 0,
                  "Decodes direct parameter page 1 (bytes, list or str of octets); "
                  "returns (page-1 dict, pd in bytes, pd\n"
                  "out bytes, master cycle time ms). With subIdx, decodes just that "
                  "parameter from octet 0 of page.\n"
                  "Raises IndexError for an empty page with a subIdx.");
}

}  // namespace fw::device
