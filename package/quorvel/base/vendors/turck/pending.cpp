// pending.cpp — the Turck classes' operations, declared with their signatures and defaults;
// each raises NotImplementedYet naming itself until the family's bodies replace it.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/turck/turck.hpp"

namespace vend::turck {

using py::arg;

void bindTurckIpMasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  py::object dsDisabled = vend::masterEnum("DataStorageCfg", "DISABLED");
  py::object iol11 = vend::masterEnum("IolVersion", "IOL_11");
  py::object noCheck = vend::masterEnum("InspectionLevel", "NO_CHECK");
  py::object identIndexes = qv::builtin("range")(16, 25);
  vend::Pending(c, "TurckIpMasterDriver")
      .method("getDeviceInfo", arg("ports") = none, arg("identIndexes") = identIndexes, arg("logger") = none)
      .method("getStatusPdInvalid", arg("port"))
      .method("getDataStorage", arg("port"), arg("iodd") = none)
      .method("setDataStorage", arg("port"), arg("vid"), arg("did"), arg("chksum"), arg("indexList"),
              arg("dsdata"), arg("ds0"), arg("iodd") = none)
      .method("dataStorageCommand", arg("port"), arg("cmd"), arg("iodd") = none)
      .method("prepareMultiData", arg("func"), arg("globalColl"), qv::VarArgs{"args"})
      .method("readMultiData", arg("coll"), arg("globalColl"))
      .method("writeMultiData", arg("coll"), arg("globalColl"), arg("values"), arg("mode"))
      .method("getStreamingSpec")
      .method("streamProcessDataStartCmd", arg("port"), arg("sampleTimeMs") = 100,
              arg("timedSampling") = none)
      .method("parseStreamProcessDataCmd", arg("data"), arg("finish"))
      .method("streamProcessDataStopCmd")
      .method("getStatusEventAvailable", arg("port") = none)
      .method("readEvent", arg("port") = none, arg("stat") = none, arg("timeout") = 0, arg("store") = false)
      .method("isMasterEventCode", arg("code"))
      .method("getMasterEventName", arg("code"), arg("mode") = none)
      .method("disableEventChecking")
      .method("enableEventChecking")
      .method("_readEventFromHistory", arg("port"), arg("stat"), arg("store") = false)
      .method("_getStatusEventAvailableDirect", arg("port") = none)
      .method("_readEventHist")
      .staticmethod("_parseEventHist", arg("now"), arg("t"), arg("r"))
      .staticmethod("_parseRawEvent", arg("data"), arg("port"), arg("address"), arg("eventCounters"))
      .method("_readEventsActive")
      .staticmethod("getMasterEventDef")
      .method("__repr__");
}

void bindTurckIp(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "TurckIp")
      .method("__init__", arg("master"), arg("port"), arg("iodd"))
      .method("connected")
      .method("disconnect", arg("options") = none, arg("iodd") = none)
      .method("connect", arg("options") = none, arg("iodd") = none)
      .method("read", arg("index"), arg("subIdx") = 0, arg("simAccessRightsCheck") = true, arg("data") = none)
      .method("write", arg("index"), arg("subIdx"), arg("data"), arg("simAccessRightsCheck") = true,
              arg("simWriteValueCheck") = true)
      .method("setWriteProcessDataValid", arg("pdValid"))
      .method("hasIolink", arg("diag") = false)
      .method("_updateTimeout", arg("minTimeout"))
      .method("__repr__");
}

}  // namespace vend::turck
