// device_core.cpp — SimData, SimCommon and SimCore of the simulated device: the helpers the
// directory shares, SimData's reads, SimCommon's statics and SimCore's construction and validity.
// Tests: tests/simulator/test_sim_device_core.py.
#include "simulator/device_core/device_core.hpp"

namespace sim {

namespace dc {

// ---------------------------------------------------------------------------------------------
// Helpers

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

}  // namespace dc

}  // namespace sim

namespace sim::dc::device_core {

// ---------------------------------------------------------------------------------------------
// SimData: forwards to the caller object, with the pending block data as the data of the reads.

py::object dataInit(py::object self, py::object simdrv, py::object blockdata) {
  self.attr(QV_ID("_ioc")) = simdrv.attr(QV_ID("iodd"));
  self.attr(QV_ID("_blockdata")) = blockdata;
  return py::none();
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
  if (qv::isListLike(el)) {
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
  if (qv::isListLike(pdIn)) {
    py::object first = pdIn[py::int_(0)];
    sequence = PyBytes_Check(first.ptr()) || PyByteArray_Check(first.ptr()) || qv::isListLike(first);
  }
  // A list of samples is converted in place and returned; any other sequence (a tuple) cannot take
  // the converted samples and is copied into a new list first. One value becomes a one-entry list.
  py::list samples;
  if (sequence && PyList_Check(pdIn.ptr())) {
    samples = py::reinterpret_borrow<py::list>(pdIn);
  } else if (sequence) {
    samples = qv::copyList(pdIn);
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
  self.attr(QV_ID("core")) = py::none();
  self.attr(QV_ID("_valid")) = true;
  self.attr(QV_ID("_pluggedin")) = false;
  self.attr(QV_ID("_masterBak")) = py::none();
  self.attr(QV_ID("_blobId")) = 0;
  self.attr(QV_ID("_blobState")) = 0;
  self.attr(QV_ID("_blobData")) = py::dict();
  self.attr(QV_ID("_maxBlobSize")) = py::dict();
  self.attr(QV_ID("_maxIsduSize")) = 201;
  self.attr(QV_ID("_blobPointer")) = 0;
  self.attr(QV_ID("_blobChunkDuration")) = 0.001;
  qv::global("Corvane").attr(QV_ID("__init__"))(self, master, port, iodd, baseDrv);
  self.attr(QV_ID("_connectediodd")) = py::none();
  self.attr(QV_ID("readDefaultIfEmpty")) = true;
  self.attr(QV_ID("readZeroIfEmpty")) = true;
  self.attr(QV_ID("_dsState")) = py::none();
  self.attr(QV_ID("_blockparamState")) = py::none();
  self.attr(QV_ID("_blockWriteData")) = py::dict();
  self.attr(QV_ID("_blockParamWriteCheckDataCallback")) = py::none();
  self.attr(QV_ID("_writeCallback")) = py::dict();
  self.attr(QV_ID("vendorId")) = py::none();
  self.attr(QV_ID("deviceId")) = py::none();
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
  return py::none();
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
  return py::none();
}

}  // namespace sim::dc::device_core

namespace sim::dc {

// SimData: reads through the caller object with the pending block data.
// Tests: tests/simulator/test_sim_device_core.py.
void bindSimData(qv::ClassDef& c) {
  namespace op = device_core;
  c
      .def("__init__", op::dataInit, py::arg("simdrv"), py::arg("blockdata"))
      .def("read", op::dataRead, py::arg("var"), py::arg("subIdx") = 0,
           "Returns the decoded value of the device variable var (name or index), sub-index subIdx,\n"
           "read by the caller object with the pending block parameter data as its data; its errors\n"
           "pass unchanged.")
      .def("readRaw", op::dataReadRaw, py::arg("index") = "??", py::arg("subIdx") = 0,
           "Returns the raw bytes of index/sub-index, read by the caller object with the pending block\n"
           "parameter data as its data; its errors pass unchanged.")
      .def("help", op::dataHelp, py::arg("name") = "?", py::arg("subIdx") = 0, py::arg("doPrint") = true,
           "Returns the caller object's help(name, subIdx, doPrint) on the device's IODD variables,\n"
           "unchanged; the pending data are not passed.");
}

// SimCommon: the driver types and the raw process-data conversion.
// Tests: tests/simulator/test_sim_device_core.py.
void bindSimCommon(qv::ClassDef& c) {
  namespace op = device_core;
  c
      .def_static("getBaseDriverType", op::getBaseDriverType, "Returns base driver type: SimBaseDriver.")
      .def_static("getMasterDriverType", op::getMasterDriverType,
                  "Returns master driver type: SimMasterDriver.")
      .def_static("convertPdInRaw", op::convertPdInRaw, py::arg("pdIn"),
                  "Returns the list of raw process data samples of pdIn (one sample, or a sequence of\n"
                  "samples): bytes become a bytearray, a list of numbers the bytes of its values, a\n"
                  "bytearray stays. A list of samples is converted in place and returned itself, another\n"
                  "sequence is copied into a new list. Raises ValueError for a sample of another type.");
}

// SimCore's construction, validity and state.
// Tests: tests/simulator/test_sim_device_core.py.
void bindSimCoreState(qv::ClassDef& c) {
  namespace op = device_core;
  py::object none = py::none();
  c
      .def("__init__", op::init, py::arg("master"), py::arg("port"), py::arg("iodd"),
           py::arg("baseDrv") = none, py::arg("content") = false)
      .def("isValid", op::isValid, py::doc("Return True, iff sim master and its base driver is valid."))
      .def("pluggedin", op::pluggedin,
           "Returns True while the simulated device is plugged into a port of a simulated master.")
      .def("connected", op::connected,
           "Retrieve connection state: True while the simulated device is connected.")
      .def("hasIolink", op::hasIolink, py::arg("diag") = false,
           "Get IO-Link mode: always 2 (operate), whatever diag.")
      .def("checkValid", op::checkValid, "Raises DriverException when invalid; returns None.");
}

}  // namespace sim::dc
