// reset.cpp — SimCore's device reset (page 1, identification texts, index 3 and its lists), its
// process-data lengths and buffers, its input sources and its printable summary.
// Tests: tests/simulator/test_sim_device_reset.py, tests/simulator/test_sim_device_inputs.py.
#include <stdexcept>
#include <string>
#include <vector>

#include "simulator/device/device.hpp"
#include "simulator/device/ds_index.hpp"
#include "simulator/device/page1_fill.hpp"

namespace sim::dev::reset {

namespace {

// Page-1 octets by position: the record field names of index 0 name the octets in order.
enum Page1Octet { kMasterCycleTime = 1, kMinCycleTime, kMseqCap, kRevision, kPdIn, kPdOut, kVendorId };

// An integer of the description as a C++ value; OverflowError or TypeError as Python gives them.
long long wholeNumber(py::handle value) {
  py::object index = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!index) throw py::error_already_set();
  long long v = PyLong_AsLongLong(index.ptr());
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

// The bytes of a value encoded by the caller object, never logged: _getWriteData(...)[0].bytes.
py::object encodedBytes(py::object encoded) {
  return encoded[py::int_(0)].attr(QV_ID("bytes"));
}

void setOctet(py::handle page1, py::handle fields, int octet, py::handle value) {
  page1[fields[py::int_(octet)]] = value;
}

// int(revision * 10), its decimal digits read as hexadecimal digits; beyond 64 bits as Python reads them.
py::object revisionOctet(py::handle revision) {
  py::object tenths = qv::builtin("int")(multiply(revision, py::int_(10)));
  try {
    return py::int_(sim_page1::revisionId(wholeNumber(tenths)));
  } catch (const std::out_of_range&) {
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_OverflowError)) throw;
  }
  return qv::builtin("int")(py::str(tenths), 16);
}

// Python's round() in the same steps, for a time whose octet the plain arithmetic cannot hold: a
// multiplier beyond 64 bits becomes a Python integer, a time that is no finite number fails as round()
// fails (ValueError for NaN, OverflowError for an infinity).
py::object cycleTimeOctetOfPython(double ms) {
  py::object round = qv::builtin("round");
  const double scales[] = {0.1, 0.4, 1.6};
  double diff = 0;
  for (int base = 0;; ++base) {
    py::object val = round(py::float_((ms - diff) / scales[base]));
    if (qv::compare(val, py::int_(63), Py_LE) || base == 2) return py::int_(base << 6) + val;
    diff += 64 * scales[base];
  }
}

py::object cycleTimeOctet(py::handle minCycleTimeMs) {
  double ms = py::float_(py::reinterpret_borrow<py::object>(minCycleTimeMs));
  try {
    return py::int_(sim_page1::cycleTimeCode(ms));
  } catch (const sim_page1::NoCycleTime&) {
    return cycleTimeOctetOfPython(ms);
  }
}

// A number packed into an index list: what struct refuses to pack raises struct.error.
long long packable(py::handle value) {
  if (!PyIndex_Check(value.ptr()))
    qv::raise(qv::global("struct").attr(QV_ID("error")), "required argument is not an integer");
  try {
    return wholeNumber(value);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_OverflowError)) throw;
    qv::raise(qv::global("struct").attr(QV_ID("error")), py::str("argument out of range: ") + py::repr(value));
  }
}

std::vector<long long> listIndexes(py::handle iodd) {
  std::vector<long long> out;
  for (py::handle v : iodd.attr(QV_ID("_simDsListIndexes"))) out.push_back(packable(v));
  return out;
}

py::bytes asBytes(const std::vector<std::uint8_t>& v) {
  return py::bytes(reinterpret_cast<const char*>(v.data()), v.size());
}

