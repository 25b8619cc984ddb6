// blob.cpp — the BLOB channel of a simulated device: contents by BLOB ID, and the channel's
// transfer state machine (blob_channel.hpp) run over the core's attributes.
// Tests: tests/simulator/test_sim_device_core_blob.py.
#include <limits>

#include "simulator/device_core/blob_channel.hpp"
#include "simulator/device_core/device_core.hpp"

namespace sim::dc::core_blob {

namespace {

constexpr int kBlobChannelIndex = 0x32;
constexpr int kBlobIdVarIndex = 0x31;

py::int_ blobKey(py::handle bid) {
  return py::int_(qv::builtin("abs")(bid));
}

// A view of one content's bytes, held while it is read.
class ContentView {
 public:
  explicit ContentView(py::handle content) {
    if (PyObject_GetBuffer(content.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  ~ContentView() { PyBuffer_Release(&view_); }
  ContentView(const ContentView&) = delete;
  ContentView& operator=(const ContentView&) = delete;
  const uint8_t* data() const { return static_cast<const uint8_t*>(view_.buf); }
  size_t size() const { return static_cast<size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

// The simulated device as the channel sees it: contents as bytes in `_blobData`, the BLOB IDs of
// the caller object's description, `_maxBlobSize`, the caller object's check value, the chunk pause
// and the core's own `_checkBlobStarted`.
class CoreBlobDevice : public blob::Device {
 public:
  explicit CoreBlobDevice(py::handle self)
      : self_(py::reinterpret_borrow<py::object>(self)),
        blobs_(self.attr(QV_ID("_blobData"))),
        iodd_(self.attr(QV_ID("iodd"))) {}

  size_t size(int key) override {
    py::object content = find(key);
    return content.is_none() ? 0 : ContentView(content).size();
  }

  blob::Bytes slice(int key, size_t from, size_t to) override {
    ContentView view(find(key));
    return blob::Bytes(view.data() + from, view.data() + to);
  }

  void clear(int key) override { blobs_[py::int_(key)] = py::bytes(); }

  void append(int key, const uint8_t* data, size_t n) override {
    py::bytes tail(reinterpret_cast<const char*>(data), n);
    py::int_ k(key);
    py::object content = find(key);
    if (content.is_none()) content = py::bytes();
    if (!PyDict_CheckExact(blobs_.ptr()) || !PyBytes_CheckExact(content.ptr())) {
      blobs_[k] = content + tail;
      return;
    }
    // Taken out of the dict, content held nowhere else grows in place (PyBytes_Concat): a BLOB of
    // 20000 segments is not copied 20000 times. Content that someone holds is copied and stays as it was.
    PyObject* grown = content.release().ptr();
    if (PyDict_Contains(blobs_.ptr(), k.ptr()) == 1 && PyDict_DelItem(blobs_.ptr(), k.ptr()) != 0) {
      Py_DECREF(grown);
      throw py::error_already_set();
    }
    PyBytes_Concat(&grown, tail.ptr());
    if (!grown) throw py::error_already_set();
    blobs_[k] = py::reinterpret_steal<py::object>(grown);
  }

  void replaceTail(int key, const uint8_t* data, size_t n) override {
    py::object content = find(key);
    Py_ssize_t keep = static_cast<Py_ssize_t>(ContentView(content).size() - n);
    PyObject* head = PySequence_GetSlice(content.ptr(), 0, keep);
    if (!head) throw py::error_already_set();
    blobs_[py::int_(key)] = py::reinterpret_steal<py::object>(head) +
                            py::bytes(reinterpret_cast<const char*>(data), n);
  }

  uint32_t checkValue(int key) override {
    py::object content = find(key);
    py::bytes raw = content.is_none() ? py::bytes() : py::bytes(qv::builtin("bytes")(content));
    py::object crc = iodd_.attr(QV_ID("profiles")).attr(QV_ID("_crc"))(raw);
    return py::int_(crc & py::int_(0xFFFFFFFFu)).cast<uint32_t>();
  }

  bool listed(int id) override {
    py::object values;
    try {
      values = iodd_.attr(QV_ID("getValues"))(kBlobIdVarIndex);
    } catch (py::error_already_set& e) {
      // a description without a BLOB ID variable offers no ID
      if (!e.matches(qv::global("Tessaly").attr(QV_ID("VarnixException")))) throw;
      return false;
    }
    return qv::contains(values, py::int_(id));
  }

  bool hasBlobProfile49() override {
    return qv::contains(iodd_.attr(QV_ID("profiles")).attr(QV_ID("getIDs"))(), py::int_(49));
  }

  std::optional<uint32_t> maxSize(int id) override {
    py::object size = self_.attr(QV_ID("_maxBlobSize")).attr(QV_ID("get"))(id);
    if (size.is_none()) return std::nullopt;
    py::int_ n(size);
    // The start reply carries it in four bytes, unsigned.
    if (qv::compare(n, py::int_(0), Py_LT) || qv::compare(n, py::int_(0xFFFFFFFFu), Py_GT))
      refuseAs(PyExc_OverflowError, qv::pformat("Maximum BLOB size of ID %d does not fit in 32 bits: %s", id, size));
    return n.cast<uint32_t>();
  }

  void pause() override {
    py::object duration = self_.attr(QV_ID("_blobChunkDuration"));
    if (qv::truthy(duration)) qv::sleep(py::float_(duration).cast<double>());
  }

  void checkStarted() override { qv::callMethod(self_, QV_ID("_checkBlobStarted")); }

 private:
  py::object find(int key) { return blobs_.attr(QV_ID("get"))(key); }

  py::object self_;
  py::object blobs_;
  py::object iodd_;
};

// The channel transfer size from `_maxIsduSize`, taken as it is; one beyond 64 bits acts as the
// nearest 64-bit one (no content or write comes near either).
long long transferSize(py::handle self) {
  py::int_ n(self.attr(QV_ID("_maxIsduSize")));
  int overflow = 0;
  long long size = PyLong_AsLongLongAndOverflow(n.ptr(), &overflow);
  if (overflow > 0) return std::numeric_limits<long long>::max();
  if (overflow < 0) return std::numeric_limits<long long>::min();
  return size;
}

// The start reply of a BLOB the host writes carries the transfer size in one byte.
void checkStartReplySize(py::handle self, long long isdu) {
  bool writeReplyDue = self.attr(QV_ID("_blobState")).cast<int>() == 1 && self.attr(QV_ID("_blobId")).cast<int>() > 0;
  if (writeReplyDue && (isdu < 0 || isdu > 0xFF))
    refuseAs(PyExc_OverflowError, qv::pformat("BLOB channel transfer size does not fit in one byte: %s",
                                           self.attr(QV_ID("_maxIsduSize"))));
}

blob::State loadState(py::handle self) {
  blob::State st;
  st.id = self.attr(QV_ID("_blobId")).cast<int>();
  st.state = self.attr(QV_ID("_blobState")).cast<int>();
  st.pointer = self.attr(QV_ID("_blobPointer")).cast<long long>();
  return st;
}

void storeState(py::handle self, const blob::State& st) {
  self.attr(QV_ID("_blobId")) = st.id;
  self.attr(QV_ID("_blobState")) = st.state;
  self.attr(QV_ID("_blobPointer")) = st.pointer;
}

// Runs one channel request on the core's state; a refusal is the IO-Link error of its code.
template <typename F>
void runChannel(py::handle self, F request) {
  long long isdu = transferSize(self);
  blob::State st = loadState(self);
  CoreBlobDevice device(self);
  try {
    request(st, device, isdu);
  } catch (const blob::ChannelError& e) {
    ioLinkError(self, py::int_(e.code()));
  }
  storeState(self, st);
}

}  // namespace

py::object setBlobRead(py::object self, py::object bid, py::object data) {
  self.attr(QV_ID("_blobData"))[blobKey(bid)] = data;
  return py::none();
}

py::object getBlobWritten(py::object self, py::object bid) {
  return self.attr(QV_ID("_getBlobWritten"))(bid);
}

py::object setChunkDuration(py::object self, py::object duration) {
  self.attr(QV_ID("_blobChunkDuration")) = duration;
  return py::none();
}

py::object _isBlobCh(py::object self, py::object index, py::object subIdx) {
  if (!qv::compare(index, py::int_(kBlobChannelIndex), Py_EQ) || !qv::compare(subIdx, py::int_(0), Py_EQ))
    return py::bool_(false);
  return py::bool_(qv::truthy(self.attr(QV_ID("_hasBlobCh"))()));
}

py::object _hasBlobCh(py::object self) {
  py::object profiles = self.attr(QV_ID("iodd")).attr(QV_ID("profiles"));
  py::object has48 = profiles.attr(QV_ID("has"))(48);
  return qv::truthy(has48) ? has48 : profiles.attr(QV_ID("has"))(49);
}

py::object _getBlobRead(py::object self, py::object bid) {
  return qv::getOr(self.attr(QV_ID("_blobData")), blobKey(bid), py::bytes());
}

py::object _getBlobWritten(py::object self, py::object bid) {
  return _getBlobRead(self, bid);
}

py::object _readBlobCh(py::object self) {
  blob::Bytes reply;
  runChannel(self, [&](blob::State& st, blob::Device& dev, long long isdu) {
    checkStartReplySize(self, isdu);
    reply = blob::read(st, dev, isdu);
  });
  return py::bytes(reinterpret_cast<const char*>(reply.data()), reply.size());
}

py::object _writeBlobCh(py::object self, py::object data) {
  std::string raw;
  // Data without a length is no request the channel could judge: the interpreter's TypeError.
  if (PyObject_Length(data.ptr()) < 0) throw py::error_already_set();
  if (PyBytes_Check(data.ptr()) || PyByteArray_Check(data.ptr()) || PyMemoryView_Check(data.ptr()))
    raw = std::string(py::bytes(qv::builtin("bytes")(data)));
  else
    ioLinkError(self, py::int_(blob::kInvalidParameterSet));  // fits none of the channel's forms
  runChannel(self, [&](blob::State& st, blob::Device& dev, long long isdu) {
    blob::write(st, dev, reinterpret_cast<const uint8_t*>(raw.data()), raw.size(), isdu);
  });
  return py::int_(0);
}

}  // namespace sim::dc::core_blob

namespace sim::dc {

// SimCore's BLOB channel.
// Tests: tests/simulator/test_sim_device_core_blob.py.
void bindSimCoreBlob(qv::ClassDef& c) {
  namespace op = core_blob;
  c
      .def("setBlobRead", op::setBlobRead, py::arg("bid"), py::arg("data"),
           "Sets the content that a BLOB read over the BLOB channel gives for BLOB ID bid (the sign of\n"
           "bid does not count); returns None.")
      .def("getBlobWritten", op::getBlobWritten, py::arg("bid"),
           "Returns the content held for BLOB ID bid (what a BLOB write over the channel left there;\n"
           "the sign of bid does not count), empty bytes without one.")
      .def("setChunkDuration", op::setChunkDuration, py::arg("duration"),
           "Sets the seconds the BLOB channel pauses per chunk it transfers (default 0.001; a false\n"
           "value: no pause); returns None.")
      .def("_isBlobCh", op::_isBlobCh, py::arg("index"), py::arg("subIdx"))
      .def("_hasBlobCh", op::_hasBlobCh)
      .def("_getBlobRead", op::_getBlobRead, py::arg("bid"))
      .def("_getBlobWritten", op::_getBlobWritten, py::arg("bid"))
      .def("_readBlobCh", op::_readBlobCh)
      .def("_writeBlobCh", op::_writeBlobCh, py::arg("data"));
}

}  // namespace sim::dc
