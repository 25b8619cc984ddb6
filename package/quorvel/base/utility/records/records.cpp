// records.cpp — result records, access helpers, MasterCommands, RepeatTimer, stream table.
#include "utility/init.hpp"

namespace tessaly {

void initRecords(py::module_& m) {
  (void)m;
}

}  // namespace tessaly
