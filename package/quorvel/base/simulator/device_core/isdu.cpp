// isdu.cpp — ISDU read and write of a simulated device: access checks, record and array elements,
// defaults, length and value checks, block-parameter buffering, command side effects and the
// user's write callbacks.
// Tests: tests/simulator/test_sim_device_core_isdu.py.
#include <optional>
#include <vector>

#include "simulator/device_core/device_core.hpp"
#include "simulator/device_core/element_bits.hpp"

namespace sim::dc::isdu {

namespace {

constexpr int kSystemCommandIndex = 2;
constexpr int kDataStorageIndex = 3;
constexpr int kBlobIdIndex = 0x31;
constexpr int kProductNameIndex = 18;
constexpr int kProductIdIndex = 19;
constexpr int kProcessDataInIndex = 40;
constexpr int kProcessDataOutIndex = 41;

// A variable as the caller object describes it, with the element a sub-index names.
struct Lookup {
  py::object var;
  py::object sub;         // item or element description, None for the whole variable
  py::object subIdxIodd;  // the sub-index the description knows, false when unknown
};

bool isInt(py::handle o, long long value) {
  // an exact int compares by value here; anything else (an enum, a float) by its own ==
  if (PyLong_CheckExact(o.ptr())) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(o.ptr(), &overflow);
    if (overflow) return false;
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    return v == value;
  }
  return qv::compare(o, py::int_(value), Py_EQ);
}

bool positive(py::handle subIdx) {
  if (PyLong_CheckExact(subIdx.ptr())) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(subIdx.ptr(), &overflow);
    if (v == -1 && !overflow && PyErr_Occurred()) throw py::error_already_set();
    return overflow > 0 || (!overflow && v > 0);
  }
  return qv::compare(subIdx, py::int_(0), Py_GT);
}

long long number(py::handle o) {
  return py::int_(py::reinterpret_borrow<py::object>(o)).cast<long long>();
}

py::object entry(py::handle desc, const char* key) {
  return py::reinterpret_borrow<py::object>(desc)[key];
}

// desc.get(key): absent entries (and no description at all) give None.
py::object optionalEntry(py::handle desc, const char* key) {
  if (desc.is_none()) return py::none();
  return desc.attr(QV_ID("get"))(key);
}

bool isText(py::handle o, const char* text) {
  if (PyUnicode_CheckExact(o.ptr())) return PyUnicode_CompareWithASCIIString(o.ptr(), text) == 0;
  return qv::compare(o, py::str(text), Py_EQ);
}

// Steps shared by read and write: the index must be defined, then its description is looked up.
Lookup lookUp(py::handle self, py::handle index, py::handle subIdx) {
  py::object iodd = self.attr(QV_ID("iodd"));
  if (qv::callMethod(iodd, QV_ID("_getIndexVar"), index).is_none()) ioLinkError(self, py::str("Index not available"));
  py::object found = qv::callMethod(iodd, QV_ID("_getVariableEx"), index, subIdx, py::handle(Py_True));
  if (PyTuple_CheckExact(found.ptr()) && PyTuple_GET_SIZE(found.ptr()) >= 3) {
    auto item = [&](Py_ssize_t i) { return py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(found.ptr(), i)); };
    return {item(0), item(1), item(2)};
  }
  return {found[py::int_(0)], found[py::int_(1)], found[py::int_(2)]};
}

py::bytes toBytes(const std::vector<uint8_t>& b) {
  return py::bytes(reinterpret_cast<const char*>(b.data()), b.size());
}

// Bit offset and length of a sub-index inside its variable; "Subindex not available" when the
// variable has no such element.
struct Element {
  long long bitOffs;
  long long bitLen;
  py::object type;
  py::object recSubName;
};

Element arrayElement(py::handle self, py::handle var, long long subIdx) {
  py::object elem = entry(var, "array");
  long long bitLen = number(entry(elem, "bitLen"));
  long long bitOffs = bits::arrayBitOffset(number(entry(elem, "count")), bitLen, subIdx);
  if (bitOffs < 0) ioLinkError(self, py::str("Subindex not available"));
  return {bitOffs, bitLen, entry(elem, "type"), py::none()};
}

