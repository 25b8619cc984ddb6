// eth_base.cpp — EthBaseDriver: what every Ethernet family shares (presence check, options). Its
// operations are not written yet; each raises NotImplementedYet naming itself.
#include "framework/ip/binders.hpp"

namespace fw::ip {

// Tests: tests/framework/test_transport_classes.py.
void bindEthBaseDriver(qv::ClassDef& c) {
  using py::arg;
  c.def_pending("__init__");
  c.def_pending_static("exist", arg("searchPaths") = py::none());
  c.def_pending("refreshOptions", arg("options"));
}

}  // namespace fw::ip
