// shared_types.cpp — SubAccMode, MultiDataFunc, DrvEnum, DrvStrEnum, PlotBackendEnum, DbgThreadingLock.
#include "framework/init.hpp"

namespace fw {

void initSharedTypes(py::module_& m) {
  (void)m;
}

}  // namespace fw
