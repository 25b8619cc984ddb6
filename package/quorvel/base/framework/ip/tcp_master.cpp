// tcp_master.cpp — TcpMasterDriver: an IP master reached over one TCP connection. Its operations are
// not written yet; each raises NotImplementedYet naming itself.
#include "framework/ip/binders.hpp"

namespace fw::ip {

// Tests: tests/framework/test_transport_classes.py.
void bindTcpMasterDriver(qv::ClassDef& c) {
  using py::arg;
  c.def_pending("__init__", arg("baseDrv"), arg("address"), arg("port"), arg("options") = py::none(),
                arg("connect") = false, arg("defTimeout") = 2.0, arg("defRecvRetries") = 30)
      .def_pending("connect", arg("options") = py::none(), arg("check") = false, arg("activatePorts") = true)
      .def_pending("tcpReconnect", py::doc("Reconnect TCP socket"))
      .def_pending("connected")
      .def_pending("disconnect", arg("options") = py::none(), arg("force") = false,
                   arg("removeDriverOrigin") = false, arg("check") = false)
      .def_pending("refreshOptions", arg("options"))
      .def_pending("_tcpWriteRead", arg("data"), arg("num") = py::none(), arg("noLock") = false)
      .def_pending("_tcpWriteReadLock", arg("data"), arg("num") = py::none())
      .def_pending("_tcpWriteReadNoLock", arg("data"), arg("num") = py::none())
      .def_pending("_tcpWriteNoLock", arg("data"))
      .def_pending("_tcpReadNoLock", arg("num"))
      .def_pending("_connect");
}

}  // namespace fw::ip