// Index 3 and its continuation lists, encoded by the caller object into the device's data.
void buildDataStorage(py::handle self, py::handle iodd, py::object dsIndexes) {
  py::list pairs(dsIndexes);
  sim_ds::IndexLists lists(pairs.size() > sim_ds::kListEntries ? listIndexes(iodd)
                                                               : std::vector<long long>{});
  py::object sizeBytes = py::int_(0);
  try {
    for (py::handle item : pairs) {
      auto [index, subIdx] = unpackPair(item);
      lists.next();
      sizeBytes = add(sizeBytes, iodd.attr(QV_ID("_getSizeBytes"))(index, subIdx));
      lists.add(packable(index), packable(subIdx));
    }
  } catch (const sim_ds::NoListIndex&) {
    qv::raiseBuiltin("IndexError", "list index out of range");
  } catch (const sim_ds::PackError& e) {
    qv::raise(qv::global("struct").attr(QV_ID("error")), e.what());
  }
  auto done = lists.finish();
  py::dict ds;
  ds["DS Command"] = 0;
  ds["State Property"] = 0;
  ds["Data Storage Size"] = sizeBytes;
  ds["Parameter Checksum"] = 0;
  ds["Index List"] = asBytes(done.front().second);
  py::object data = self.attr(QV_ID("data"));
  for (size_t k = 0; k < done.size(); ++k) {
    py::int_ index(done[k].first);
    py::object value = k == 0 ? py::object(ds) : py::object(asBytes(done[k].second));
    data[index] = encodedBytes(iodd.attr(QV_ID("_getWriteData"))(
        index, 0, value, py::arg("allowUndefinedValues") = true, py::arg("doLog") = false));
  }
}

// The identification texts of a device without description file, index 16 first.
void storeIdentTexts(py::handle self, py::handle iodd) {
  py::object version = self.attr(QV_ID("baseDrv")).attr(QV_ID("getDriverVersion"))();
  py::object texts[] = {py::str(kIoddLessVendorName),
                        py::str(kIoddLessVendorText),
                        py::str("IODD-less Simulator"),
                        py::str("simNoIODD"),
                        py::str("Simulation without IODD"),
                        py::str("12345678"),
                        py::str("N001"),
                        version,
                        py::str("sim")};
  py::object data = self.attr(QV_ID("data"));
  int index = 16;
  for (py::object& text : texts) {
    data[py::int_(index)] =
        encodedBytes(iodd.attr(QV_ID("_getWriteData"))(index, 0, text, py::arg("doLog") = false));
    ++index;
  }
}

}  // namespace

