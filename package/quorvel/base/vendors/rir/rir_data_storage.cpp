// rir_data_storage.cpp — RirMasterDriver: data-storage upload in chunks, the data-storage image and its
// CRC (both layouts, through the shared image codec), the download in chunks and the data-storage
// commands. Tests: tests/vendors/test_rir_data_storage.py.
#include "codec/ds_image.hpp"
#include "vendors/rir/master_parts.hpp"

namespace vend::rir::ds {

using namespace pybind11::literals;

codec::DsLayout layoutOf(py::handle isV3) {
  return qv::truthy(isV3) ? codec::DsLayout::V3 : codec::DsLayout::Standard;
}

// ---------------------------------------------------------------- image

py::object emptySet() {
  return py::make_tuple(0, 0, 0, py::list(), py::dict(), 0);
}

py::object _processDataStorageData(py::object numChunks, py::object chunks, py::object isV3) {
  long long count = qv::index(numChunks);
  if (count == 0) return emptySet();
  ::rir::Bytes image;
  for (long long n = 0; n < count; ++n) {
    py::int_ number(n);
    if (!qv::contains(chunks, number))
      qv::raiseT("DriverException", qv::pformat("Missing data storage chunk: %s", n));
    ::rir::Bytes chunk = wire::bytesOf(chunks[number]);
    image.insert(image.end(), chunk.begin(), chunk.end());
  }
  codec::DsImage decoded;
  try {
    decoded = codec::decodeDsImage(image.data(), image.size(), layoutOf(isV3));
  } catch (const codec::DsImageError& e) {
    qv::raiseT("DriverException", e.what());
  }
  if (decoded.empty) return emptySet();
  py::bytes content =
      wire::toBytes(image.data() + decoded.contentOffset, image.size() - decoded.contentOffset);
  py::tuple entries =
      qv::global("IoddMasterDriver").attr(QV_ID("_decodeDS"))(content, qv::truthy(isV3) ? "big" : "little");
  return py::make_tuple(py::int_(decoded.vid), py::int_(decoded.did), py::int_(decoded.chksum), entries[0],
                        entries[1], py::none());
}

py::object _genDataStorageData(py::object vid, py::object did, py::object chksum, py::object indexList,
                               py::object dsdata, py::object, py::object isV3) {
  std::uint16_t v = static_cast<std::uint16_t>(wire::field(vid, 16));
  std::uint32_t d = wire::field(did, 24);
  std::uint32_t c = wire::field(chksum, 32);
  py::object content = qv::global("IoddMasterDriver")
                           .attr(QV_ID("_encodeDS"))(indexList, dsdata, qv::truthy(isV3) ? ">H" : "<H");
  ::rir::Bytes raw = wire::bytesOf(content);
  try {
    return wire::toBytes(codec::encodeDsImage(c, v, d, raw.data(), raw.size(), layoutOf(isV3)));
  } catch (const codec::DsImageRange& e) {
    qv::raiseBuiltin("OverflowError", e.what());
  }
}

py::object _crc16Xmodem(py::object data, py::object crc) {
  ::rir::Bytes raw = wire::bytesOf(data);
  py::object start = crc & py::int_(0xFFFF);
  return py::int_(codec::crc16Ccitt(raw.data(), raw.size(), static_cast<std::uint16_t>(qv::index(start))));
}

py::object _genDataStorageChunk(py::object port, py::object cnt, py::object data) {
  ::rir::Bytes raw = wire::bytesOf(data);
  try {
    return wire::toBytes(::rir::dsChunk(static_cast<std::uint8_t>(wire::field(port, 8)),
                                        static_cast<std::uint8_t>(wire::field(cnt, 8)), raw.data(),
                                        raw.size()));
  } catch (const ::rir::FieldRange& e) {
    qv::raiseBuiltin("OverflowError", e.what());
  }
}

// ---------------------------------------------------------------- upload

// The upload this thread runs, by master. A chunk of another port is what an earlier upload of that
// port left on the line after its request timed out: it is not this port's content.
struct Upload {
  PyObject* master;
  long long port;
};
thread_local const Upload* tUpload = nullptr;

class UploadScope {
 public:
  UploadScope(py::handle master, long long port) : upload_{master.ptr(), port}, outer_(tUpload) {
    tUpload = &upload_;
  }
  UploadScope(const UploadScope&) = delete;
  UploadScope& operator=(const UploadScope&) = delete;
  ~UploadScope() { tUpload = outer_; }

