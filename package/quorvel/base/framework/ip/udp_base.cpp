// udp_base.cpp — UdpBaseDriver: UDP discovery of IP masters, and the hooks with which each family
// judges the replies. The discovery itself is not written yet; it raises NotImplementedYet naming
// each operation.
#include "framework/ip/binders.hpp"

namespace fw::ip {

// Tests: tests/framework/test_transport_classes.py.
void bindUdpBaseDriver(qv::ClassDef& c) {
  using py::arg;
  c.def_pending("__init__", arg("udpPort"), arg("driverPaths") = py::none(), arg("options") = py::none(),
                arg("portNumbering") = 0, arg("timeout") = 2.3)
      .def_pending("close")
      .def_pending("initUdp", arg("bindPort"))
      .def_pending("setUdpTimeout", arg("secs") = py::none(), py::doc("Set timeout."))
      .def_pending("_udpDiscover", arg("udp"), arg("address") = py::none(), arg("options") = py::none(),
                   arg("match") = py::none())
      .def_abstract("_processDiscoverRet", arg("data"), arg("addr"))
      .def_abstract("_processDiscoverData", arg("data"), arg("addr"), arg("options") = py::none())
      .def_pending("_clearBuffer", arg("logInfo") = true);
}

}  // namespace fw::ip