Element recordElement(py::handle item, py::object recSubName) {
  return {number(entry(item, "bitOffs")), number(entry(item, "bitLen")), entry(item, "type"),
          std::move(recSubName)};
}

// ---------------------------------------------------------------------------------------------
// Read

void checkReadRights(py::handle self, const Lookup& v, bool sub) {
  py::object rw = py::reinterpret_borrow<py::object>(v.var)[QV_ID("rw")];
  if (isText(rw, "wo")) ioLinkError(self, py::str("Access denied"));
  if (sub && isText(rw, "rw") && isText(optionalEntry(v.sub, "rw"), "wo"))
    ioLinkError(self, py::str("Access denied"));
}

// The selected BLOB ID as two bytes, big-endian, negative IDs in two's complement.
py::bytes blobIdBytes(py::handle self) {
  long long id = number(self.attr(QV_ID("_blobId")));
  if (id < 0) id += 0x10000;
  std::string b{static_cast<char>((id >> 8) & 0xFF), static_cast<char>(id & 0xFF)};
  return py::bytes(b);
}

py::object storedValue(py::handle self, py::handle index, py::handle data) {
  if (PyDict_Check(data.ptr())) return data.attr(QV_ID("get"))(index);
  if (!data.is_none()) return py::reinterpret_borrow<py::object>(data);
  py::object stored = qv::callMethod(self.attr(QV_ID("data")), QV_ID("get"), index);
  // The process data variables answer what the device exchanges now: indexes 0x28 ProcessDataInput
  // and 0x29 ProcessDataOutput "read last valid process data" from the PDin and PDout channels
  // (IO-Link Interface and System Specification V1.1.2, table B.8), not a stored value.
  if (stored.is_none() && isInt(index, kProcessDataInIndex)) return process_data::currentPdIn(self);
  if (stored.is_none() && isInt(index, kProcessDataOutIndex)) return process_data::currentPdOut(self);
  return stored;
}

py::object cutFromValue(py::handle self, const Lookup& v, py::handle value, long long subIdx) {
  std::string raw = rawBytes(value, "Stored value");
  py::object type = entry(v.var, "type");
  Element e{};
  if (isText(type, "ArrayT"))
    e = arrayElement(self, v.var, subIdx);
  else if (isText(type, "RecordT"))
    e = recordElement(v.sub, py::none());
  else
    ioLinkError(self, py::str("Subindex not available"));  // only records and arrays have elements
  long long total = number(entry(v.var, "bitLen"));
  try {
    return toBytes(bits::cutElement(reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), total,
                                    e.bitOffs, e.bitLen));
  } catch (const bits::LayoutError& err) {
    qv::raiseT("DriverException", py::str(err.what()));
  }
}

// The value of an index that holds nothing: the IODD default, encoded; an empty product name or
// ID is answered from the first device variant.
py::object defaultValue(py::handle self, py::handle index, py::handle subIdx) {
  bool zero = qv::truthy(self.attr(QV_ID("readZeroIfEmpty")));
  if (!qv::truthy(self.attr(QV_ID("readDefaultIfEmpty"))) && !zero) return py::none();
  py::object iodd = self.attr(QV_ID("iodd"));
  py::object value = qv::callMethod(iodd, QV_ID("_getDefaultValue"), index, subIdx, py::bool_(zero));
  bool identText = isInt(index, kProductNameIndex) || isInt(index, kProductIdIndex);
  if (!qv::truthy(value) && isInt(subIdx, 0) && identText) {
    py::object variants = iodd.attr(QV_ID("ioddVariants"));
    if (qv::truthy(variants)) {
      py::object variant = variants[qv::builtin("next")(qv::builtin("iter")(variants))];
      value = variant[isInt(index, kProductIdIndex) ? "productId" : "name"];
    }
  }
  // iodd._getWriteData(index, subIdx, value, True, doLog=False), without a keyword dict per call
  PYBIND11_CONSTINIT static qv::Once<py::object> doLog;
  py::handle names = qv::once(doLog, [] { return py::object(py::make_tuple(QV_ID("doLog"))); });
  PyObject* args[] = {iodd.ptr(), index.ptr(), subIdx.ptr(), value.ptr(), Py_True, Py_False};
  PyObject* r = PyObject_VectorcallMethod(QV_ID("_getWriteData").ptr(), args, 5, names.ptr());
  if (!r) throw py::error_already_set();
  py::object encoded = py::reinterpret_steal<py::object>(r);
  py::object bits = PyTuple_CheckExact(r) && PyTuple_GET_SIZE(r) > 0
                        ? py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(r, 0))
                        : py::object(encoded[py::int_(0)]);
  return bits.attr(QV_ID("bytes"));
}