 private:
  Upload upload_;
  const Upload* outer_;
};

bool ofAnotherUpload(py::handle self, py::handle port) {
  return tUpload && tUpload->master == self.ptr() && !port.is_none() && qv::index(port) != tUpload->port;
}

py::object _readDataStorageChunk(py::object self, py::object stat, py::object) {
  py::object telegram = qv::callMethod(self, QV_ID("_recvRIR"), stat);
  wire::Triple t =
      wire::triple(self.attr(QV_ID("_processTMGmsg"))(telegram, int(::rir::kDsRead), "retPort"_a = true));
  if (t.payload.is_none()) {
    ::rir::Bytes answer = wire::bytesOf(t.code);
    qv::raiseT("DriverException",
               "Failed to read data storage chunk: " + ::rir::hexText(answer.data(), answer.size(), " "));
  }
  if (ofAnotherUpload(self, t.port)) {
    qv::log("debug", "%s: dropped a data storage chunk of port %s in the upload of port %s",
            self.attr(QV_ID("address")), t.port, tUpload->port);
    return py::make_tuple(py::bytes(""), -1, 0, 0);  // stores nothing, ends nothing
  }
  ::rir::Bytes afterPort = wire::bytesOf(t.payload);
  ::rir::DsChunk chunk;
  try {
    chunk = ::rir::parseDsChunk(afterPort.data(), afterPort.size());
  } catch (const ::rir::TelegramError& e) {
    wire::raiseBadTelegram(e);
  }
  if (!chunk.content) return py::make_tuple(py::bytes(""), -1, true, 0);
  return py::make_tuple(t.payload, chunk.number, chunk.last ? 0x80 : 0, chunk.length);
}

constexpr int kMaxChunkTelegrams = 4 * 128;

py::object _readDataStorage(py::object self, py::object port, py::object iodd) {
  const std::uint8_t portByte = wire::portByte(self, port);
  ::rir::Bytes request = ::rir::request(::rir::kDsRead, portByte);
  UploadScope upload(self, portByte);
  qv::callMethod(self, QV_ID("_sendTMGdata"), wire::toBytes(request));
  py::object st = qv::stat(self, port);
  long long count = -1;
  py::dict chunks;
  // a master that never sends its last chunk must not keep the caller here as long as it sends (the
  // chunks of other ports dropped count too)
  for (int received = 1;; ++received) {
    if (received > kMaxChunkTelegrams) {
      qv::raiseT("DriverException",
                 qv::pformat("Data storage upload of %s port %s did not end after %s chunks",
                             self.attr(QV_ID("address")), port, kMaxChunkTelegrams));
    }
    py::tuple record = qv::callMethod(self, QV_ID("_readDataStorageChunk"), st, iodd);
    long long length = qv::index(record[3]);
    if (length > 0) {
      ::rir::Bytes afterPort = wire::bytesOf(record[0]);
      chunks[record[1]] = wire::toBytes(afterPort.data() + 3, static_cast<std::size_t>(length));
    }
    if (qv::truthy(record[2])) count = qv::index(record[1]) + 1;
    if (count >= 0 && count <= static_cast<long long>(chunks.size())) break;
  }
  return py::make_tuple(count, chunks);
}

// ---------------------------------------------------------------- download

constexpr double kAfterAnnouncement = 1.0;
constexpr double kBetweenChunks = 0.01;

py::object _writeDataStorage(py::object self, py::object port, py::object data, py::object iodd) {
  ::rir::Bytes image = wire::bytesOf(data);
  if (image.empty()) qv::raiseT("DriverException", "Empty data storage image");
  ::rir::Bytes request = ::rir::request(::rir::kDsWrite, wire::portByte(self, port));
  py::object st = qv::stat(self, port);
  wire::Triple t = wire::triple(self.attr(QV_ID("_processRIR"))(wire::toBytes(request), st, "iodd"_a = iodd,
                                                                "retPort"_a = true, "noLock"_a = true));
  ::rir::Bytes payload = wire::payloadOf(self, t, request, iodd);
  qv::callMethod(self, QV_ID("_checkPortRet"), port, t.port);
  // The chunk length, payload bytes 1 and 2 little-endian, from the bytes there are; without any of
  // them there is no length to cut the image by.
  if (payload.size() < 2)
    qv::raiseT("DriverException", "Data storage download confirmed without chunk length");
  const std::size_t chunkLen = payload[1] | (payload.size() > 2 ? payload[2] << 8 : 0);
  ::rir::DsChunkPlan plan;
  try {
    plan = ::rir::planDsChunks(image.size(), chunkLen);
  } catch (const ::rir::TelegramError& e) {
    wire::raiseBadTelegram(e);
  }
  qv::sleep(kAfterAnnouncement);
  std::size_t number = 0;
  try {
    std::size_t offset = 0;
    for (; number < plan.full; ++number, offset += chunkLen) {
      self.attr(QV_ID("_setDataStorageChunk"))(port, number, wire::toBytes(image.data() + offset, chunkLen),
                                               st, iodd);
      qv::sleep(kBetweenChunks);
    }
    self.attr(QV_ID("_setDataStorageChunk"))(port, 0x80 + number,
                                             wire::toBytes(image.data() + offset, plan.lastLength), st, iodd);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_Exception)) throw;
    qv::raiseT("DriverException", qv::pformat("Failed to send DS chunk nr %s for %s: %s", number,
                                              self.attr(QV_ID("address")), e.value()));
  }
  return py::none();
}

