// master_init.cpp — the first connect of a vendor master driver's constructor and its registration.
// Tests: tests/vendors/test_turck_master.py, test_iq2_links.py, test_rest_master.py, test_vivod_ip_master.py.
#include "vendors/common/master_init.hpp"

namespace vend::master_init {

using namespace pybind11::literals;

void connectAsAsked(py::handle self, py::handle options, py::handle connect, ConnectedBy by) {
  const bool stay = qv::truthy(connect);
  auto closeProbe = [&] {
    if (stay) return;
    bool standing = by == ConnectedBy::Flag ? qv::truthy(self.attr(QV_ID("_connected")))
                                            : qv::truthy(qv::callMethod(self, QV_ID("connected")));
    if (standing) self.attr(QV_ID("disconnect"))(options, "check"_a = true);
  };
  try {
    qv::callMethod(self, QV_ID("connect"), options, py::bool_(!stay));
  } catch (...) {
    closeProbe();
    throw;
  }
  closeProbe();
  qv::global("IoddBaseDriver").attr(QV_ID("commonDrivers")).attr(QV_ID("addMasterDriver"))(self.attr(QV_ID("address")), self);
}

}  // namespace vend::master_init
