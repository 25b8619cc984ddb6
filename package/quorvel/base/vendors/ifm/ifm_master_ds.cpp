// ifm_master_ds.cpp — IfmMasterDriver's data storage: the master's buffer read and written in
// base64 chunks, the image codec shared with the RIR masters, and the upload command.
// Tests: tests/vendors/test_ifm_master_ds.py.
#include "vendors/ifm/ifm.hpp"

#include <string>

namespace vend::ifm::ds {

using namespace pybind11::literals;

// The largest data-storage image taken from the master: its 16-bit length field counts all but the first two
// bytes, so a bigger announced size is a fault.
constexpr long long kMaxImage = 0xFFFF + 2;

std::string text(py::handle o) {
  return py::str(o).cast<std::string>();
}

py::object readDsChunkSize(py::object self, py::object, py::object base, py::object stat) {
  py::object size;
  try {
    size = self.attr(QV_ID("_getTlgValue"))(py::str(text(base) + "chunksize/getdata"), stat);
  } catch (py::error_already_set& e) {
    if (!qv::matchesT(e, "RequestException") || !qv::compare(e.value().attr(QV_ID("code")), py::int_(404), Py_EQ))
      throw;
    py::object info = py::getattr(self, QV_ID("_masterInfo"), py::none());
    if (info.is_none()) info = py::dict();
    qv::raiseT("NotSupportedError",
               qv::pformat("Data Storage read/write not supported by this master/firmware at %s: ifm %s, fw %s",
                           self.attr(QV_ID("address")), qv::getOr(info, py::str("Product Name"), py::none()),
                           qv::getOr(info, py::str("Firmware Version"), py::none())));
  }
  if (!PyLong_Check(size.ptr()) || PyBool_Check(size.ptr()) || size.cast<long long>() <= 0)
    qv::raiseT("DriverException", qv::pformat("ifm %s: invalid data storage chunk size: %r",
                                              self.attr(QV_ID("address")), size));
  return size;
}

long long chunkSize(py::object self, py::object port, const std::string& base, py::object stat) {
  return qv::callMethod(self, QV_ID("_readDsChunkSize"), port, py::str(base), stat).cast<long long>();
}

void checkSize(py::object self, long long size) {
  if (size < 0 || size > kMaxImage)
    qv::raiseT("DriverException", qv::pformat("ifm %s: data storage of %s bytes refused (at most %s)",
                                              self.attr(QV_ID("address")), size, kMaxImage));
}

py::tuple readDataStorage(py::object self, py::object port, py::object) {
  py::object stat = qv::callMethod(self, QV_ID("_getStat"), port);
  std::string base = text(qv::global("IfmMasterDriver").attr(QV_ID("_getDsAdr"))(port));
  long long chunk = chunkSize(self, port, base, stat);
  py::object sizeValue = self.attr(QV_ID("_getTlgValueNotAvail"))(py::str(base + "size/getdata"), stat);
  if (sizeValue.is_none() || !qv::truthy(sizeValue)) return py::make_tuple(0, py::none());
  long long size = qv::index(sizeValue);
  checkSize(self, size);
  long long numChunks = (size + chunk - 1) / chunk;
  py::dict chunks;
  py::object b64 = qv::import("base64");
  for (long long i = 0; i < numChunks; ++i) {
    long long pos = i * chunk;
    if (pos + chunk >= size) chunk = size - pos;
    py::dict data;
    data["pos"] = pos;
    data["length"] = chunk;
    py::object reply = self.attr(QV_ID("_getTlgData"))(py::str(base + "getblobdata"), stat, data);
    chunks[py::int_(i)] = b64.attr(QV_ID("b64decode"))(reply[py::str("data")]);
  }
  return py::make_tuple(numChunks, chunks);
}

py::object writeDataStorage(py::object self, py::object port, py::object data, py::object iodd) {
  std::string base = text(qv::global("IfmMasterDriver").attr(QV_ID("_getDsAdr"))(port));
  py::object stat = qv::callMethod(self, QV_ID("_getStat"), port);
  long long chunk = chunkSize(self, port, base, stat);
  long long datalen = static_cast<long long>(py::len(data));
  py::dict start;
  start["size"] = datalen;
  self.attr(QV_ID("_getTlg"))(py::str(base + "start_stream_set"), stat, start, "iodd"_a = iodd);
  qv::sleep(1.0);
  long long numChunks = (datalen + chunk - 1) / chunk;
  py::object b64 = qv::import("base64");
  for (long long i = 0; i < numChunks; ++i) {
    long long pos = i * chunk;
    if (pos + chunk >= datalen) chunk = datalen - pos;
    py::object slice = data[py::slice(pos, pos + chunk, 1)];
    py::dict body;
    body["value"] = b64.attr(QV_ID("b64encode"))(py::bytes(slice)).attr(QV_ID("decode"))("ascii");
    self.attr(QV_ID("_getTlg"))(py::str(base + "stream_set"), stat, body);
    qv::sleep(0.01);
  }
  return py::none();
}

// Runs f under _commThreadLock with event checking suspended.
template <typename F>
py::object paused(py::object self, F&& f) {
  return qv::withHeld(self.attr(QV_ID("_commThreadLock")), [&]() -> py::object {
    qv::callMethod(self, QV_ID("disableEventChecking"));
    py::object r;
    try {
      r = f();
    } catch (...) {
      qv::callMethod(self, QV_ID("enableEventChecking"));
      throw;
    }
    qv::callMethod(self, QV_ID("enableEventChecking"));
    return r;
  });
}

py::object getDataStorage(py::object self, py::object port, py::object iodd) {
  py::tuple read = paused(self, [&] { return qv::callMethod(self, QV_ID("_readDataStorage"), port, iodd); });
  return qv::global("RirMasterDriver").attr(QV_ID("_processDataStorageData"))(read[0], read[1], false);
}

py::object setDataStorage(py::object self, py::object port, py::object vid, py::object did, py::object chksum,
                          py::object indexList, py::object dsdata, py::object ds0, py::object iodd) {
  py::object image =
      qv::global("RirMasterDriver").attr(QV_ID("_genDataStorageData"))(vid, did, chksum, indexList, dsdata, ds0);
  paused(self, [&] { return qv::callMethod(self, QV_ID("_writeDataStorage"), port, image, iodd); });
  return py::none();
}

py::object dataStorageCommand(py::object self, py::object port, py::object cmd, py::object) {
  py::object upload = qv::global("IoddMasterDriver").attr(QV_ID("DataStorageCmd")).attr(QV_ID("UPLOAD"));
  if (!qv::compare(cmd, upload, Py_EQ)) qv::raiseT("NotSupportedError", "Data Storage command not supported by ifm masters");
  qv::callMethod(self, QV_ID("write"), port, 2, 0, py::bytes("\x05", 1), py::none());
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Streaming set-up: ifm masters read process data on a timer

py::tuple getStreamingSpec(py::object self) {
  bool windows = text(qv::import("platform").attr(QV_ID("system"))()) == "Windows";
  long long scale = 1;
  long long hwMin = 2147483647LL;
  long long timedMs = windows ? 50 : 1;
  if (py::isinstance(self, qv::global("IfmIpMasterDriver"))) {
    timedMs = windows ? 50 : 10;
    py::object base = self.attr(QV_ID("baseDrv"));
    if (qv::truthy(py::getattr(base, QV_ID("_timersEnabled"), py::none()))) hwMin = 50;
    else if (qv::truthy(py::getattr(base, QV_ID("_smobEnabled"), py::none()))) hwMin = 500;
  }
  return py::make_tuple(hwMin / scale, scale, 2147483647LL, timedMs);
}

py::tuple streamProcessDataStartCmd(py::object self, py::object, py::object sampleTimeMs, py::object timedSampling) {
  py::tuple limits = qv::callMethod(self, QV_ID("getStreamingSpec"));
  py::tuple setup = qv::callMethod(self, QV_ID("_checkStreamSetup"), sampleTimeMs, limits[1], limits[0], limits[2], limits[3],
                                   timedSampling);
  if (qv::truthy(setup[2])) return py::make_tuple(-1, setup[0] * setup[1]);
  qv::raiseT("NotImplementedYet", "ifm USB: HW streaming not implemented");
}

py::object parseStreamProcessDataCmd(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedYet");
}

py::object streamProcessDataStopCmd(py::object) {
  qv::raiseT("NotImplementedYet");
}

}  // namespace vend::ifm::ds

namespace vend::ifm {

void bindIfmMasterDs(qv::ClassDef& c) {
  namespace op = ds;
  using py::arg;
  py::object none = py::none();
  c.def("getDataStorage", op::getDataStorage, arg("port"), arg("iodd") = none,
        "Reads the data storage of `port` from the master in base64 chunks, with event checking paused; "
        "returns (vid, did, chksum, index list, data dict, ds0), (0, 0, 0, [], {}, 0) when the master holds "
        "none.\nRaises NotSupportedError when the master's firmware has no data storage access, "
        "DriverException for a malformed size or image, KeyError for a chunk answered without its data, "
        "ValueError for a chunk that is not base64, RequestException when the master refuses.")
      .def("setDataStorage", op::setDataStorage, arg("port"), arg("vid"), arg("did"), arg("chksum"), arg("indexList"),
           arg("dsdata"), arg("ds0"), arg("iodd") = none,
           "Builds a data storage image from `vid`, `did`, `chksum`, `indexList`, `dsdata` and `ds0` and "
           "writes it to the master for `port` in base64 chunks, with event checking paused; returns None.\n"
           "Raises NotSupportedError when the master's firmware has no data storage access, DriverException "
           "for an image over 65537 bytes, RequestException when the master refuses.")
      .def("dataStorageCommand", op::dataStorageCommand, arg("port"), arg("cmd"), arg("iodd") = none,
           "Runs data storage command `cmd` on `port`: only UPLOAD, which writes system command 5 "
           "(ParamDownloadStore) to the device's ISDU index 2; returns None.\nRaises NotSupportedError for "
           "any other command, IOLinkException when the device refuses.")
      .def("getStreamingSpec", op::getStreamingSpec,
           "Returns the streaming limits (minimum interval, scale, maximum interval, minimum interval of "
           "timed sampling), in ms. Only an IP master streams by itself: from 50 ms with timers enabled, "
           "else from 500 ms with smob; it samples from 10 ms, a USB master from 1 ms (either 50 ms on "
           "Windows).")
      .def("streamProcessDataStartCmd", op::streamProcessDataStartCmd, arg("port"), arg("sampleTimeMs") = 100,
           arg("timedSampling") = none,
           "Checks the streaming set-up of `port` at `sampleTimeMs`; returns (-1, interval in ms) when it "
           "is timed sampling.\nRaises NotImplementedYet when streaming by the master is asked for, "
           "DriverException for a sample time outside the limits.")
      .def("parseStreamProcessDataCmd", op::parseStreamProcessDataCmd, arg("data"), arg("finish"),
           "Not implemented for this master.\nRaises NotImplementedYet.")
      .def("streamProcessDataStopCmd", op::streamProcessDataStopCmd,
           "Not implemented for this master.\nRaises NotImplementedYet.")
      .def("_readDsChunkSize", op::readDsChunkSize, arg("port"), arg("base"), arg("stat"))
      .def("_readDataStorage", op::readDataStorage, arg("port"), arg("iodd") = none)
      .def("_writeDataStorage", op::writeDataStorage, arg("port"), arg("data"), arg("iodd") = none);
}

}  // namespace vend::ifm
