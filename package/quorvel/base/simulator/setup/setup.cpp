// setup.cpp — module globals and the eight simulator classes.
#include "simulator/init.hpp"

namespace sim {

void initGlobals(py::module_& m) { m.attr("Tessaly") = qv::sibling("_CorvaneBase").attr("Tessaly"); }

void initClasses(py::module_& m) { (void)m; }

}  // namespace sim
