// records.cpp — declares the records directory's classes in the module's order: name, bases,
// docstring, class data and member order; the members come from the binders of records.hpp.
#include "utility/records/records.hpp"

namespace tessaly {

void initRecords(py::module_& m) {
  (void)m;
  using namespace records;
  {
    qv::ClassDef c("DeviceStatus");
    c.attr("_notConnText", "not connected");
    c.order({"_notConnText", "__init__", "connected", "lost", "preoperate", "wrongDevice", "pdValid",
             "connectionError", "__repr__"});
    bindDeviceStatus(c);
    c.create();
  }
  {
    // __eq__ without __hash__ in the class body: records stay unhashable (type() adds __hash__ = None).
    qv::ClassDef c("IoddDev");
    c.order({"__init__", "address", "portId", "port", "driver", "name", "masterName", "vendorId", "deviceId",
             "ioLinkRevision", "isduSupported", "page1", "productCode", "masterProductCode", "deviceIdentifier",
             "_getPage", "_setPage1", "_getType", "__eq__", "__repr__"});
    bindIoddDev(c);
    c.create();
  }
  {
    qv::ClassDef c("IoddEvent");
    c.order({"__init__", "address", "port", "name", "description", "code", "time", "type", "mode", "source",
             "counter", "equalKind", "equalExact", "__eq__", "_getType", "__getitem__", "__iter__", "__repr__"});
    bindIoddEvent(c);
    c.create();
  }
  {
    qv::ClassDef c("_IoddVarAccess", {}, "Variable access helper class");
    c.order({"__init__", "__dir__", "__getattr__", "__setattr__"});
    bindIoddVarAccess(c);
    c.create();
  }
  {
    qv::ClassDef c("_IoddSysAccess", {reinterpret_cast<PyObject*>(&PyBaseObject_Type)},
                   "System command access helper class");
    c.order({"__init__", "__dir__", "__getattr__", "__setattr__"});
    bindIoddSysAccess(c);
    c.create();
  }
  {
    qv::ClassDef c("AccessLocks");
    c.order({"__init__", "localParameterizationLock", "localUserInterfaceLock", "__repr__"});
    bindAccessLocks(c);
    c.create();
  }
  {
    qv::ClassDef c("DeviceContent");
    c.order({"__init__", "master", "port", "date", "time", "hasIodd"});
    bindDeviceContent(c);
    c.create();
  }
  {
    qv::ClassDef c("MasterCommands", {}, "Base master commands.");
    c.order({"__init__", "has", "getNames", "__repr__"});
    bindMasterCommands(c);
    c.create();
  }
  {
    qv::ClassDef c("RepeatTimer", {qv::import("threading").attr(QV_ID("Timer"))}, "Repeat timer class.");
    c.order({"__init__", "run", "cancel"});
    bindRepeatTimer(c);
    c.create();
  }
  {
    qv::ClassDef c("ProcessDataStreamTable", {qv::import("prettytable").attr(QV_ID("PrettyTable"))});
    c.order({"__init__", "types", "names", "isDict", "isRaw", "headerNames", "datetimes", "times", "timesStr",
             "count", "values", "__len__"});
    bindProcessDataStreamTable(c);
    c.create();
  }
}

}  // namespace tessaly
