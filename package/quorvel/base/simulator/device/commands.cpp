// commands.cpp — SimCore's system commands with block parameterisation, the guards other operations
// call first, and its data storage: commands, parameter checksum and upload request.
// Tests: tests/simulator/test_sim_device_commands.py, tests/simulator/test_sim_device_ds.py.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "codec/crc32.hpp"
#include "simulator/device/device.hpp"
#include "simulator/device/ds_index.hpp"

namespace sim::dev::commands {

namespace {

bool isState(py::handle self, const char* attr, const char* state) {
  return py::object(self.attr(attr)).equal(paramState(state));
}

void setState(py::handle self, const char* attr, const char* state) {
  self.attr(attr) = paramState(state);
}

// The command must be one the description allows for that variable.
void requireAllowed(py::handle self, py::handle cmd, py::object allowed) {
  if (!qv::contains(allowed, cmd)) ioLinkError(self, py::str("Function not available"));
}

void endBlockTransfer(py::handle self) {
  setState(self, "_blockparamState", "INACTIVE");
  self.attr(QV_ID("_blockWriteData")).attr(QV_ID("clear"))();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// System commands and block parameterisation

py::object _execSysCmd(py::object self, py::object cmd) {
  requireAllowed(self, cmd, self.attr(QV_ID("iodd")).attr(QV_ID("_getValues"))(2));
  auto is = [&](int value) { return cmd.equal(py::int_(value)); };
  if (is(0x80)) {
    self.attr(QV_ID("_reset"))();
  } else if (is(0x81)) {
    self.attr(QV_ID("_uploadRequest"))();
  } else if (is(0x06) || is(0x02)) {  // break, upload end
    self.attr(QV_ID("_blockParamWriteCheckInactive"))();
    endBlockTransfer(self);
  } else if (is(0x01) || is(0x03)) {  // upload start, download start
    setState(self, "_blockparamState", is(0x01) ? "UPLOAD" : "DOWNLOAD");
    self.attr(QV_ID("_blockWriteData")).attr(QV_ID("clear"))();
  } else if (is(0x04)) {  // download end
    self.attr(QV_ID("_blockParamWriteCheckInactive"))();
    self.attr(QV_ID("_blockParamWriteCheckData"))();
  } else if (is(0x05)) {  // download store
    self.attr(QV_ID("_blockParamWriteCheckData"))();
    self.attr(QV_ID("_uploadRequest"))();
  }
  return py::none();
}

py::object _blockParamWriteCheckInactive(py::object self) {
  if (isState(self, "_blockparamState", "INACTIVE"))
    ioLinkError(self, py::str("Function temporarily unavailable"));
  return py::none();
}

py::object _blockParamWriteCheckData(py::object self) {
  setState(self, "_blockparamState", "INACTIVE");
  py::object pending = self.attr(QV_ID("_blockWriteData"));
  py::object check = self.attr(QV_ID("_blockParamWriteCheckDataCallback"));
  // A refused check drops the pending data without an error; a raising check keeps them.
  if (!qv::truthy(check) || qv::truthy(check(qv::global("SimData")(self, pending))))
    self.attr(QV_ID("data")).attr(QV_ID("update"))(pending);
  pending.attr(QV_ID("clear"))();
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Guards

py::object _checkBlobStarted(py::object self) {
  if (py::object(self.attr(QV_ID("_blobId"))).equal(py::int_(0))) ioLinkError(self, py::int_(0x8030));
  return py::none();
}

py::object _checkActiveConnection(py::object self, py::object force) {
  if (qv::truthy(force) || !qv::truthy(self.attr(QV_ID("_connected")))) return py::none();
  py::object master = self.attr(QV_ID("master"));
  if (master.is_none()) master = self.attr(QV_ID("_masterBak"));
  py::object address = master.is_none() ? py::none() : py::object(master.attr(QV_ID("address")));
  qv::raiseT("VarnixException", py::str("Simulation device has active connection: ") + py::str(address) +
                                    py::str(" port ") + py::str(self.attr(QV_ID("port"))) +
                                    py::str(". Use force to unplug from master anyway."));
}

py::object _checkPluggedIn(py::object self) {
  py::object master = self.attr(QV_ID("master"));
  if (!qv::truthy(self.attr(QV_ID("pluggedin"))()) || master.is_none() || !qv::truthy(master.attr(QV_ID("pluggedin"))()))
    qv::raiseT("SimNotPluggedinException");
  return py::none();
}

// ---------------------------------------------------------------------------------------------
// Data storage

py::object _execDsCmd(py::object self, py::object cmd) {
  requireAllowed(self, cmd, self.attr(QV_ID("iodd")).attr(QV_ID("_getValues"))(3, 1));
  auto is = [&](int value) { return cmd.equal(py::int_(value)); };
  if (is(0x05)) {  // break
    setState(self, "_dsState", "INACTIVE");
  } else if (is(0x01) || is(0x03)) {  // upload start, download start
    setState(self, "_dsState", is(0x01) ? "UPLOAD" : "DOWNLOAD");
  } else if (is(0x02) || is(0x04)) {  // upload end, download end: either running transfer
    if (isState(self, "_dsState", "INACTIVE")) ioLinkError(self, py::str("Function temporarily unavailable"));
    setState(self, "_dsState", "INACTIVE");
  }
  return py::none();
}

namespace {

// Devices whose checksum this thread is refreshing: a listed index 3 is read as it stands instead of
// starting the refresh again.
thread_local std::vector<PyObject*> refreshing;

class RefreshGuard {
 public:
  explicit RefreshGuard(PyObject* device) : device_(device) { refreshing.push_back(device); }
  ~RefreshGuard() { refreshing.erase(std::find(refreshing.begin(), refreshing.end(), device_)); }
  RefreshGuard(const RefreshGuard&) = delete;
  RefreshGuard& operator=(const RefreshGuard&) = delete;
  static bool active(PyObject* device) {
    return std::find(refreshing.begin(), refreshing.end(), device) != refreshing.end();
  }

 private:
  PyObject* device_;
};

void appendOctets(std::vector<std::uint8_t>& out, py::handle value) {
  Py_buffer view;
  if (PyObject_GetBuffer(value.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  const auto* p = static_cast<const std::uint8_t*>(view.buf);
  out.insert(out.end(), p, p + view.len);
  PyBuffer_Release(&view);
}

// The concatenated values of the listed parameters, each read as the device's ISDU read answers it
// (a write-only one refuses with "Access denied"); a parameter without any value adds nothing.
std::vector<std::uint8_t> listedValues(py::handle self) {
  std::vector<std::uint8_t> all;
  py::object bitArray = qv::global("bitstring").attr(QV_ID("BitArray"));
  py::object listed = self.attr(QV_ID("iodd")).attr(QV_ID("_dsIndexes"));
  if (!qv::truthy(listed)) return all;
  for (py::handle item : listed) {
    auto [index, subIdx] = unpackPair(item);
    py::object value = self.attr(QV_ID("read"))(index, subIdx);
    if (value.is_none()) continue;
    if (py::isinstance(value, bitArray)) value = value.attr(QV_ID("bytes"));
    appendOctets(all, value);
  }
  return all;
}

}  // namespace

py::object _updateDSchecksum(py::object self) {
  if (RefreshGuard::active(self.ptr())) return py::none();
  RefreshGuard guard(self.ptr());
  std::vector<std::uint8_t> values = listedValues(self);
  std::uint32_t crc = codec::crc32(values.data(), values.size());
  py::object data = self.attr(QV_ID("data"));
  py::object stored = data.attr(QV_ID("get"))(3);
  // Without a stored index 3 there is no checksum field to refresh.
  if (stored.is_none() || !PyObject_CheckBuffer(stored.ptr())) return py::none();
  std::vector<std::uint8_t> index3;
  appendOctets(index3, stored);
  std::vector<std::uint8_t> updated = sim_ds::withChecksum(index3, crc);
  data[py::int_(3)] = py::bytes(reinterpret_cast<const char*>(updated.data()), updated.size());
  return py::none();
}

py::object _uploadRequest(py::object self) {
  py::object master = self.attr(QV_ID("master"));
  if (master.is_none()) return py::none();
  py::object port = self.attr(QV_ID("port"));
  py::object masterCore = master.attr(QV_ID("core"));
  py::object cfg = masterCore.attr(QV_ID("_getDsConfig"))(port);
  if (qv::truthy(cfg.attr(QV_ID("hasUpload"))()) || qv::truthy(masterCore.attr(QV_ID("_isDsInvalid"))(cfg, port)))
    master.attr(QV_ID("dataStorageCommand"))(port, masterEnum("DataStorageCmd", "UPLOAD"), self.attr(QV_ID("iodd")));
  return py::none();
}

}  // namespace sim::dev::commands

namespace sim::dev {

// SimCore's system commands, block-parameter checks, guards and data storage.
// Tests: tests/simulator/test_sim_device_commands.py, tests/simulator/test_sim_device_ds.py.
void bindSimCoreCommands(qv::ClassDef& c) {
  namespace op = commands;
  c
      .def("_execSysCmd", op::_execSysCmd, py::arg("cmd"))
      .def("_blockParamWriteCheckInactive", op::_blockParamWriteCheckInactive)
      .def("_blockParamWriteCheckData", op::_blockParamWriteCheckData)
      .def("_checkBlobStarted", op::_checkBlobStarted)
      .def("_checkActiveConnection", op::_checkActiveConnection, py::arg("force"))
      .def("_checkPluggedIn", op::_checkPluggedIn)
      .def("_execDsCmd", op::_execDsCmd, py::arg("cmd"))
      .def("_updateDSchecksum", op::_updateDSchecksum)
      .def("_uploadRequest", op::_uploadRequest);
}

}  // namespace sim::dev
