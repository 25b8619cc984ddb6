// pending.cpp — the vi-Vod Bluetooth LE classes' operations, declared with their signatures and defaults;
// each raises NotImplementedYet naming itself until the family's bodies replace it.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod {

using py::arg;

void bindViVodBleBaseDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "ViVodBleBaseDriver")
      .hybrid("getMaster", arg("target"), arg("options") = none, arg("connect") = false)
      .hybrid("getMasterInfo", arg("address"), arg("stat"), arg("noLock") = false)
      .method("discover", arg("address") = none, arg("options") = none, arg("match") = none)
      .coroutine("_getMasterInfo", arg("address"), arg("options") = none, arg("noLock") = false);
  bindViVodBleBaseDriverBodies(c);
}

void bindViVodBleMasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "ViVodBleMasterDriver")
      .method("__init__", arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .coroutineClassmethod("create", arg("baseDrv"), arg("address"), arg("options") = none,
                            arg("connect") = false)
      .hybrid("connect", arg("options") = none, arg("check") = false, arg("activatePorts") = true)
      .hybrid("disconnect", arg("options") = none, arg("force") = false, arg("removeDriverOrigin") = false,
              arg("check") = false)
      .hybrid("read", arg("port"), arg("index"), arg("subIdx") = 0, arg("stat") = none, arg("iodd") = none,
              arg("noLock") = false)
      .hybrid("write", arg("port"), arg("index"), arg("subIdx"), arg("data"), arg("stat"), arg("iodd") = none)
      .hybrid("readPage1", arg("port"), arg("iodd") = none, arg("noneIfException") = false,
              arg("noLock") = false)
      .hybrid("readProcessData", arg("ports"), arg("stat"), arg("noLock") = false)
      .hybrid("writeProcessData", arg("ports"), arg("pdOut"), arg("stat"))
      .hybrid("transferProcessData", arg("ports"), arg("pdOut"), arg("stat"))
      .hybrid("setWriteProcessDataValid", arg("port"), arg("pdValid"))
      .hybrid("getMasterInfo")
      .hybrid("streamProcessDataStartCmd", arg("port"), arg("sampleTimeMs") = 100,
              arg("timedSampling") = none)
      .hybrid("streamProcessDataStopCmd")
      .method("disableEventChecking")
      .method("enableEventChecking")
      .method("_hasData")
      .method("_pdHandler", arg("characteristic"), arg("data"))
      .method("_rwHandler", arg("characteristic"), arg("data"))
      .coroutine("_readCmdStr", arg("cmd"), arg("stat"))
      .coroutine("_writeCmd", arg("cmd"), arg("stat"), arg("value") = py::bytes())
      .coroutine("_writeCmdEx", arg("cmd"), arg("stat"), arg("value") = py::bytes())
      .method("_devDisconnectedCb", arg("client"))
      .coroutine("_initAfterConnect", arg("client"))
      .coroutine("_cleanupBeforeDisonnect", arg("client"))
      .staticmethod("getMinEventCheckPeriod");
}

void bindViVodBle(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "ViVodBle")
      .method("__init__", arg("master"), arg("port"), arg("iodd"))
      .method("connected")
      .method("disconnect", arg("options") = none, arg("iodd") = none)
      .hybrid("connect", arg("options") = none, arg("iodd") = none)
      .hybrid("read", arg("index"), arg("subIdx") = 0, arg("simAccessRightsCheck") = true, arg("data") = none)
      .hybrid("write", arg("index"), arg("subIdx"), arg("data"), arg("simAccessRightsCheck") = true,
              arg("simWriteValueCheck") = true)
      .hybrid("readProcessData")
      .hybrid("writeProcessData", arg("pdOut"))
      .hybrid("transferProcessData", arg("pdOut"))
      .hybrid("setWriteProcessDataValid", arg("pdValid"))
      .hybrid("readEvent")
      .method("_updateTimeout", arg("minTimeout"))
      .method("__repr__");
}

}  // namespace vend::vivod
