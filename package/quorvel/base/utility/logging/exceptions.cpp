// exceptions.cpp — the exception classes of the system.
#include "utility/init.hpp"

namespace tessaly {

void initExceptions(py::module_& m) {
  (void)m;
}

}  // namespace tessaly