// ---------------------------------------------------------------------------------------------
// Write

void checkWriteRights(py::handle self, const Lookup& v, bool sub) {
  py::object rw = entry(v.var, "rw");
  if (isText(rw, "ro")) ioLinkError(self, py::str("Access denied"));
  if (sub && isText(rw, "rw") && isText(optionalEntry(v.sub, "rw"), "ro"))
    ioLinkError(self, py::str("Access denied"));
}

// A write prepared for storing: the bytes of the whole variable and what the length check and
// the value check need.
struct Prepared {
  std::string given;  // the data as passed, after padding a string with zero bytes
  std::string whole;  // the whole variable after merging an element in
  long long bitLen;   // bits of what was written (the variable, or its element)
  py::object recSubName;
};

// The items a whole-record write sets: those that carry their own writable access restriction.
// None when no item does, so the given bytes replace the record whole.
std::optional<std::vector<py::object>> writableItems(py::handle var) {
  std::vector<py::object> items;
  for (py::handle item : entry(var, "record").attr(QV_ID("values"))()) {
    py::object rw = optionalEntry(item, "rw");
    if (qv::truthy(rw) && !isText(rw, "ro")) items.push_back(py::reinterpret_borrow<py::object>(item));
  }
  if (items.empty()) return std::nullopt;
  return items;
}

// The stored bytes an element write merges into: the buffered block value, else the stored one,
// else zero bits when readZeroIfEmpty is set.
bits::Bytes baseFrame(py::handle self, py::handle index, long long varLenTotal) {
  py::object base = self.attr(QV_ID("_blockWriteData")).attr(QV_ID("get"))(index);
  if (base.is_none()) base = self.attr(QV_ID("data")).attr(QV_ID("get"))(index);
  if (base.is_none()) {
    if (!qv::truthy(self.attr(QV_ID("readZeroIfEmpty"))))
      qv::raiseT("DriverException", "Cannot write sub index of empty record or array");
    return bits::Bytes(static_cast<size_t>(varLenTotal), 0);
  }
  if (PyDict_Check(base.ptr()))
    qv::raiseT("DriverException",
               qv::pformat("Cannot write sub index of index %s: its value is held per sub-index", index));
  std::string raw = rawBytes(base, "Stored value");
  bits::Bytes frame(raw.begin(), raw.end());
  if (static_cast<long long>(frame.size()) < varLenTotal) frame.resize(static_cast<size_t>(varLenTotal), 0);
  return frame;
}

void padString(std::string& data, py::handle type, long long bytes) {
  if (static_cast<long long>(data.size()) < bytes && isText(type, "StringT"))
    data.resize(static_cast<size_t>(bytes), '\0');
}

void place(bits::Bytes& frame, long long total, const Element& e, const std::string& src, long long srcEnd) {
  try {
    bits::putElement(frame, total, e.bitOffs, e.bitLen, reinterpret_cast<const uint8_t*>(src.data()),
                     src.size(), srcEnd);
  } catch (const bits::LayoutError& err) {
    qv::raiseT("DriverException", py::str(err.what()));
  }
}

void checkLength(py::handle self, long long dataLen, long long varLen) {
  if (dataLen < varLen) ioLinkError(self, py::str("Parameter length underrun"));
  if (dataLen > varLen) ioLinkError(self, py::str("Parameter length overrun"));
}

