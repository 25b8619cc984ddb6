// pending.cpp — the operations of the RIR transport classes (RIR-IP, Balluff, RIR-USB), declared with
// their signatures and defaults; each raises NotImplementedYet naming itself until the family's bodies
// replace it.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/rir/rir.hpp"

namespace vend::rir {

using py::arg;

void bindRirIpCommDriver(qv::ClassDef& c) {
  vend::Pending(c, "RirIpCommDriver").method("__init__");
}

void bindRirIpBaseDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "RirIpBaseDriver")
      .method("__init__", arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .method("close")
      .method("getMaster", arg("target"), arg("options") = none, arg("connect") = false)
      .method("discover", arg("address") = none, arg("options") = none, arg("match") = none)
      .method("_processDiscoverRet", arg("data"), arg("addr"))
      .method("_processDiscoverData", arg("data"), arg("addr"), arg("options") = none)
      .method("discoveryBlink", arg("target"))
      .method("getMasterInfo", arg("address"), arg("stat"))
      .method("readEvent", arg("address"), arg("port") = none, arg("timeout") = 0)
      .method("getStatusEventAvailable", arg("address"), arg("port") = none, arg("numPorts") = 0)
      .method("refreshOptions", arg("options"))
      .method("_processStream", arg("addr"), arg("data"))
      .method("_checkAndStopStreaming", arg("stat"))
      .method("_streamProcessDataStopCmd", arg("addr"), arg("port"))
      .method("_sendRIR", arg("address"), arg("bytesdata"), arg("stat"), arg("wait") = 0)
      .method("_sendTMGnoLock", arg("address"), arg("bytesdata"), arg("stat"), arg("wait") = 0)
      .method("_sendTMGdata", arg("address"), arg("data"), arg("wait") = 0)
      .method("_recvRIR", arg("address"), arg("stat"), arg("readStream") = false)
      .method("_processRIR", arg("address"), arg("data"), arg("stat"), arg("confCode") = none,
              arg("wait") = 0, arg("raiseErr") = true, arg("errStr") = none, arg("iodd") = none,
              arg("retPort") = none, arg("noLock") = false)
      .staticmethod("_processTMGmsg", arg("ret"), arg("confCode"), arg("retPort"))
      .method("_checkUpdateEvents", arg("address") = none)
      .staticmethod("isMasterEventCode", arg("code"))
      .staticmethod("getMasterEventName", arg("code"), arg("mode") = none)
      .staticmethod("_getMasterInfo", arg("data"), arg("address"));
}

void bindRirIpMasterCommands(qv::ClassDef& c) {
  vend::Pending(c, "RirIpMasterDriver.RirIpMasterCommands")
      .method("__init__", arg("master"))
      .method("factoryReset", arg("password"))
      .method("setRTC");
}

void bindRirIpMasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "RirIpMasterDriver")
      .method("__init__", arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .method("connect", arg("options") = none, arg("check") = false, arg("activatePorts") = true)
      .method("connected")
      .method("disconnect", arg("options") = none, arg("force") = false, arg("removeDriverOrigin") = false,
              arg("check") = false)
      .method("getMasterInfo")
      .method("getDataStorage", arg("port"), arg("iodd") = none)
      .method("setDataStorage", arg("port"), arg("vid"), arg("did"), arg("chksum"), arg("indexList"),
              arg("dsdata"), arg("ds0"), arg("iodd") = none)
      .method("readEvent", arg("port") = none, arg("timeout") = 0)
      .method("getStatusEventAvailable", arg("port") = none)
      .method("disableEventChecking")
      .method("enableEventChecking")
      .method("getIoddMasterBridge")
      .method("streamProcessDataStopCmd")
      .method("_activatePorts", arg("ports") = none, arg("options") = none, arg("noLock") = false)
      .method("_setDataStorageChunk", arg("port"), arg("cnt"), arg("data"), arg("stat"), arg("iodd") = none)
      .method("_hasData")
      .method("_checkRefreshConnection")
      .method("_sendConnectCmd")
      .method("_processTMGmsg", arg("ret"), arg("confCode"), arg("retPort") = none)
      .method("_processRIR", arg("data"), arg("stat"), arg("confCode") = none, arg("wait") = 0.001,
              arg("raiseErr") = true, arg("errStr") = none, arg("iodd") = none, arg("retPort") = none,
              arg("noLock") = false)
      .method("_sendTMGdata", arg("data"), arg("wait") = 0)
      .method("_recvRIR", arg("stat"), arg("readStream") = false)
      .method("__repr__");
}

void bindBalluffMasterCommandsV1(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "BalluffMasterDriver.BalluffMasterCommandsV1")
      .method("configNames", arg("name") = none, arg("location") = none, arg("contact") = none)
      .method("login", arg("password"))
      .method("logout")
      .method("reboot")
      .method("getLog")
      .method("clearLog")
      .method("getStatus", arg("decode") = true);
}

void bindBalluffMasterCommandsV2(qv::ClassDef& c) {
  vend::Pending(c, "BalluffMasterDriver.BalluffMasterCommandsV2")
      .method("getRTC", arg("format") = "%Y-%m-%d %H:%M:%S");
}

void bindBalluffMasterDriver(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "BalluffMasterDriver")
      .method("__init__", arg("baseDrv"), arg("address") = none, arg("options") = none,
              arg("connect") = false)
      .method("getDriverInfo")
      .method("getMasterWebServerInfo")
      .method("getMasterInfo")
      .method("_getHtml", arg("addr"), arg("encoding") = "UTF-8", arg("errors") = "strict")
      .method("_postHtmlRaw", arg("addr"), arg("data"), arg("auth") = none)
      .method("_postHtml", arg("addr"), arg("data"), arg("auth") = none)
      .method("_getJson", arg("addr"))
      .staticmethod("_findLineData", arg("lines"), arg("name"), arg("addLines"), arg("prefix"), arg("suffix"),
                    arg("maxLines") = 3);
}

void bindRirIp(qv::ClassDef& c) {
  vend::pendingIpDevice(c, "RirIp");
}

}  // namespace vend::rir
