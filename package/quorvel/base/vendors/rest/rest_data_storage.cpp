// rest_data_storage.cpp — RestMasterDriver: the data storage of a port as one JSON object (header and
// base64 content) and the upload request through the device's system command.
#include "vendors/rest/rest.hpp"

namespace vend::rest::ds {

using namespace pybind11::literals;

namespace {

py::object restMaster() {
  return qv::cls("RestMasterDriver");
}

// Runs f() under the master's communication lock with event checking off; both are restored whatever
// f() raises.
template <typename F>
py::object transfer(py::object self, F&& f) {
  return qv::withHeld(self.attr(QV_ID("_commThreadLock")), [&] {
    self.attr(QV_ID("disableEventChecking"))();
    py::object result;
    try {
      result = f();
    } catch (py::error_already_set&) {
      self.attr(QV_ID("enableEventChecking"))();
      throw;
    }
    self.attr(QV_ID("enableEventChecking"))();
    return result;
  });
}

}  // namespace

py::object readDataStorage(py::object self, py::object port, py::object) {
  py::object st = qv::callMethod(self, QV_ID("_getStat"), port);
  py::object data = qv::callMethod(self, QV_ID("_getTlg"), restMaster().attr(QV_ID("_getDsAdr"))(port), st);
  py::object checksum = qv::callMethod(self, QV_ID("read"), port, 3, 4);
  py::object value = qv::builtin("int").attr(QV_ID("from_bytes"))(checksum, "big");
  return py::make_tuple(data, value);
}

namespace {

[[noreturn]] void badRecord(const char* field, const char* what, const char* error) {
  qv::raiseBuiltin(error, qv::pformat("Data storage answer: \"%s\" %s", field, what));
}

// A member the record must hold: KeyError naming the field when it is missing.
py::object required(py::handle record, const char* field) {
  if (!qv::contains(record, py::str(field))) badRecord(field, "missing", "KeyError");
  return record[py::str(field)];
}

py::object contentOf(py::handle data) {
  py::object text = required(data, "content");
  if (!PyUnicode_Check(text.ptr())) badRecord("content", "is no base64 text", "TypeError");
  try {
    return qv::import("base64").attr(QV_ID("b64decode"))(text, "validate"_a = true);
  } catch (py::error_already_set& e) {
    // binascii.Error is a ValueError; non-ASCII text is one as well
    if (!e.matches(PyExc_ValueError)) throw;
    qv::whileHandling(e, [] { badRecord("content", "is no base64 text", "ValueError"); });
  }
  throw std::logic_error("unreachable");
}

}  // namespace

py::object processDataStorageData(py::object data, py::object chksum) {
  py::object header = py::none();
  if (qv::truthy(data)) {
    if (!PyDict_Check(data.ptr())) qv::raiseBuiltin("TypeError", "Data storage answer is no object");
    header = required(data, "header");
  }
  if (!qv::truthy(header)) return py::make_tuple(0, 0, 0, py::none(), py::none(), py::none());
  if (!PyDict_Check(header.ptr())) badRecord("header", "is no object", "TypeError");
  py::object vid = required(header, "vendorId");
  py::object did = required(header, "deviceId");
  py::object content = contentOf(data);
  py::tuple decoded = qv::global("IoddMasterDriver").attr(QV_ID("_decodeDS"))(content, "little");
  return py::make_tuple(vid, did, chksum, decoded[0], decoded[1], py::none());
}

py::object genDataStorageData(py::object vid, py::object did, py::object, py::object indexList, py::object dsdata,
                              py::object) {
  py::dict header;
  header["vendorId"] = vid;
  header["deviceId"] = did;
  header["ioLinkRevision"] = "1.1";
  py::object content = qv::global("IoddMasterDriver").attr(QV_ID("_encodeDS"))(indexList, dsdata, "<H");
  py::dict out;
  out["header"] = header;
  out["content"] = qv::import("base64").attr(QV_ID("b64encode"))(content).attr(QV_ID("decode"))("ascii");
  return std::move(out);
}

py::object writeDataStorage(py::object self, py::object port, py::object data, py::object) {
  py::object st = qv::callMethod(self, QV_ID("_getStat"), port);
  qv::callMethod(self, QV_ID("_getTlg"), restMaster().attr(QV_ID("_getDsAdr"))(port), st, data);
  return py::none();
}

py::object getDataStorage(py::object self, py::object port, py::object iodd) {
  py::tuple pair = transfer(self, [&] { return qv::callMethod(self, QV_ID("_readDataStorage"), port, iodd); });
  return restMaster().attr(QV_ID("_processDataStorageData"))(pair[0], pair[1]);
}

py::object setDataStorage(py::object self, py::object port, py::object vid, py::object did, py::object chksum,
                          py::object indexList, py::object dsdata, py::object ds0, py::object iodd) {
  py::object data = restMaster().attr(QV_ID("_genDataStorageData"))(vid, did, chksum, indexList, dsdata, ds0);
  transfer(self, [&] { return qv::callMethod(self, QV_ID("_writeDataStorage"), port, data, iodd); });
  return py::none();
}

py::object dataStorageCommand(py::object self, py::object port, py::object cmd, py::object) {
  py::object upload = qv::global("IoddMasterDriver").attr(QV_ID("DataStorageCmd")).attr(QV_ID("UPLOAD"));
  if (!qv::compare(cmd, upload, Py_EQ))
    qv::raiseT("NotSupportedError", "Data Storage command not supported by REST masters");
  // ParamDownloadStore: the device then asks the master for an upload.
  py::object code = qv::callMethod(self, QV_ID("write"), port, 2, 0, py::bytes("\x05", 1), py::none());
  if (qv::truthy(code))
    qv::raiseT("DriverException", qv::pformat("%s, port %s: data storage upload refused (%s)",
                                              self.attr(QV_ID("address")), port, code));
  return py::none();
}

}  // namespace vend::rest::ds

