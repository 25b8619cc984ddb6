// setup.cpp — imports, the module-wide HTTP pool and the module functions of Tessaly.
#include "utility/init.hpp"

namespace tessaly {

void initSetup(py::module_& m) {
  (void)m;
}

}  // namespace tessaly
