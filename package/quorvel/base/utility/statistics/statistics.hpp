// statistics.hpp — the binders of the statistics directory: each binds one class's members from the
// file that holds their bodies; statistics.cpp declares the classes and calls them.
#pragma once

#include "utility/init.hpp"

namespace tessaly {

// stat.cpp
void bindStat(qv::ClassDef& c);
void bindStatAdd(qv::ClassDef& c);  // after create(): the native add needs the class itself
void bindStatMs(qv::ClassDef& c);
void bindStatSec(qv::ClassDef& c);
void bindStatMerge(qv::ClassDef& c);
void bindBaseStatistics(qv::ClassDef& c);

// stat_groups.cpp
void bindStatistics(qv::ClassDef& c);
void bindMasterStatistics(qv::ClassDef& c);
void bindDevStatistics(qv::ClassDef& c);
void bindConnStatistics(qv::ClassDef& c);

}  // namespace tessaly
