// master_init.cpp — the first connect of a vendor master driver's constructor and its registration.
// Tests: tests/vendors/test_turck_master.py, test_iq2_links.py, test_rest_master.py, test_vivod_ip_master.py,
// test_rir_ip_master.py, test_rir_usb_master.py.
#include "vendors/common/master_init.hpp"

#include "framework/comm/first_connect.hpp"
#include "framework/ip/tcp_renew.hpp"

namespace vend::master_init {

using namespace pybind11::literals;

void connectAsAsked(py::handle self, py::handle options, py::handle connect, ConnectedBy by) {
  FirstConnect how;
  how.by = by;
  connectAsAsked(self, options, connect, how);
}

void connectAsAsked(py::handle self, py::handle options, py::handle connect, const FirstConnect& how) {
  const bool stay = qv::truthy(connect);
  auto closeProbe = [&] {
    if (stay) return;
    bool standing = how.by == ConnectedBy::Flag ? qv::truthy(self.attr(QV_ID("_connected")))
                                                : qv::truthy(qv::callMethod(self, QV_ID("connected")));
    if (!standing) return;
    if (how.closeWithOptions) {
      self.attr(QV_ID("disconnect"))(options, "check"_a = true);
    } else {
      self.attr(QV_ID("disconnect"))("check"_a = true);
    }
  };
  // What the master sends before it is registered (an event on connect) is kept as its own.
  fw::comm::first_connect::Mark connecting(self.attr(QV_ID("baseDrv")), qv::address(self));
  try {
    try {
      qv::callMethod(self, QV_ID("connect"), options, py::bool_(!stay));
    } catch (...) {
      closeProbe();
      throw;
    }
    closeProbe();
  } catch (...) {
    if (how.onFailure) how.onFailure();
    throw;
  }
  qv::commonDrivers().attr(QV_ID("addMasterDriver"))(qv::address(self), self);
}

void connectHoldingSocket(py::handle self, py::handle options, py::handle connect) {
  FirstConnect how;
  how.by = ConnectedBy::Flag;
  how.onFailure = [&] { fw::ip::releaseSocket(self); };
  connectAsAsked(self, options, connect, how);
}

}  // namespace vend::master_init