Prepared prepare(py::handle self, py::handle index, py::handle subIdx, const Lookup& v, py::handle data) {
  Prepared p{rawBytes(data, "ISDU write data"), {}, 0, py::none()};
  py::object type = entry(v.var, "type");
  long long total = number(entry(v.var, "bitLen"));
  long long varLenTotal = bits::bytesFor(total);
  padString(p.given, type, varLenTotal);
  bool sub = positive(subIdx);
  std::optional<std::vector<py::object>> items;
  if (!sub && isText(type, "RecordT") && isText(entry(v.var, "rw"), "rw")) items = writableItems(v.var);
  p.whole = p.given;
  p.bitLen = total;
  if (sub || items) {
    bits::Bytes frame = baseFrame(self, index, varLenTotal);
    py::object iodd = self.attr(QV_ID("iodd"));
    auto merge = [&](const Element& e, long long srcEnd) { place(frame, total, e, p.given, srcEnd); };
    if (items) {
      // a whole record given: each written item comes from its own place in the data
      for (const py::object& item : *items) {
        Element e = recordElement(item, py::none());
        merge(e, total - e.bitOffs);
      }
    } else {
      long long sidx = number(subIdx);
      Element e{};
      if (isText(type, "ArrayT"))
        e = arrayElement(self, v.var, sidx);
      else if (isText(type, "RecordT"))
        e = recordElement(v.sub, iodd.attr(QV_ID("_getRecSubName"))(v.var, subIdx));
      else
        ioLinkError(self, py::str("Subindex not available"));  // only records and arrays have elements
      padString(p.given, e.type, bits::bytesFor(e.bitLen));
      merge(e, static_cast<long long>(p.given.size()) * 8);
      p.bitLen = e.bitLen;
      p.recSubName = e.recSubName;
    }
    p.whole.assign(frame.begin(), frame.end());
  }
  checkLength(self, static_cast<long long>(p.given.size()), bits::bytesFor(p.bitLen));
  return p;
}

py::object bitArray(const std::string& data) {
  return qv::global("bitstring").attr(QV_ID("BitArray"))(py::bytes(data));
}

// Decodes the value and has the caller object encode it again: a value the variable does not
// allow raises there.
void checkValue(py::handle self, py::handle index, py::handle subIdx, const Lookup& v, const Prepared& p) {
  py::object iodd = self.attr(QV_ID("iodd"));
  py::object value =
      iodd.attr(QV_ID("_parseIoddData"))(bitArray(p.whole), v.var, py::none(), subIdx, p.recSubName, false, false);
  iodd.attr(QV_ID("_getWriteData"))(index, subIdx, value, py::arg("allowUndefinedValues") = false,
                             py::arg("doLog") = false);
}

// A written selector of the process-data layout switches the layout, when its value has one.
void selectProcessData(py::handle self, py::handle index, py::handle subIdx, const std::string& whole) {
  py::object iodd = self.attr(QV_ID("iodd"));
  if (!qv::compare(index, iodd.attr(QV_ID("_pdSelIndex")), Py_EQ)) return;
  py::object selSub = iodd.attr(QV_ID("_pdSelSubIndex"));
  if (!isInt(subIdx, 0) && !qv::compare(subIdx, selSub, Py_EQ)) return;
  py::object modes = qv::global("SubAccMode");
  py::object subMode = isInt(selSub, 0) ? modes.attr(QV_ID("NONE")) : modes.attr(QV_ID("INDIRECT_RECORD"));
  py::object val = iodd.attr(QV_ID("_parseIoddData"))(bitArray(whole), iodd.attr(QV_ID("_getVar"))(index), subMode, selSub,
                                               py::none(), false, false);
  if (qv::contains(iodd.attr(QV_ID("_pdCondValues")), val))
    iodd.attr(QV_ID("selectProcessData"))();
  else
    iodd.attr(QV_ID("_logger")).attr(QV_ID("warning"))("Simulator process data selection variable set to invalid value: %s",
                                         val);
}

