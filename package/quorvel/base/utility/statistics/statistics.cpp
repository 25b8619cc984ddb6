// statistics.cpp — declares the moving statistics and the driver, master, device and connection
// statistics in the module's order: name, bases, docstring and member order; the members come from
// the binders of statistics.hpp.
#include "utility/statistics/statistics.hpp"

namespace tessaly {

void initStatistics(py::module_& m) {
  (void)m;
  {
    qv::ClassDef c("Stat", {}, "Moving statistics");
    c.order({"__init__", "add", "getStat", "clear", "mean", "__repr__"});
    bindStat(c);
    c.create();
    bindStatAdd(c);
  }
  {
    qv::ClassDef c("StatMs", {qv::global("Stat")}, "Moving statistics for milliseconds");
    c.order({"__init__"});
    bindStatMs(c);
    c.create();
  }
  {
    qv::ClassDef c("StatSec", {qv::global("Stat")}, "Moving statistics for seconds");
    c.order({"__init__"});
    bindStatSec(c);
    c.create();
  }
  {
    qv::ClassDef c("StatMerge", {qv::global("Stat")}, "Merged statistics");
    c.order({"__init__", "_addStat"});
    bindStatMerge(c);
    c.create();
  }
  {
    qv::ClassDef c("BaseStatistics", {}, "Base Statistics");
    c.order({"__init__", "getStatistic"});
    bindBaseStatistics(c);
    c.create();
  }
  {
    qv::ClassDef c("Statistics", {qv::global("BaseStatistics")}, "Statisticts");
    c.order({"__init__", "getMasterStatistics", "getDevStatistics", "checkMaster", "checkDev", "clear",
             "_clearStat", "getStat", "__repr__", "getMasterSel", "getDeviceSel", "stat", "mergestat"});
    bindStatistics(c);
    c.create();
  }
  {
    qv::ClassDef c("MasterStatistics", {qv::global("BaseStatistics")}, "Master driver statisticts");
    c.order({"__init__", "clear", "getPortStat", "getStat", "__repr__"});
    bindMasterStatistics(c);
    c.create();
  }
  {
    qv::ClassDef c("DevStatistics", {qv::global("BaseStatistics")}, "Device statistics");
    c.order({"__init__", "clear", "getStat", "__repr__"});
    bindDevStatistics(c);
    c.create();
  }
  {
    qv::ClassDef c("ConnStatistics", {qv::global("BaseStatistics")}, "Connection statistics");
    c.order({"__init__", "clear", "getStat", "__repr__"});
    bindConnStatistics(c);
    c.create();
  }
}

}  // namespace tessaly
