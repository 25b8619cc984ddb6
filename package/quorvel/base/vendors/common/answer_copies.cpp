// answer_copies.cpp — the wait for a copy of the last answer before a request it could pass for.
// Tests: tests/vendors/test_iq2_links.py, test_turck_master.py (a late copy of an answer).
#include "vendors/common/answer_copies.hpp"

namespace vend::answer_copies {

void settle(py::handle master, double window, const CouldPass& couldPass) {
  py::object last = py::getattr(master, QV_ID("_lastAnswer"), py::none());
  if (last.is_none()) return;
  const double left = last[py::int_(0)].cast<double>() + window - qv::now();
  if (left <= 0) return;
  if (couldPass(qv::bytesOf(last[py::int_(1)]), qv::bytesOf(last[py::int_(2)]))) qv::sleep(left);
}

void note(py::handle master, const Bytes& request, py::handle answer) {
  master.attr(QV_ID("_lastAnswer")) = py::make_tuple(qv::now(), qv::toBytes(request), answer);
}

}  // namespace vend::answer_copies