py::object _reset(py::object self) {
  py::object iodd = self.attr(QV_ID("iodd"));
  self.attr(QV_ID("data")).attr(QV_ID("clear"))();
  self.attr(QV_ID("_blockWriteData")).attr(QV_ID("clear"))();
  self.attr(QV_ID("_dsUploadReq")) = false;
  self.attr(QV_ID("_dsState")) = paramState("INACTIVE");
  self.attr(QV_ID("_blockparamState")) = paramState("INACTIVE");

  py::object page1 = iodd.attr(QV_ID("_getDefaultValue"))(0, 0, true, false, false);
  py::object fields = iodd.attr(QV_ID("getRecordFieldNames"))(0, py::arg("sort") = false);
  setOctet(page1, fields, kRevision, revisionOctet(iodd.attr(QV_ID("_revision"))));

  py::object sioSupported;
  py::object minCycleTimeMs = py::none();
  py::object identity = iodd.attr(QV_ID("_identity"));
  if (!qv::truthy(identity)) {
    sioSupported = py::bool_(true);
    minCycleTimeMs = py::float_(2.4);
    iodd.attr(QV_ID("_pdInLen")) = 16;
    iodd.attr(QV_ID("_pdOutLen")) = 16;
    iodd.attr(QV_ID("_msequencecap")) = 1;
    self.attr(QV_ID("vendorId")) = kIoddLessVendorId;
    self.attr(QV_ID("deviceId")) = 3;
    self.attr(QV_ID("_isduSupport")) = true;
  } else {
    self.attr(QV_ID("vendorId")) = identity["vendorId"];
    self.attr(QV_ID("deviceId")) = identity["deviceId"];
    py::object mseq = iodd.attr(QV_ID("_msequencecap"));
    bool isdu = qv::truthy(mseq) ? qv::truthy(bitAnd(mseq, py::int_(1))) : py::len(iodd.attr(QV_ID("_variables"))) > 2;
    self.attr(QV_ID("_isduSupport")) = isdu;
    py::object comm = iodd.attr(QV_ID("_commnetprofile"));
    if (qv::truthy(comm)) {
      py::object phy = comm["TransportLayers"]["PhysicalLayer"];
      minCycleTimeMs = trueDiv(phy["minCycleTime"], py::int_(1000));
      sioSupported = phy["sioSupported"];
    } else {
      sioSupported = py::bool_(false);
    }
  }

  py::object vendorId = self.attr(QV_ID("vendorId"));
  py::object deviceId = self.attr(QV_ID("deviceId"));
  auto idOctet = [](py::handle id, int i) { return bitAnd(shiftRight(id, py::int_(8 * i)), py::int_(255)); };
  setOctet(page1, fields, kVendorId + 1, idOctet(vendorId, 0));
  setOctet(page1, fields, kVendorId, idOctet(vendorId, 1));
  for (int i = 0; i < 3; ++i) setOctet(page1, fields, kVendorId + 4 - i, idOctet(deviceId, i));

  py::object mseq = iodd.attr(QV_ID("_msequencecap"));
  setOctet(page1, fields, kMseqCap,
           qv::truthy(mseq) ? mseq : py::int_(qv::truthy(self.attr(QV_ID("_isduSupport"))) ? 1 : 0));
  if (qv::truthy(minCycleTimeMs)) {
    py::object code = cycleTimeOctet(minCycleTimeMs);
    setOctet(page1, fields, kMinCycleTime, code);
    setOctet(page1, fields, kMasterCycleTime, code);
  }
  py::object encodePdLength = qv::global("Corvane").attr(QV_ID("encodePdLength"));
  setOctet(page1, fields, kPdIn, encodePdLength(iodd.attr(QV_ID("_pdInLen")), sioSupported));
  setOctet(page1, fields, kPdOut, encodePdLength(iodd.attr(QV_ID("_pdOutLen"))));
  self.attr(QV_ID("data"))[py::int_(0)] =
      encodedBytes(iodd.attr(QV_ID("_getWriteData"))(0, 0, page1, true, py::arg("doLog") = false));

  self.attr(QV_ID("_setPdLen"))();
  self.attr(QV_ID("_digitalInput")) = 0;
  if (!qv::truthy(iodd.attr(QV_ID("ioddFile")))) storeIdentTexts(self, iodd);
  py::object dsIndexes = iodd.attr(QV_ID("_dsIndexes"));
  if (qv::truthy(dsIndexes)) buildDataStorage(self, iodd, dsIndexes);
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Process data

namespace {

// Bits of one direction: the caller object's length without a definition, else the definition's.
py::object pdBits(py::handle self, py::handle pdDef, const char* direction, const char* ioddLength) {
  if (!qv::truthy(pdDef)) return self.attr(QV_ID("iodd")).attr(ioddLength);
  py::object entry = pdDef[direction];
  return qv::truthy(entry) ? py::object(entry["bitLen"]) : py::object(py::int_(0));
}

py::object byteLength(py::handle bits) {
  return floorDiv(add(bits, py::int_(7)), py::int_(8));
}

}  // namespace

py::object _setPdLen(py::object self, py::object pdDef) {
  py::object inBits = pdBits(self, pdDef, "in", "_pdInLen");
  py::object outBits = pdBits(self, pdDef, "out", "_pdOutLen");
  self.attr(QV_ID("pdInByteLength")) = byteLength(inBits);
  self.attr(QV_ID("pdOutByteLength")) = byteLength(outBits);
  self.attr(QV_ID("_resetPdValues"))();
  return py::none();
}

py::object _resetPdValues(py::object self) {
  py::object bytearray = qv::builtin("bytearray");
  self.attr(QV_ID("pdIndex")) = -1;
  py::object inLength = self.attr(QV_ID("pdInByteLength"));
  py::list pdIn;
  if (qv::truthy(inLength)) pdIn.append(bytearray(inLength));
  py::object outLength = self.attr(QV_ID("pdOutByteLength"));
  // The master keeps one byte for a port whose device has no output data (its SIO output lives there).
  py::object pdOut = bytearray(qv::truthy(outLength) ? outLength : py::int_(1));
  self.attr(QV_ID("pdIn")) = pdIn;
  if (qv::truthy(self.attr(QV_ID("pluggedin"))()))
    self.attr(QV_ID("master")).attr(QV_ID("core")).attr(QV_ID("pdOut"))[self.attr(QV_ID("port"))] = pdOut;
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Input sources

py::object _setReadInput(py::object self, py::object value, py::object conv) {
  self.attr(QV_ID("checkValid"))();
  if (PyCallable_Check(value.ptr())) return py::make_tuple(value, -1);
  if (qv::isListLike(value)) {
    py::list converted;
    for (py::handle v : value) converted.append(conv(v));
    return py::make_tuple(py::tuple(converted), -1);
  }
  return py::make_tuple(conv(value), -1);
}

py::object _readDigitalInput(py::object self, py::object, py::object sio) {
  self.attr(QV_ID("checkValid"))();
  bool fromSio = qv::truthy(sio);
  const char* position = fromSio ? "pdIndex" : "diIndex";
  py::object source = self.attr(fromSio ? "pdIn" : "_digitalInput");
  py::object pos = self.attr(position);
  py::object value;
  if (PyCallable_Check(source.ptr())) {
    pos = add(pos, py::int_(1));
    value = source(pos);
  } else if (py::isinstance<py::list>(source) || py::isinstance<py::tuple>(source)) {
    // Steps through the sequence, then repeats its last value.
    if (pos < py::int_(static_cast<long long>(py::len(source)) - 1)) pos = add(pos, py::int_(1));
    value = source[pos];
  } else {
    value = source;
  }
  self.attr(position) = pos;
  if (fromSio && !py::isinstance<py::int_>(value))
    value = qv::builtin("int").attr(QV_ID("from_bytes"))(value, "big");
  return value;
}

// ---------------------------------------------------------------------------------------------
// Summary

py::object _getInfo(py::object self, py::object name) {
  py::dict summary;
  if (!qv::truthy(self.attr(QV_ID("_valid")))) {
    summary[name] = "invalid";
    return qv::jsonDumps(summary);
  }
  py::object masterInfo;
  py::object deviceInfo;
  try {
    masterInfo = self.attr(QV_ID("getMasterInfo"))();
    deviceInfo = self.attr(QV_ID("getDeviceInfo"))();
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    masterInfo = deviceInfo = py::str(e.value());
  }
  py::object undefIfNone = qv::global("Tessaly").attr(QV_ID("undefIfNone"));
  py::object master = self.attr(QV_ID("master"));
  py::dict info;
  info["address"] = undefIfNone(master.is_none() ? py::none() : py::object(master.attr(QV_ID("address"))));
  info["port"] = undefIfNone(self.attr(QV_ID("port")));
  info["driverInfo"] = undefIfNone(self.attr(QV_ID("baseDrv")).attr(QV_ID("getDriverInfo"))());
  info["masterInfo"] = undefIfNone(masterInfo);
  info["mode"] = "Simulation";
  info["connected"] = self.attr(QV_ID("_connected"));
  info["pluggedin"] = self.attr(QV_ID("_pluggedin"));
  info["deviceInfo"] = undefIfNone(deviceInfo);
  summary[name] = info;
  return qv::jsonDumps(summary);
}

py::object coreRepr(py::object self) {
  return self.attr(QV_ID("_getInfo"))("SimCore");
}

}  // namespace sim::dev::reset

namespace sim::dev {

// SimCore's reset, process-data lengths and buffers, input sources and printable summary.
// Tests: tests/simulator/test_sim_device_reset.py, tests/simulator/test_sim_device_inputs.py.
void bindSimCoreReset(qv::ClassDef& c) {
  namespace op = reset;
  py::object none = py::none();
  c
      .def("_reset", op::_reset)
      .def("_setPdLen", op::_setPdLen, py::arg("pdDef") = none)
      .def("_resetPdValues", op::_resetPdValues)
      .def("_setReadInput", op::_setReadInput, py::arg("value"), py::arg("conv"))
      .def("_readDigitalInput", op::_readDigitalInput, py::arg("stat"), py::arg("sio") = false)
      .def("_getInfo", op::_getInfo, py::arg("name"))
      .def("__repr__", op::coreRepr);
}

}  // namespace sim::dev
