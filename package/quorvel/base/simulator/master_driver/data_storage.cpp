// data_storage.cpp — a simulated master's data storage: the parameter set it keeps per port, taken
// from the device (upload), written back into it (download) or dropped (clear), with the
// notification a real master sends.
// Tests: tests/simulator/test_sim_master_driver_ds.py.
#include "simulator/master_driver/driver.hpp"
#include "simulator/master_driver/driver_rules.hpp"

namespace sim::driver::data_storage {

namespace {

DsCommand dsCommandOf(py::handle cmd) {
  py::object commands = masterAttr("DataStorageCmd");
  if (qv::compare(cmd, commands.attr(QV_ID("UPLOAD")), Py_EQ)) return DsCommand::Upload;
  if (qv::compare(cmd, commands.attr(QV_ID("DOWNLOAD")), Py_EQ)) return DsCommand::Download;
  if (qv::compare(cmd, commands.attr(QV_ID("CLEAR")), Py_EQ)) return DsCommand::Clear;
  return DsCommand::Other;
}

EventMode eventModeOf(py::handle core) {
  py::object mode = core.attr(QV_ID("_masterEventMode"));
  if (qv::compare(mode, py::str("RIR"), Py_EQ)) return EventMode::Rir;
  if (qv::compare(mode, py::str("STD"), Py_EQ)) return EventMode::Std;
  return EventMode::Ifm;
}

DsOutcome uploadSet(py::handle core, py::handle port, py::handle device) {
  py::object ds = device.attr(QV_ID("dataStorage")).attr(QV_ID("readDevice"))();
  core.attr(QV_ID("_dataStorage"))[port] =
      py::make_tuple(ds.attr(QV_ID("vendorId")), ds.attr(QV_ID("deviceId")), ds.attr(QV_ID("checksum")), ds.attr(QV_ID("indexList")),
                     ds.attr(QV_ID("_data")), ds.attr(QV_ID("_ds0")));
  return DsOutcome::Uploaded;
}

DsOutcome downloadSet(py::handle core, py::handle port, py::handle device, py::handle iodd) {
  py::object checksum = device.attr(QV_ID("dataStorage")).attr(QV_ID("checksum"));
  py::object stored = core.attr(QV_ID("_dataStorage"))[port];
  if (!qv::truthy(stored)) return DsOutcome::None;
  py::tuple set(stored);
  if (set.size() != 6)
    qv::raiseBuiltin("ValueError", qv::pformat("Invalid data storage set of port %s: %r", port, stored));
  py::object vid = set[0], did = set[1], storedChecksum = set[2], indexList = set[3], data = set[4],
             ds0 = set[5];
  if (qv::compare(storedChecksum, checksum, Py_EQ)) return DsOutcome::DownloadUnchanged;
  // The identity goes with the set: the device side refuses a set that is not its own.
  py::object ds = device.attr(QV_ID("master"))
                      .attr(QV_ID("dataStorage"))
                      .attr(QV_ID("_genDs"))(data, iodd, indexList, storedChecksum, vid, did, port,
                                             py::none(), ds0);
  device.attr(QV_ID("dataStorage")).attr(QV_ID("writeDevice"))(ds);
  return DsOutcome::Downloaded;
}

}  // namespace

py::object dataStorageCommand(py::object self, py::object port, py::object cmd, py::object iodd) {
  py::object core = coreOf(self);
  py::object device = core.attr(QV_ID("_simDevices")).attr(QV_ID("get"))(port);
  py::object dsCfg = core.attr(QV_ID("_getDsConfig"))(port);
  DsCommand command =
      dsEffectiveCommand(dsCommandOf(cmd), qv::truthy(core.attr(QV_ID("_isDsInvalid"))(dsCfg, port)));
  bool plugged = !device.is_none();
  DsOutcome outcome = DsOutcome::None;
  if (command == DsCommand::Clear) {
    core.attr(QV_ID("_dataStorage"))[port] = py::none();
    outcome = DsOutcome::Cleared;
  } else if (plugged && (command == DsCommand::Upload || command == DsCommand::Download) &&
             qv::truthy(core.attr(QV_ID("_isDsEnabled"))(port))) {
    outcome =
        command == DsCommand::Upload ? uploadSet(core, port, device) : downloadSet(core, port, device, iodd);
  }
  std::optional<int> code = dsEventCode(eventModeOf(core), outcome);
  if (plugged && code) {
    self.attr(QV_ID("triggerEvent"))(port, *code, deviceEnum("EventType", "NOTIFICATION"),
                              deviceEnum("EventMode", "SINGLE_SHOT"));
  }
  return py::none();
}

py::object getDataStorage(py::object self, py::object port, py::object iodd) {
  checkComm(self);
  return coreOf(self).attr(QV_ID("getDataStorage"))(port, iodd);
}

py::object setDataStorage(py::object self, py::object port, py::object vid, py::object did, py::object chksum,
                          py::object indexList, py::object dsdata, py::object ds0, py::object iodd) {
  checkComm(self);
  coreOf(self).attr(QV_ID("setDataStorage"))(port, vid, did, chksum, indexList, dsdata, ds0, iodd);
  return py::none();
}

}  // namespace sim::driver::data_storage

namespace sim::driver {

// SimMasterDriver's data-storage commands and sets.
// Tests: tests/simulator/test_sim_master_driver_ds.py.
void bindSimMasterDriverDataStorage(qv::ClassDef& c) {
  namespace op = data_storage;
  py::object none = py::none();
  c
      .def("dataStorageCommand", op::dataStorageCommand, py::arg("port"), py::arg("cmd"),
           py::arg("iodd") = none,
           "Runs the data storage command cmd on the port: upload stores the device's set, download\n"
           "writes the stored set into the device when the checksums differ, clear drops the stored\n"
           "set; a port configured for upload or download that holds no set uploads whatever is asked.\n"
           "Upload and download need an enabled port with a device, which then gets the master's\n"
           "notification event. Returns None. Raises ValueError for a stored set that is not six\n"
           "values.")
      .def("getDataStorage", op::getDataStorage, py::arg("port"), py::arg("iodd") = none,
           "Returns the data storage set of the port, (vid, did, chksum, indexList, dsdata, ds0), or\n"
           "(0, 0, 0, [], {}, 0) while none is stored. Raises MasterNotConnectedException (not\n"
           "connected) or CommunicationFailedError (unplugged), DriverException when invalid or for a\n"
           "port not on the master.")
      .def("setDataStorage", op::setDataStorage, py::arg("port"), py::arg("vid"), py::arg("did"),
           py::arg("chksum"), py::arg("indexList"), py::arg("dsdata"), py::arg("ds0"),
           py::arg("iodd") = none,
           "Stores the data storage set (vid, did, chksum, indexList, dsdata, ds0) of the port; returns\n"
           "None. Raises MasterNotConnectedException (not connected) or CommunicationFailedError\n"
           "(unplugged), DriverException when invalid or for a port not on the master.");
}

}  // namespace sim::driver
