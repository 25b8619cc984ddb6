// http_base.cpp — HttpBaseDriver: HTTP requests to IP masters and their discovery on the local
// network. Its operations are not written yet; each raises NotImplementedYet naming itself.
#include "framework/ip/binders.hpp"

namespace fw::ip {

// Tests: tests/framework/test_transport_classes.py.
void bindHttpBaseDriver(qv::ClassDef& c) {
  using py::arg;
  c.def_pending("__init__", arg("driverPaths") = py::none(), arg("options") = py::none(),
                arg("portNumbering") = 0, arg("timeout") = 5.0)
      .def_pending("close")
      .def_pending("isConnected", arg("address"))
      .def_pending("addConnected", arg("address"))
      .def_pending("removeConnected", arg("address"))
      .def_pending("discover", arg("address") = py::none(), arg("options") = py::none(),
                   arg("match") = py::none(), arg("macStart") = py::none())
      .def_pending("initHttp", arg("maxsize") = 3, py::doc("Initialize http manager."))
      .def_pending("getHttp", arg("addr"), arg("headers"), arg("timeout") = 0, py::doc("Read http address"))
      .def_pending("postHttp", arg("addr"), arg("body"), arg("headers"), arg("timeout") = 0,
                   py::doc("Post http address"))
      .def_pending("deleteHttp", arg("addr"), arg("body"), arg("headers"), arg("timeout") = 0,
                   py::doc("Delete http address"))
      .def_pending("_reqHttp", arg("meth"), arg("addr"), arg("body"), arg("headers"), arg("timeout") = 0)
      .def_pending("_sendRcv", arg("address"), arg("adr"), arg("data"), arg("stat") = py::none(),
                   arg("auth") = py::none(), arg("noLock") = false, arg("timeout") = 0, arg("wait") = 0,
                   arg("req") = py::none())
      .def_pending("_checkPing", arg("ipaddrs"), arg("blacklist") = py::none(), arg("maxNumParallel") = 32)
      .def_pending("_pingThreadId", arg("addr"), arg("infos"), arg("blacklist"), arg("sema"));
  c.def_pending_static("_getBroadcastIP", arg("ipAddr"), arg("netmask"));
  c.def_pending_static("_checkMacs", arg("ipaddr"), arg("rng"), arg("blacklist") = py::none(),
                         arg("maxNumParallel") = 32);
  c.def_pending_static("_macThreadId", arg("addr"), arg("macs"), arg("sema"));
  c.def_pending_static("_getMac", arg("addr"));
}

}  // namespace fw::ip