namespace vend::rest {

void bindRestMasterDataStorage(qv::ClassDef& c) {
  namespace op = ds;
  using py::arg;
  py::object none = py::none();
  c.def("getDataStorage", op::getDataStorage, arg("port"), arg("iodd") = none,
        "Reads the data-storage content of `port` and its checksum, with event checking paused; returns "
        "(vid, did, chksum, index list, data dict, None), or (0, 0, 0, None, None, None) when empty.\n"
        "Raises KeyError, TypeError or ValueError for a malformed answer (DriverException for content that "
        "ends inside an entry); RequestException or IOLinkException when the master answers with an error.")
      .def("setDataStorage", op::setDataStorage, arg("port"), arg("vid"), arg("did"), arg("chksum"), arg("indexList"),
           arg("dsdata"), arg("ds0"), arg("iodd") = none,
           "Builds the data-storage content from the arguments and writes it to `port`, with event "
           "checking paused; returns None.\n"
           "Raises RequestException or IOLinkException when the master answers with an error.")
      .def("dataStorageCommand", op::dataStorageCommand, arg("port"), arg("cmd"), arg("iodd") = none,
           "Starts a data-storage upload on the device of `port` (the only command REST masters take); "
           "returns None.\n"
           "Raises NotSupportedError for another command, DriverException when the device refuses.")
      .def("_readDataStorage", op::readDataStorage, arg("port"), arg("iodd") = none)
      .def("_writeDataStorage", op::writeDataStorage, arg("port"), arg("data"), arg("iodd") = none)
      .def_static("_processDataStorageData", op::processDataStorageData, arg("data"), arg("chksum"))
      .def_static("_genDataStorageData", op::genDataStorageData, arg("vid"), arg("did"), arg("chksum"),
                  arg("indexList"), arg("dsdata"), arg("ds0"));
}

}  // namespace vend::rest
