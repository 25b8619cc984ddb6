// abstract.cpp — the abstract operations of IoddMasterDriver's core: every concrete family supplies them.
#include "framework/master/master.hpp"

namespace fw::master::abstract {

// Called on the class by families that ask for it: the plain error, not the abstract one.
py::object multiDataCapabilities() {
  qv::raiseBuiltin("NotImplementedError");
}

}  // namespace fw::master::abstract

namespace fw::master {

// Tests: tests/framework/test_class_tree.py (abstract operations), tests/framework/test_master_state.py.
void bindIoddMasterDriverAbstract(qv::ClassDef& c) {
  namespace op = abstract;
  py::object none = py::none();
  py::object dsDisabled = qv::cls("IoddMasterDriver.DataStorageCfg").attr(QV_ID("DISABLED"));
  py::object iol11 = qv::cls("IoddMasterDriver.IolVersion").attr(QV_ID("IOL_11"));
  py::object noCheck = qv::cls("IoddMasterDriver.InspectionLevel").attr(QV_ID("NO_CHECK"));
  py::object identIndexes = qv::builtin("range")(16, 25);
  c.def_abstract("getLostDeviceInfo", py::arg("port"),
                 "Returns True when a lost-device event of port was received, "
                 "False when cleared or none came.\n"
                 "IoddMasterDriver itself raises NotImplementedAbstract; "
                 "each master family implements it.")
      .def_abstract("hasConnectionError",
                    "Returns True while the master has a connection error.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("isWrongDevice", py::arg("iodd"),
                    "Returns True when the device on the port iodd uses is not the device iodd expects.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getPortMode", py::arg("port"), py::arg("noLock") = false,
                    "Reads the mode of pin 4 (C/Q) of port; returns a Mode member.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getPortConfig", py::arg("port"),
                    "Reads the configuration record of port (pin modes, data "
                    "lengths, data storage, validation).\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("setPortConfig", py::arg("port"), py::arg("pinCQ") = none, py::arg("pinDIO") = none,
                    py::arg("inBytes") = 32, py::arg("outBytes") = 32, py::arg("dsCfg") = dsDisabled,
                    py::arg("iolVer") = iol11, py::arg("inspLevel") = noCheck, py::arg("vid") = 0,
                    py::arg("did") = 0, py::arg("lastPort") = true, py::arg("noLock") = false,
                    py::arg("check") = true,
                    "Configures port: pin modes, process-data lengths, data storage, revision and "
                    "validation; None leaves a pin unchanged.\n"
                    "With check and lastPort, checks for the device afterwards.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getDeviceInfo", py::arg("ports") = none, py::arg("identIndexes") = identIndexes,
                    py::arg("logger") = none,
                    "Reads the identification indexes of the devices on ports; returns one record, a "
                    "list of records, or None when the master is not connected.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getDevices", py::arg("maxNum") = 0, py::arg("ports") = none, py::arg("options") = none,
                    "Scans ports (None: all) and returns the list of device entries; the option "
                    "onlyConnected selects all (None), available (False) or connected (True) devices.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("connect", py::arg("options") = none, py::arg("check") = false,
                    py::arg("activatePorts") = true,
                    "Opens the link to the master, reads its information and, with "
                    "activatePorts, activates the ports.\n"
                    "Raises DriverException when already connected or connecting fails.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("disconnect", py::arg("options") = none, py::arg("force") = false,
                    py::arg("removeDriverOrigin") = false, py::arg("check") = false,
                    "Closes the link; with force, disconnects connected devices first, else refuses with "
                    "VarnixException. Unless removeDriverOrigin, unregisters the master as connected.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("read", py::arg("port"), py::arg("index"), py::arg("subIdx") = 0, py::arg("stat") = none,
                    py::arg("iodd") = none, py::arg("noLock") = false,
                    "Reads ISDU index/subIdx of the device on port; returns the data as "
                    "bytes, None when the read failed.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("prepareMultiData", py::arg("func"), py::arg("globalColl"), qv::VarArgs{"args"},
                    "Prepares one multi-data entry for the MultiDataFunc flags func and args; returns "
                    "the pair (prepared object, globalColl).\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("readMultiData", py::arg("coll"), py::arg("globalColl"),
                    "Executes the multi-data collection coll (triples of func, prepared object, args) "
                    "for reading; returns a dict of the collected data.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("writeMultiData", py::arg("coll"), py::arg("globalColl"), py::arg("values"),
                    py::arg("mode"),
                    "Executes the multi-data collection coll writing values, with the MultiDataWriteMode "
                    "mode; returns a dict of the results.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("write", py::arg("port"), py::arg("index"), py::arg("subIdx"), py::arg("data"),
                    py::arg("stat"), py::arg("iodd") = none,
                    "Writes data (bytes) to ISDU index/subIdx of the device on port; returns 0 "
                    "on success, else an error code.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("readProcessData", py::arg("ports"), py::arg("stat"), py::arg("noLock") = false,
                    "Reads the process data in of the selected ports; returns bytes.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("writeProcessData", py::arg("ports"), py::arg("pdOut"), py::arg("stat"),
                    "Writes pdOut (bytes) as process data out of the selected ports.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("transferProcessData", py::arg("ports"), py::arg("pdOut"), py::arg("stat"),
                    "Writes pdOut as process data out and returns the process data in then read (bytes).\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getWriteProcessData", py::arg("ports"), py::arg("stat"),
                    "Returns the process data out last written to the selected ports (bytes).\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("readDigitalInput", py::arg("ports"), py::arg("stat"),
                    "Reads the digital input of pin 2 (DI) of the selected ports; returns an int.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("writeDigitalOutput", py::arg("ports"), py::arg("value"), py::arg("stat"),
                    "Sets the digital output of pin 2 (DO) of the selected ports; value is a bool, an "
                    "int or a list with one value per port.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getWriteDigitalOutput", py::arg("ports"), py::arg("stat"),
                    "Returns the digital output of pin 2 last set on the selected ports.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("readSioInput", py::arg("ports"), py::arg("stat"),
                    "Reads the standard input of pin 4 in SIO mode of the "
                    "selected ports; returns an int.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("writeSioOutput", py::arg("ports"), py::arg("value"), py::arg("stat"),
                    "Sets the standard output of pin 4 in SIO mode of the selected ports; "
                    "value as for writeDigitalOutput.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getWriteSioOutput", py::arg("ports"), py::arg("stat"),
                    "Returns the standard output of pin 4 last set on the selected ports.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getMasterInfo",
                    "Reads the master information dict (\"Product Name\", \"Serial Number\", "
                    "...); None when not connected.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("dataStorageCommand", py::arg("port"), py::arg("cmd"), py::arg("iodd") = none,
                    "Sends the data-storage command cmd (a DataStorageCmd: "
                    "upload, download, clear) for port.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getDataStorage", py::arg("port"), py::arg("iodd") = none,
                    "Reads the data storage of port; returns (vid, did, chksum, indexList, dsdata, ds0).\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("setDataStorage", py::arg("port"), py::arg("vid"), py::arg("did"), py::arg("chksum"),
                    py::arg("indexList"), py::arg("dsdata"), py::arg("ds0"), py::arg("iodd") = none,
                    "Writes the data storage of port from the values getDataStorage returns.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getIoddMasterBridge",
                    "Returns the IoddMasterBridge discovery record of this master.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("_getWrongDeviceInfo", py::arg("port"))
      .def_abstract_static("driverName", "Returns driver name")
      .def_abstract_static("getBaseDriverType", "Returns base driver type.")
      .def_abstract_static("getDriverType", "Returns IO-Link driver type for the master.")
      .def_static("multiDataCapabilities", op::multiDataCapabilities,
                  "Returns the tuple of MultiDataCapabilities members the master supports.\n"
                  "Here: raises NotImplementedError; each family that offers multi-data overrides it.");
}

}  // namespace fw::master
