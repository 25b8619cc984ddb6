// logging.cpp — Logger and ErrorHandler.
#include "utility/init.hpp"

namespace tessaly {

void initLogging(py::module_& m) {
  (void)m;
}

}  // namespace tessaly