void storeAndApply(py::handle self, py::handle index, py::handle subIdx, py::object stored,
                   const Prepared* p) {
  bool buffered = qv::compare(self.attr(QV_ID("_blockparamState")), paramState(self, "DOWNLOAD"), Py_EQ) &&
                  !isInt(index, kSystemCommandIndex) && !isInt(index, kDataStorageIndex);
  py::object target = buffered ? self.attr(QV_ID("_blockWriteData")) : self.attr(QV_ID("data"));
  // A command is stored before it runs and stays stored when the device refuses it, as the write
  // that carried it was taken.
  target[index] = stored;
  if (!p) return;
  py::object iodd = self.attr(QV_ID("iodd"));
  if (isInt(index, kSystemCommandIndex)) {
    int cmd = static_cast<unsigned char>(p->whole.at(0));
    self.attr(QV_ID("_execSysCmd"))(cmd);
  }
  selectProcessData(self, index, subIdx, p->whole);
  if (isInt(index, kDataStorageIndex) && isInt(subIdx, 1) && qv::truthy(iodd.attr(QV_ID("_dsIndexes")))) {
    int cmd = static_cast<unsigned char>(p->given.at(0));
    self.attr(QV_ID("_execDsCmd"))(cmd);
  }
}

// The user's callbacks of a write: (index, subIdx), then (index, 0) for a sub-index write, then
// (-1, 0) for every write. The first one that raises ends the round; the error is only logged.
void callWriteCallbacks(py::handle self, py::handle index, py::handle subIdx, py::handle stored) {
  try {
    py::object callbacks = self.attr(QV_ID("_writeCallback"));
    // a device without master has no address: the look-up fails inside the guard, as a callback would
    py::object address = self.attr(QV_ID("master")).attr(QV_ID("address"));
    py::object port = self.attr(QV_ID("port"));
    std::vector<py::object> keys{py::make_tuple(index, subIdx)};
    if (positive(subIdx)) keys.push_back(py::make_tuple(index, 0));
    keys.push_back(py::make_tuple(-1, 0));
    for (const py::object& key : keys) {
      py::object callback = callbacks.attr(QV_ID("get"))(key);
      if (qv::truthy(callback)) callback(address, port, index, subIdx, stored);
    }
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    self.attr(QV_ID("iodd")).attr(QV_ID("_logger")).attr(QV_ID("error"))("Simulator write callback error: %s", e.value());
  }
}

}  // namespace

py::object read(py::object self, py::object index, py::object subIdx, py::object simAccessRightsCheck,
                py::object data) {
  qv::callMethod(self, QV_ID("checkValid"));
  double t0 = qv::now();
  if (qv::truthy(qv::callMethod(self, QV_ID("_isBlobCh"), index, subIdx))) return qv::callMethod(self, QV_ID("_readBlobCh"));
  Lookup v = lookUp(self, index, subIdx);
  bool sub = positive(subIdx);
  if (sub && !qv::truthy(entry(v.var, "subIdxSupport"))) ioLinkError(self, py::str("Subindex not available"));
  if (qv::truthy(simAccessRightsCheck)) checkReadRights(self, v, sub);
  if (isInt(index, kDataStorageIndex) && (isInt(subIdx, 0) || isInt(subIdx, 4)))
    qv::callMethod(self, QV_ID("_updateDSchecksum"));
  if (isInt(index, kBlobIdIndex) && isInt(subIdx, 0) && qv::truthy(qv::callMethod(self, QV_ID("_hasBlobCh"))))
    data = blobIdBytes(self);
  py::object value = storedValue(self, index, data);
  if (PyDict_Check(value.ptr())) {
    // a value kept per sub-index: a map holding only sub-index 1 also answers sub-index 0
    if (isInt(subIdx, 0) && py::len(value) == 1 && value.contains(py::int_(1))) subIdx = py::int_(1);
    value = value.attr(QV_ID("get"))(subIdx);
  } else if (sub && !value.is_none()) {
    value = cutFromValue(self, v, value, number(subIdx));
  }
  if (value.is_none()) value = defaultValue(self, index, subIdx);
  addReceiveDuration(self, qv::now() - t0);
  return value;
}

