// pending.cpp — the ifm classes' operations, declared with their signatures and defaults;
// each raises NotImplementedYet naming itself until the family's bodies replace it.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/ifm/ifm.hpp"

namespace vend::ifm {

using py::arg;

void bindIfmIpCommDriver(qv::ClassDef& c) {
  vend::Pending(c, "IfmIpCommDriver").method("__init__");
}

void bindIfmIpBaseDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "IfmIpBaseDriver")
      .method("__init__", arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .method("getMaster", arg("target"), arg("options") = none, arg("connect") = false)
      .method("getMasterInfo", arg("address"), arg("stat"), arg("noLock") = false)
      .method("discover", arg("address") = none, arg("options") = none, arg("match") = none)
      .method("discoveryBlink", arg("target"))
      .method("refreshOptions", arg("options"))
      .method("_getSmobListenerAddrPorts", arg("netAddr"))
      .method("_getSmobListenerDtMs", arg("address"))
      .method("_startSmobListener", arg("address"), arg("ports"), arg("dtMs"), arg("netAddr"))
      .method("_stopSmobListener", arg("address"), arg("ports"), arg("netAddr"))
      .method("_getTimerListenerAddrAdrs", arg("netAddr"))
      .method("_getTimerListenerDtMs", arg("tmr"), arg("address"))
      .method("_getTimerActiveIndexes", arg("address"))
      .method("_hasTimerSubscribedPort", arg("address"), arg("port"))
      .method("_startTimerListener", arg("address"), arg("tmr"), arg("adrs"), arg("dtMs"), arg("netAddr"))
      .method("_stopTimerListener", arg("address"), arg("tmr"), arg("adrs"), arg("netAddr"))
      .method("_getEventListenerAddrPorts", arg("netAddr"))
      .method("_hasEventSubscribedPort", arg("address"), arg("port"))
      .method("_startEventListener", arg("address"), arg("port"), arg("netAddr"))
      .method("_stopEventListener", arg("address"), arg("port"), arg("netAddr"))
      .staticmethod("_hasSubscribedPort", arg("address"), arg("port"), arg("portList"))
      .method("_eventListener", arg("netAddr"), arg("sock"))
      .method("_processTimer", arg("evnum"), arg("pload"), arg("addr"))
      .method("_timerPush", arg("addr"), arg("evnum"), arg("tmr"), arg("counter"), arg("pdIn"), arg("data"),
              arg("logger"))
      .method("_getTlgValue", arg("address"), arg("adr"), arg("stat"), arg("data") = none, arg("auth") = none,
              arg("cid") = -1, arg("noLock") = false)
      .method("_getTlgMulti", arg("address"), arg("adrs"), arg("stat"), arg("auth") = none, arg("cid") = -1,
              arg("base") = "", arg("strip") = none, arg("noLock") = false)
      .method("_getTlgData", arg("address"), arg("adr"), arg("stat"), arg("data") = none, arg("auth") = none,
              arg("cid") = -1, arg("noLock") = false)
      .method("_setTlgValueStr", arg("address"), arg("adr"), arg("stat"), arg("value"), arg("auth") = none,
              arg("cid") = -1, arg("duration") = none, arg("noLock") = false)
      .method("_setTlgValue", arg("address"), arg("adr"), arg("stat"), arg("value"), arg("auth") = none,
              arg("cid") = -1, arg("duration") = none, arg("noLock") = false)
      .method("_getTlg", arg("address"), arg("adr"), arg("stat"), arg("data") = none, arg("auth") = none,
              arg("cid") = -1, arg("noLock") = false)
      .method("_sendRcv", arg("address"), arg("data"), arg("stat") = none, arg("auth") = none,
              arg("noLock") = false, arg("timeout") = 0, arg("wait") = 0);
}

void bindIfmIpMasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "IfmIpMasterDriver")
      .method("__init__", arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .method("connect", arg("options") = none, arg("check") = false, arg("activatePorts") = true)
      .method("connected")
      .method("disconnect", arg("options") = none, arg("force") = false, arg("removeDriverOrigin") = false,
              arg("check") = false)
      .method("getMasterInfo")
      .method("getStatusEventAvailable", arg("port") = none)
      .method("getStatusPdInvalid", arg("port"))
      .method("streamProcessDataStartCmd", arg("port"), arg("sampleTimeMs") = 100,
              arg("timedSampling") = none)
      .method("parseStreamProcessDataCmd", arg("data"), arg("finish"))
      .method("streamProcessDataStopCmd")
      .method("disableEventChecking")
      .method("enableEventChecking")
      .method("_hasData")
      .method("_checkMasterComm", arg("stat"))
      .method("_processEvent", arg("port"), arg("ret"), arg("address"), arg("parseRawEvent"),
              arg("processMasterEvents") = none, arg("store") = true)
      .method("_getSubscriptionCallback", arg("callbackAddr"))
      .method("_initEventCallbackIp")
      .method("_getEventCallbackAddr")
      .method("_startEventCallback")
      .method("_stopEventCallback", arg("disconnect") = false)
      .method("_hasEventListener", arg("port"))
      .method("_addEventListener", arg("port"))
      .method("_removeEventListener", arg("port"))
      .method("_startPdListener", arg("ports"), arg("dtMs"))
      .method("_disableSmobAll", arg("stat"))
      .method("_unsubscribeTimers")
      .method("_unsubscribeSmobTimer")
      .method("_stopPdListener", arg("ports"))
      .method("_hasTimerListener", arg("idx"))
      .method("_addTimerListener", arg("idx"), arg("adrs"), arg("dtMs"), arg("netAddr"))
      .method("_removeTimerListener", arg("idx"), arg("adrs"), arg("netAddr"))
      .method("_resubscribeTimer", arg("idx"), arg("netAddr"), arg("add") = none, arg("remove") = none)
      .staticmethod("getMinEventCheckPeriod");
}

void bindIfmIp(qv::ClassDef& c) {
  vend::pendingIpDevice(c, "IfmIp");
}

}  // namespace vend::ifm
