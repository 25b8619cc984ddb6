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
  c.def_abstract("getLostDeviceInfo", py::arg("port"))
      .def_abstract("hasConnectionError")
      .def_abstract("isWrongDevice", py::arg("iodd"))
      .def_abstract("getPortMode", py::arg("port"), py::arg("noLock") = false)
      .def_abstract("getPortConfig", py::arg("port"))
      .def_abstract("setPortConfig", py::arg("port"), py::arg("pinCQ") = none, py::arg("pinDIO") = none,
                    py::arg("inBytes") = 32, py::arg("outBytes") = 32, py::arg("dsCfg") = dsDisabled,
                    py::arg("iolVer") = iol11, py::arg("inspLevel") = noCheck, py::arg("vid") = 0,
                    py::arg("did") = 0, py::arg("lastPort") = true, py::arg("noLock") = false,
                    py::arg("check") = true)
      .def_abstract("getDeviceInfo", py::arg("ports") = none, py::arg("identIndexes") = identIndexes,
                    py::arg("logger") = none)
      .def_abstract("getDevices", py::arg("maxNum") = 0, py::arg("ports") = none, py::arg("options") = none)
      .def_abstract("connect", py::arg("options") = none, py::arg("check") = false,
                    py::arg("activatePorts") = true)
      .def_abstract("disconnect", py::arg("options") = none, py::arg("force") = false,
                    py::arg("removeDriverOrigin") = false, py::arg("check") = false)
      .def_abstract("read", py::arg("port"), py::arg("index"), py::arg("subIdx") = 0, py::arg("stat") = none,
                    py::arg("iodd") = none, py::arg("noLock") = false)
      .def_abstract("prepareMultiData", py::arg("func"), py::arg("globalColl"), qv::VarArgs{"args"})
      .def_abstract("readMultiData", py::arg("coll"), py::arg("globalColl"))
      .def_abstract("writeMultiData", py::arg("coll"), py::arg("globalColl"), py::arg("values"),
                    py::arg("mode"))
      .def_abstract("write", py::arg("port"), py::arg("index"), py::arg("subIdx"), py::arg("data"),
                    py::arg("stat"), py::arg("iodd") = none)
      .def_abstract("readProcessData", py::arg("ports"), py::arg("stat"), py::arg("noLock") = false)
      .def_abstract("writeProcessData", py::arg("ports"), py::arg("pdOut"), py::arg("stat"))
      .def_abstract("transferProcessData", py::arg("ports"), py::arg("pdOut"), py::arg("stat"))
      .def_abstract("getWriteProcessData", py::arg("ports"), py::arg("stat"))
      .def_abstract("readDigitalInput", py::arg("ports"), py::arg("stat"))
      .def_abstract("writeDigitalOutput", py::arg("ports"), py::arg("value"), py::arg("stat"))
      .def_abstract("getWriteDigitalOutput", py::arg("ports"), py::arg("stat"))
      .def_abstract("readSioInput", py::arg("ports"), py::arg("stat"))
      .def_abstract("writeSioOutput", py::arg("ports"), py::arg("value"), py::arg("stat"))
      .def_abstract("getWriteSioOutput", py::arg("ports"), py::arg("stat"))
      .def_abstract("getMasterInfo")
      .def_abstract("dataStorageCommand", py::arg("port"), py::arg("cmd"), py::arg("iodd") = none)
      .def_abstract("getDataStorage", py::arg("port"), py::arg("iodd") = none)
      .def_abstract("setDataStorage", py::arg("port"), py::arg("vid"), py::arg("did"), py::arg("chksum"),
                    py::arg("indexList"), py::arg("dsdata"), py::arg("ds0"), py::arg("iodd") = none)
      .def_abstract("getIoddMasterBridge")
      .def_abstract("_getWrongDeviceInfo", py::arg("port"))
      .def_abstract_static("driverName", "Returns driver name")
      .def_abstract_static("getBaseDriverType", "Returns base driver type.")
      .def_abstract_static("getDriverType", "Returns IO-Link driver type for the master.")
      .def_static("multiDataCapabilities", op::multiDataCapabilities);
}

}  // namespace fw::master
