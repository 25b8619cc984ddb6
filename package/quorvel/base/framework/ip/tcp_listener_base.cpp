// tcp_listener_base.cpp — TcpListenerBaseDriver: the shared TCP listeners that IP masters push events
// and process data to. Its operations are not written yet; each raises NotImplementedYet naming itself.
#include "framework/ip/binders.hpp"

namespace fw::ip {

// Tests: tests/framework/test_transport_classes.py.
void bindTcpListenerBaseDriver(qv::ClassDef& c) {
  using py::arg;
  c.def_pending("__init__", arg("driverPaths") = py::none(), arg("options") = py::none(),
                arg("portNumbering") = 0, arg("timeout") = 5.0)
      .def_pending("_startListener", arg("address"), arg("port"), arg("netAddr"), arg("name"),
                   arg("threadList"), arg("portAdr"), arg("portList"), arg("subscribedPorts"),
                   arg("listener"), arg("dtMs") = py::none(), arg("dtMsAdr") = py::none(),
                   arg("listenerDtMs") = py::none(), arg("shared") = false,
                   py::doc("Starts listener if not started and adds port to listener"))
      .def_pending("_stopListener", arg("address"), arg("port"), arg("netAddr"), arg("name"),
                   arg("threadList"), arg("portAdr"), arg("portList"), arg("subscribedPorts"),
                   arg("dtMsAdr") = py::none(), arg("listenerDtMs") = py::none(), arg("shared") = py::none(),
                   py::doc("Removes port from listener and stops listener if nothing to listen"));
  c.def_pending_static("_initCallbackIp", arg("address"));
}

}  // namespace fw::ip
