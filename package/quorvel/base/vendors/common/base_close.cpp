// base_close.cpp — the masters of a base driver close before its transports (see base_close.hpp).
#include "vendors/common/base_close.hpp"

#include <exception>

namespace vend::base_close {

void mastersFirst(py::handle self, std::initializer_list<const char*> transports) {
  std::exception_ptr first;
  auto step = [&](const char* cls) {
    try {
      qv::global(cls).attr(QV_ID("close"))(self);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  };
  step("IoddBaseDriver");
  for (const char* transport : transports) step(transport);
  if (first) std::rethrow_exception(first);
}

}  // namespace vend::base_close
