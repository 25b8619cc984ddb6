// abstract.cpp — the abstract hooks of CommonMasterDriver: every concrete class supplies them.
#include "framework/common_master/binders.hpp"

namespace fw::common_master {

// Tests: tests/framework/test_common_master_activation.py, tests/framework/test_class_tree.py.
void bindCommonMasterDriverAbstract(qv::ClassDef& c) {
  using py::arg;
  py::object none = py::none();
  py::object dsDisabled = qv::cls("IoddMasterDriver.DataStorageCfg").attr(QV_ID("DISABLED"));
  c.def_abstract("_activatePorts", arg("ports") = none, arg("options") = none, arg("noLock") = false)
      .def_abstract("_isPortActive", arg("port"), arg("noLock") = false,
                    "Check port is active?\n"
                    "\n"
                    "Returns (active, vid, status): active IO-Link connection, vendor id of the device\n"
                    "(false when no device answered), status for the log.")
      .def_abstract("_checkAndReactivateIolinkMode", arg("port"), arg("portMode"), arg("dsCfg") = dsDisabled,
                    arg("outBytes") = 32, arg("checkConn") = false, arg("noLock") = false);
}

}  // namespace fw::common_master
