// globals.cpp — module globals of _CorvaneBase: imports, platform flag, IS_DARWIN, hybrid_method.
#include "framework/init.hpp"

namespace fw {

void initModuleGlobals(py::module_& m) {
  m.attr("Tessaly") = qv::sibling("Tessaly");
}

}  // namespace fw
