// data_storage.cpp — the data-storage content codec of IoddMasterDriver on top of ds_content, and
// getBoolValue.
#include <climits>

#include "framework/master/ds_content.hpp"
#include "framework/master/master.hpp"

namespace fw::master::data_storage {

using ds_content::Endian;

// _decodeDS names the byte order as int.from_bytes does.
Endian byteOrder(py::object endian) {
  if (endian.equal(py::str("big"))) return Endian::Big;
  if (endian.equal(py::str("little"))) return Endian::Little;
  qv::raiseBuiltin("ValueError", "byteorder must be either 'little' or 'big'");
}

[[noreturn]] void structError(const std::string& message) {
  qv::raise(qv::import("struct").attr(QV_ID("error")), message);
}

// _encodeDS names it as a struct format for one unsigned 16-bit number.
Endian packFormat(py::object endian) {
  if (py::isinstance<py::str>(endian)) {
    std::string f = endian.cast<std::string>();
    if (f == ">H" || f == "!H") return Endian::Big;
    if (f == "<H") return Endian::Little;
    if (f == "H" || f == "=H" || f == "@H") return PY_BIG_ENDIAN ? Endian::Big : Endian::Little;
  }
  structError(py::str("bad format for a 16-bit index: {!r}").format(endian));
}

// An integer field of an entry; a value beyond long long is left out of range for the codec to refuse.
long long fieldValue(py::handle value) {
  // operator.index(value)
  py::object number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!number) throw py::error_already_set();
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (overflow) return overflow > 0 ? LLONG_MAX : LLONG_MIN;
  return v;
}

// The bytes of a bytes-like object, read through the buffer protocol.
class BytesView {
 public:
  explicit BytesView(py::handle data) {
    if (!PyObject_CheckBuffer(data.ptr())) {
      qv::raiseBuiltin("TypeError",
                       py::str("can't concat {} to bytes").format(py::type::of(data).attr(QV_ID("__name__"))));
    }
    if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  BytesView(const BytesView&) = delete;
  BytesView& operator=(const BytesView&) = delete;
  ~BytesView() { PyBuffer_Release(&view_); }
  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(view_.buf); }
  size_t size() const { return static_cast<size_t>(view_.len); }

 private:
  Py_buffer view_;
};

std::vector<std::uint8_t> entryData(py::handle data) {
  BytesView bytes(data);
  return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

// (index, subidx) of one element of indexList, unpacked like Python's `index, subidx = pair`.
std::pair<py::object, py::object> unpackPair(py::handle pair) {
  if (PyTuple_CheckExact(pair.ptr()) && PyTuple_GET_SIZE(pair.ptr()) == 2) {
    return {py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(pair.ptr(), 0)),
            py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(pair.ptr(), 1))};
  }
  py::list items(py::iter(pair));
  if (items.size() > 2) qv::raiseBuiltin("ValueError", "too many values to unpack (expected 2)");
  if (items.size() < 2) {
    qv::raiseBuiltin("ValueError",
                     qv::pformat("not enough values to unpack (expected 2, got %d)", items.size()));
  }
  return {items[0], items[1]};
}

py::object _decodeDS(py::object dsbytes, py::object endian) {
  py::list indexList;
  py::dict dsdata;
  std::vector<ds_content::EntryRef> entries;
  {
    // bytes(dsbytes) only for what is not bytes-like already
    py::object buffer = PyObject_CheckBuffer(dsbytes.ptr()) ? dsbytes : qv::builtin("bytes")(dsbytes);
    BytesView raw(buffer);
    if (raw.size() == 0) return py::make_tuple(indexList, dsdata);
    try {
      entries = ds_content::decode(raw.data(), raw.size(), byteOrder(endian));
    } catch (const ds_content::TooShort& e) {
      // A cut-off head is read past the end of the block: an index error, as the system's own exception.
      qv::raiseT(e.headCut ? "DriverIndexError" : "DriverException", e.what());
    }
  }
  for (const auto& e : entries) {
    py::int_ index(e.index), subIndex(e.subIndex);
    if (!dsdata.contains(index)) dsdata[index] = py::dict();
    // the data is a slice of the input, so it keeps the input's type
    py::slice part(py::int_(e.offset), py::int_(e.offset + e.length), py::none());
    dsdata[index][subIndex] = dsbytes[part];
    indexList.append(py::make_tuple(index, subIndex));
  }
  return py::make_tuple(indexList, dsdata);
}

py::object _encodeDS(py::object indexList, py::object dsdata, py::object endian) {
  Endian order = packFormat(endian);
  std::vector<ds_content::Entry> entries;
  for (py::handle pair : indexList) {
    auto [index, subIndex] = unpackPair(pair);
    py::object data = dsdata[index][subIndex];
    entries.push_back({fieldValue(index), fieldValue(subIndex), entryData(data)});
  }
  try {
    std::vector<std::uint8_t> block = ds_content::encode(entries, order);
    return py::bytes(reinterpret_cast<const char*>(block.data()), block.size());
  } catch (const ds_content::OutOfRange& e) {
    structError(e.what());
  }
}

py::object getBoolValue(py::object val) {
  if (py::isinstance<py::bytes>(val) || py::isinstance(val, qv::builtin("bytearray"))) {
    std::string raw = py::bytes(qv::builtin("bytes")(val));
    for (char c : raw) {
      if (c != 0) return py::bool_(true);
    }
    return py::bool_(false);
  }
  return py::bool_(qv::truthy(val));
}

}  // namespace fw::master::data_storage

namespace fw::master {

// Tests: tests/framework/test_master_data_storage.py.
void bindIoddMasterDriverDataStorage(qv::ClassDef& c) {
  namespace op = data_storage;
  c.def_static("_decodeDS", op::_decodeDS, py::arg("dsbytes"), py::arg("endian"))
      .def_static("_encodeDS", op::_encodeDS, py::arg("indexList"), py::arg("dsdata"), py::arg("endian"))
      .def_static("getBoolValue", op::getBoolValue, py::arg("val"),
                  "Returns True when val (bytes or bytearray) has a "
                  "non-zero byte, else the truth of val.");
}

}  // namespace fw::master
