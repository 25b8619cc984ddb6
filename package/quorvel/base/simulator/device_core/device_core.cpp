// device_core.cpp — SimData, SimCommon and SimCore of the simulated device: the helpers the
// directory shares, construction and validity, and the registration of every operation in the
// order of the class bodies.
// Tests: tests/simulator/test_sim_device_core.py.
#include "simulator/device_core/device_core.hpp"

namespace sim {

namespace dc {

// ---------------------------------------------------------------------------------------------
// Helpers

namespace {

py::object none() {
  return py::none();
}

}  // namespace

bool isList(py::handle o) {
  return qv::truthy(qv::global("Tessaly").attr(QV_ID("is_list"))(o));
}

void ioLinkError(py::handle self, py::object nameOrCode) {
  qv::raise(qv::global("Tessaly").attr(QV_ID("IOLinkException")), nameOrCode, self.attr(QV_ID("iodd")));
}

std::string rawBytes(py::handle value, const char* what) {
  if (PyBytes_Check(value.ptr())) return std::string(py::reinterpret_borrow<py::bytes>(value));
  if (PyUnicode_Check(value.ptr()) || !PyObject_CheckBuffer(value.ptr()))
    qv::raiseT("DriverException",
               qv::pformat("%s must be bytes, not %s", what, py::type::handle_of(value).attr(QV_ID("__name__"))));
  return std::string(py::bytes(qv::builtin("bytes")(value)));
}

void addReceiveDuration(py::handle self, double seconds) {
  qv::With held(self.attr(QV_ID("baseDrv")).attr(QV_ID("_threadLock")));
  qv::callMethod(self.attr(QV_ID("stat")).attr(QV_ID("receiveDuration")), QV_ID("add"), seconds);
}

py::object paramState(py::handle self, const char* name) {
  return self.attr(QV_ID("ParamState")).attr(name);
}

// ---------------------------------------------------------------------------------------------
// SimData: forwards to the caller object, with the pending block data as the data of the reads.

py::object dataInit(py::object self, py::object simdrv, py::object blockdata) {
  self.attr(QV_ID("_ioc")) = simdrv.attr(QV_ID("iodd"));
  self.attr(QV_ID("_blockdata")) = blockdata;
  return none();
}

py::object dataRead(py::object self, py::object var, py::object subIdx) {
  return self.attr(QV_ID("_ioc")).attr(QV_ID("_readEx"))(var, subIdx, self.attr(QV_ID("_blockdata")));
}

py::object dataReadRaw(py::object self, py::object index, py::object subIdx) {
  return self.attr(QV_ID("_ioc")).attr(QV_ID("_readRawEx"))(index, subIdx, self.attr(QV_ID("_blockdata")));
}

py::object dataHelp(py::object self, py::object name, py::object subIdx, py::object doPrint) {
  return self.attr(QV_ID("_ioc")).attr(QV_ID("help"))(name, subIdx, doPrint);
}

// ---------------------------------------------------------------------------------------------
// SimCommon

py::object getBaseDriverType() {
  return qv::global("SimBaseDriver");
}

py::object getMasterDriverType() {
  return qv::global("SimMasterDriver");
}

namespace {

// One sample as the device keeps it: bytes become a bytearray, a list of numbers the bytes of
// their values (one byte each), a bytearray stays as it is.
py::object rawSample(py::handle el) {
  if (PyBytes_Check(el.ptr())) return qv::builtin("bytearray")(el);
  if (PyByteArray_Check(el.ptr())) return py::reinterpret_borrow<py::object>(el);
  if (isList(el)) {
    py::list values;
    py::object toInt = qv::builtin("int");
    for (py::handle x : el) values.append(toInt(x));
    return qv::builtin("bytes")(values);
  }
  qv::raiseBuiltin("ValueError", qv::pformat("Invalid raw data type: %s", py::type::handle_of(el)));
}

}  // namespace

py::object convertPdInRaw(py::object pdIn) {
  bool sequence = false;
  if (isList(pdIn)) {
    py::object first = pdIn[py::int_(0)];
    sequence = PyBytes_Check(first.ptr()) || PyByteArray_Check(first.ptr()) || isList(first);
  }
  // Always a new list: the caller's sequence stays as it was.
  py::list samples;
  if (sequence) {
    samples = py::reinterpret_steal<py::list>(PySequence_List(pdIn.ptr()));
    if (!samples) throw py::error_already_set();
  } else {
    samples.append(pdIn);
  }
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = rawSample(samples[i]);
  return std::move(samples);
}

// ---------------------------------------------------------------------------------------------
// SimCore: construction, validity and state

py::object init(py::object self, py::object master, py::object port, py::object iodd, py::object baseDrv,
                py::object) {
  self.attr(QV_ID("core")) = none();
  self.attr(QV_ID("_valid")) = true;
  self.attr(QV_ID("_pluggedin")) = false;
  self.attr(QV_ID("_masterBak")) = none();
  self.attr(QV_ID("_blobId")) = 0;
  self.attr(QV_ID("_blobState")) = 0;
  self.attr(QV_ID("_blobData")) = py::dict();
  self.attr(QV_ID("_maxBlobSize")) = py::dict();
  self.attr(QV_ID("_maxIsduSize")) = 201;
  self.attr(QV_ID("_blobPointer")) = 0;
  self.attr(QV_ID("_blobChunkDuration")) = 0.001;
  qv::global("Corvane").attr(QV_ID("__init__"))(self, master, port, iodd, baseDrv);
  self.attr(QV_ID("_connectediodd")) = none();
  self.attr(QV_ID("readDefaultIfEmpty")) = true;
  self.attr(QV_ID("readZeroIfEmpty")) = true;
  self.attr(QV_ID("_dsState")) = none();
  self.attr(QV_ID("_blockparamState")) = none();
  self.attr(QV_ID("_blockWriteData")) = py::dict();
  self.attr(QV_ID("_blockParamWriteCheckDataCallback")) = none();
  self.attr(QV_ID("_writeCallback")) = py::dict();
  self.attr(QV_ID("vendorId")) = none();
  self.attr(QV_ID("deviceId")) = none();
  self.attr(QV_ID("data")) = py::dict();
  self.attr(QV_ID("event")) = py::list();
  py::list invalid;
  invalid.append(true);
  self.attr(QV_ID("pdInInvalid")) = invalid;
  self.attr(QV_ID("pdIn")) = py::list();
  self.attr(QV_ID("_digitalInput")) = py::list();
  self.attr(QV_ID("pdIndex")) = -1;
  self.attr(QV_ID("diIndex")) = -1;
  self.attr(QV_ID("_reset"))();
  return none();
}

py::object isValid(py::object self) {
  if (!qv::truthy(self.attr(QV_ID("_valid")))) return py::bool_(false);
  return self.attr(QV_ID("baseDrv")).attr(QV_ID("isValid"))();
}

py::object pluggedin(py::object self) {
  return self.attr(QV_ID("_pluggedin"));
}

py::object connected(py::object self) {
  return self.attr(QV_ID("_connected"));
}

py::object hasIolink(py::object, py::object) {
  return py::int_(2);  // operate
}

py::object checkValid(py::object self) {
  if (!qv::truthy(self.attr(QV_ID("_valid")))) qv::raiseT("DriverException", "Simulation device is invalid");
  qv::callMethod(self.attr(QV_ID("baseDrv")), QV_ID("checkValid"));
  return none();
}

}  // namespace dc

namespace {

void defineSimData() {
  qv::ClassDef::of(qv::cls("SimData"))
      .def("__init__", dc::dataInit, py::arg("simdrv"), py::arg("blockdata"))
      .def("read", dc::dataRead, py::arg("var"), py::arg("subIdx") = 0)
      .def("readRaw", dc::dataReadRaw, py::arg("index") = "??", py::arg("subIdx") = 0)
      .def("help", dc::dataHelp, py::arg("name") = "?", py::arg("subIdx") = 0, py::arg("doPrint") = true);
}

void defineSimCommon() {
  qv::ClassDef::of(qv::cls("SimCommon"))
      .def_static("getBaseDriverType", dc::getBaseDriverType)
      .def_static("getMasterDriverType", dc::getMasterDriverType)
      .def_static("convertPdInRaw", dc::convertPdInRaw, py::arg("pdIn"));
}

const char* const kDeviceInfoDoc =
    "Retrieve device information.\n\n"
    "Returns:\n"
    "    None if not valid, else dict of indexes 16..24";

void defineSimCore() {
  py::object none = py::none();
  py::object identRange = qv::builtin("range")(16, 25);
  qv::ClassDef::of(qv::cls("SimCore"))
      .def("__init__", dc::init, py::arg("master"), py::arg("port"), py::arg("iodd"),
           py::arg("baseDrv") = none, py::arg("content") = false)
      .def("isValid", dc::isValid, py::doc("Return True, iff sim master and its base driver is valid."))
      .def("pluggedin", dc::pluggedin)
      .def("connected", dc::connected)
      .def("hasIolink", dc::hasIolink, py::arg("diag") = false)
      .def("read", dc::read, py::arg("index"), py::arg("subIdx") = 0, py::arg("simAccessRightsCheck") = true,
           py::arg("data") = none)
      .def("write", dc::write, py::arg("index"), py::arg("subIdx"), py::arg("data"),
           py::arg("simAccessRightsCheck") = true, py::arg("simWriteValueCheck") = true)
      .def("setBlockParamWriteCheckDataCallback", dc::setBlockParamWriteCheckDataCallback,
           py::arg("callback"))
      .def("setWriteCallback", dc::setWriteCallback, py::arg("index"), py::arg("subIdx"), py::arg("callback"))
      .def("readProcessData", dc::readProcessData)
      .def("writeProcessData", dc::writeProcessData, py::arg("pdOut"))
      .def("transferProcessData", dc::transferProcessData, py::arg("pdOut"))
      .def("setWriteProcessDataValid", dc::setWriteProcessDataValid, py::arg("pdValid"))
      .def("readSioInput", dc::readSioInput)
      .def("readDigitalInput", dc::readDigitalInput)
      .def("setReadProcessData", dc::setReadProcessData, py::arg("pdIn"), py::arg("invalid") = false)
      .def("setReadDigitalInput", dc::setReadDigitalInput, py::arg("value"))
      .def("setReadSioInput", dc::setReadSioInput, py::arg("value"))
      .def("setBlobRead", dc::setBlobRead, py::arg("bid"), py::arg("data"))
      .def("getBlobWritten", dc::getBlobWritten, py::arg("bid"))
      .def("setChunkDuration", dc::setChunkDuration, py::arg("duration"))
      .def("getWriteProcessData", dc::getWriteProcessData)
      .def("getStatusEventAvailable", dc::getStatusEventAvailable)
      .def("getStatusPdInvalid", dc::getStatusPdInvalid)
      .def("getDeviceInfo", dc::getDeviceInfo, py::arg("identIndexes") = identRange, py::arg("data") = none,
           py::doc(kDeviceInfoDoc))
      .def("triggerEvent", dc::triggerEvent, py::arg("event"), py::arg("evtype"), py::arg("mode"),
           py::arg("source"), py::arg("delay") = 0)
      .def("isSimDevice", dc::isSimDevice, py::doc("Driver belongs to sim device ?"))
      .def("matchIdentifier", dc::matchIdentifier, py::arg("text"), py::arg("identIndexes") = identRange)
      .def("checkValid", dc::checkValid)
      .def("_isBlobCh", dc::_isBlobCh, py::arg("index"), py::arg("subIdx"))
      .def("_hasBlobCh", dc::_hasBlobCh)
      .def("_getBlobRead", dc::_getBlobRead, py::arg("bid"))
      .def("_getBlobWritten", dc::_getBlobWritten, py::arg("bid"))
      .def("_readBlobCh", dc::_readBlobCh)
      .def("_writeBlobCh", dc::_writeBlobCh, py::arg("data"));
}

}  // namespace

void initDeviceCore(py::module_&) {
  defineSimData();
  defineSimCommon();
  defineSimCore();
}

}  // namespace sim
