// master_core.cpp — SimMasterCommon and SimMasterCore, the per-port state of a simulated master.
#include "simulator/init.hpp"

namespace sim {

void initMasterCore(py::module_& m) { (void)m; }

}  // namespace sim
