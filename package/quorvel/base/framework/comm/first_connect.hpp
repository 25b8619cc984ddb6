// first_connect.hpp — the addresses whose master driver is in its first connect, kept on the family's
// base driver. A master driver registers only when its constructor's connect is over, yet what the
// master sends meanwhile (an event on connect) is its own and not a stranger's.
// Used by the IP comm driver's intake and by the vendor constructors' first connect.
#pragma once
#include "bindkit/bindkit.hpp"

namespace fw::comm::first_connect {

// address -> number of first connects running for it; created on the first mark.
inline py::object marks(py::handle baseDrv) {
  return qv::attrOrNull(baseDrv, QV_ID("_firstConnects"));
}

inline bool running(py::handle baseDrv, py::handle address) {
  py::object m = marks(baseDrv);
  return m && qv::isDict(m) && qv::contains(m, address);
}

// Marks `address` on `baseDrv` for as long as it lives (none without a base driver).
class Mark {
 public:
  Mark(py::handle baseDrv, py::handle address)
      : baseDrv_(py::reinterpret_borrow<py::object>(baseDrv)), address_(py::reinterpret_borrow<py::object>(address)) {
    if (baseDrv_.is_none()) return;
    py::object m = marks(baseDrv_);
    if (!m || !qv::isDict(m)) {
      m = py::dict();
      baseDrv_.attr(QV_ID("_firstConnects")) = m;
    }
    m[address_] = qv::getOr(m, address_, py::int_(0)) + py::int_(1);
    marked_ = true;
  }
  Mark(const Mark&) = delete;
  Mark& operator=(const Mark&) = delete;
  ~Mark() {
    if (!marked_) return;
    try {
      py::object m = marks(baseDrv_);
      if (!m || !qv::isDict(m) || !qv::contains(m, address_)) return;
      py::object left = py::object(m[address_]) - py::int_(1);
      if (qv::truthy(left)) {
        m[address_] = left;
      } else {
        m.attr(QV_ID("pop"))(address_, py::none());
      }
    } catch (py::error_already_set&) {
      // the mark only widens what the intake takes; one left behind must not end the constructor
    }
  }

 private:
  py::object baseDrv_;
  py::object address_;
  bool marked_ = false;
};

}  // namespace fw::comm::first_connect