py::object dataStorageCommand(py::object self, py::object port, py::object cmd, py::object iodd) {
  ::rir::Bytes request = ::rir::dsCommand(wire::portByte(self, port),
                                          static_cast<std::uint8_t>(wire::field(qv::builtin("int")(cmd), 8)));
  self.attr(QV_ID("_processRIR"))(wire::toBytes(request), qv::stat(self, port), "iodd"_a = iodd);
  return py::none();
}

}  // namespace vend::rir::ds

namespace vend::rir {

void bindRirMasterDataStorage(qv::ClassDef& c) {
  namespace op = ds;
  using py::arg;
  py::object none = py::none();
  c.def("dataStorageCommand", op::dataStorageCommand, arg("port"), arg("cmd"), arg("iodd") = none,
        "Send data storage command to master.")
      .def_abstract("getDataStorage", arg("port"), arg("iodd") = none,
                    "Reads the data-storage content of `port`; abstract here, the RIR-IP and RIR-USB "
                    "masters supply it.")
      .def_abstract("setDataStorage", arg("port"), arg("vid"), arg("did"), arg("chksum"), arg("indexList"),
                    arg("dsdata"), arg("ds0"), arg("iodd") = none, "Write to data storage buffer of master.")
      .def_abstract("_setDataStorageChunk", arg("port"), arg("cnt"), arg("data"), arg("stat"),
                    arg("iodd") = none)
      .def("_readDataStorage", op::_readDataStorage, arg("port"), arg("iodd") = none)
      .def("_readDataStorageChunk", op::_readDataStorageChunk, arg("stat"), arg("iodd") = none)
      .def("_writeDataStorage", op::_writeDataStorage, arg("port"), arg("data"), arg("iodd") = none)
      .def_static("_processDataStorageData", op::_processDataStorageData, arg("numChunks"), arg("chunks"),
                  arg("isV3") = false)
      .def_static("_crc16Xmodem", op::_crc16Xmodem, arg("data"), arg("crc") = 0xFFFF)
      .def_static("_genDataStorageData", op::_genDataStorageData, arg("vid"), arg("did"), arg("chksum"),
                  arg("indexList"), arg("dsdata"), arg("ds0"), arg("isV3") = false)
      .def_static("_genDataStorageChunk", op::_genDataStorageChunk, arg("port"), arg("cnt"), arg("data"));
}

}  // namespace vend::rir