py::object write(py::object self, py::object index, py::object subIdx, py::object data,
                 py::object simAccessRightsCheck, py::object simWriteValueCheck) {
  qv::callMethod(self, QV_ID("checkValid"));
  double t0 = qv::now();
  if (qv::truthy(self.attr(QV_ID("_isBlobCh"))(index, subIdx))) return self.attr(QV_ID("_writeBlobCh"))(data);
  Lookup v = lookUp(self, index, subIdx);
  bool sub = positive(subIdx);
  if (sub && (!qv::truthy(entry(v.var, "subIdxSupport")) || !qv::truthy(v.subIdxIodd)))
    ioLinkError(self, py::str("Subindex not available"));
  bool checkRights = qv::truthy(simAccessRightsCheck);
  if (checkRights) checkWriteRights(self, v, sub);
  py::object stored = py::none();
  std::optional<Prepared> p;
  if (!data.is_none()) {
    p = prepare(self, index, subIdx, v, data);
    if (qv::truthy(simWriteValueCheck)) checkValue(self, index, subIdx, v, *p);
    stored = py::bytes(p->whole);
  }
  storeAndApply(self, index, subIdx, stored, p ? &*p : nullptr);
  addReceiveDuration(self, qv::now() - t0);
  callWriteCallbacks(self, index, subIdx, stored);
  return py::int_(0);
}

py::object setBlockParamWriteCheckDataCallback(py::object self, py::object callback) {
  self.attr(QV_ID("_blockParamWriteCheckDataCallback")) = callback;
  return py::none();
}

py::object setWriteCallback(py::object self, py::object index, py::object subIdx, py::object callback) {
  py::object key = py::make_tuple(index, subIdx);
  py::object callbacks = self.attr(QV_ID("_writeCallback"));
  if (qv::truthy(callback))
    callbacks[key] = callback;
  else
    callbacks.attr(QV_ID("pop"))(key, py::none());
  return py::none();
}

}  // namespace sim::dc::isdu

namespace sim::dc {

// SimCore's ISDU read and write and write callbacks.
// Tests: tests/simulator/test_sim_device_core_isdu.py.
void bindSimCoreIsdu(qv::ClassDef& c) {
  namespace op = isdu;
  py::object none = py::none();
  c
      .def("read", op::read, py::arg("index"), py::arg("subIdx") = 0, py::arg("simAccessRightsCheck") = true,
           py::arg("data") = none,
           "Reads ISDU index/sub-index of the simulated device; returns the stored bytes (or those of\n"
           "data), else the IODD default. Raises IOLinkException (\"Index not available\", \"Subindex not\n"
           "available\", \"Access denied\") when the device refuses, DriverException when it is invalid.")
      .def("write", op::write, py::arg("index"), py::arg("subIdx"), py::arg("data"),
           py::arg("simAccessRightsCheck") = true, py::arg("simWriteValueCheck") = true,
           "Writes data to ISDU index/sub-index of the simulated device (buffered during a block\n"
           "parameter download), runs the command it carries and calls the write callbacks; returns 0.\n"
           "Raises IOLinkException (not available, access denied, length underrun or overrun) when the\n"
           "device refuses, DriverException when it is invalid.")
      .def("setBlockParamWriteCheckDataCallback", op::setBlockParamWriteCheckDataCallback,
           py::arg("callback"),
           "Sets the check a block parameter download ends with: called with a SimData over the\n"
           "buffered writes, a true result takes them over; None removes it. Returns None.")
      .def("setWriteCallback", op::setWriteCallback, py::arg("index"), py::arg("subIdx"),
           py::arg("callback"),
           "Sets the function called with (address, port, index, subIdx, stored bytes) after each write\n"
           "of index/subIdx (sub-index 0: also of its elements; index -1: of anything); a false\n"
           "callback removes it. Returns None. Its errors are logged, never raised to the writer.");
}

}  // namespace sim::dc
