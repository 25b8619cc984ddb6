// init.hpp — the steps of loading the utility module Tessaly, one per source directory.
#pragma once
#include "bindkit/bindkit.hpp"

namespace tessaly {

void initSetup(py::module_& m);       // setup/: imports, the HTTP pool, the module functions
void initRecords(py::module_& m);     // records/: records, access helpers, MasterCommands, timer, table
void initStatistics(py::module_& m);  // statistics/: Stat ... ConnStatistics
void initRegistry(py::module_& m);    // registry/: DriverOptions, CommonDriverManager
void initLogging(py::module_& m);     // logging/: Logger, ErrorHandler
void initExceptions(py::module_& m);  // logging/: the exception classes

}  // namespace tessaly
