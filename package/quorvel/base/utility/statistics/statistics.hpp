// statistics.hpp — the steps of binding the statistics classes, in load order.
#pragma once

#include "utility/init.hpp"

namespace tessaly {

void initMovingStats(py::module_& m);  // stat.cpp: Stat, StatMs, StatSec, StatMerge, BaseStatistics
void initStatGroups(
    py::module_& m);  // stat_groups.cpp: Statistics, MasterStatistics, DevStatistics, ConnStatistics

}  // namespace tessaly
