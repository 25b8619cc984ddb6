// vivod_ip_base.cpp — ViVodIpCommDriver and ViVodIpBaseDriver: set-up of the one UDP socket (local port
// 5010) and the per-master tables, options, master events, discovery of every master that answers,
// master information and opening master drivers.
// Tests: tests/vendors/test_vivod_ip_base.py.
#include "framework/base_driver/family_open.hpp"
#include "vendors/vivod/vivod.hpp"

namespace vend::vivod::ip_base {

using namespace pybind11::literals;

constexpr int kPort = 5010;
// A discovery pass may take several masters' answers at once; each ask of the ones not yet read
// is bounded so a master answering over and over cannot keep a discovery going.
constexpr int kFollowUps = 4;

py::object commInit(py::object self) {
  qv::global("IpCommDriver").attr(QV_ID("__init__"))(self);
  return py::none();
}

py::object retriesOf(py::object value) {
  return qv::builtin("max")(qv::builtin("int")(value), 1);
}

py::object refreshOptions(py::object self, py::object options) {
  if (options.is_none()) options = py::dict();
  qv::global("IoddBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  qv::global("EthBaseDriver").attr(QV_ID("refreshOptions"))(self, options);
  if (qv::contains(options, py::str("timeout"))) {
    self.attr(QV_ID("_udpTimeout")) = options[py::str("timeout")];
    qv::withThreadLock(self, [&] {
      py::object sock = self.attr(QV_ID("_udp"));
      if (!sock.is_none()) sock.attr(QV_ID("settimeout"))(self.attr(QV_ID("_udpTimeout")));
    });
  }
  const char* keys[][2] = {{"discoverRetries", "_discoverRetries"},
                           {"sendRetries", "_sendRetries"},
                           {"receiveRetries", "_recvRetries"}};
  for (auto& [key, field] : keys) {
    if (qv::contains(options, py::str(key))) self.attr(field) = retriesOf(options[py::str(key)]);
  }
  return py::none();
}

py::object init(py::object self, py::object driverPaths, py::object options, py::object portNumbering) {
  if (options.is_none()) options = py::dict();
  self.attr(QV_ID("_active")) = false;
  qv::global("IoddBaseDriver").attr(QV_ID("__init__"))(self, driverPaths, options, portNumbering);
  fw::base_driver::FamilyOpen opening(self);
  py::object registry = qv::commonDrivers();
  for (const char* name :
       {"_readBuffer", "_hasConnErr", "lastConnTime", "_pdIn", "_pdInTime", "_streamDiscard", "_pdSampleTimeMs"})
    self.attr(name) = py::dict();
  self.attr(QV_ID("_discoverHeard")) = py::none();
  qv::global("ViVodIpCommDriver").attr(QV_ID("__init__"))(self);
  qv::global("UdpBaseDriver").attr(QV_ID("__init__"))(self, kPort, driverPaths, options, "timeout"_a = 2.1);
  self.attr(QV_ID("_version")) = "1.9.2";
  self.attr(QV_ID("_build")) = "0001";
  self.attr(QV_ID("_datum")) = "2026/02/02";
  qv::callMethod(self, QV_ID("initUdp"), kPort);
  exchange::stampArrivals(self.attr(QV_ID("_udp")));
  self.attr(QV_ID("_active")) = true;
  self.attr(QV_ID("_discoverRetries")) = 3;
  self.attr(QV_ID("_sendRetries")) = 3;
  self.attr(QV_ID("_recvRetries")) = 3;
  qv::callMethod(self, QV_ID("refreshOptions"), options);
  registry.attr(QV_ID("addBaseDriver"))(self);
  return py::none();
}

py::object _checkAndStopStreaming(py::object, py::object) {
  return py::none();
}

py::object _processMasterEventsState(py::object self, py::object mode, py::object code, py::object instance,
                                     py::object address, py::object port) {
  qv::global("ViVodMasterDriver")
      .attr(QV_ID("_processMasterViVodEventsState"))(mode, code, instance, address, port,
                                                     self.attr(QV_ID("_wrongDevice"))[address],
                                                     self.attr(QV_ID("_lostDevice"))[address]);
  return py::none();
}

// ---------------------------------------------------------------- discovery

py::bytes discoveryRequest() {
  std::string payload;
  for (int b = 0xFF; b >= 0xEC; --b) payload.push_back(static_cast<char>(b));
  return py::bytes(payload);
}

// Events and process data of known masters that come during discovery go where they belong.
py::object _processDiscoverRet(py::object self, py::object data, py::object addr) {
  bool complete = qv::compare(data, py::bytes("0"), Py_EQ);
  if (!complete) exchange::dispatchUnasked(self, data, addr);
  return py::make_tuple(data, py::bool_(complete));
}

// A master found by this discovery keeps sending: its events and process data go where they belong.
py::object _processDiscoverFound(py::object self, py::object data, py::object addr) {
  exchange::dispatchUnasked(self, data, addr);
  return py::none();
}

py::object _processDiscoverData(py::object self, py::object, py::object addr, py::object) {
  exchange::drainPending(self, addr);
  py::object info;
  try {
    info = self.attr(QV_ID("getMasterInfo"))(addr, py::none(), "noLock"_a = true);
  } catch (py::error_already_set& e) {
    if (!wire::isTimeout(e)) throw;
    qv::log("warning", "Failed connection to %s %s: %s (try reconnect WiFi)",
            self.attr(QV_ID("driverName"))(), addr, e.value());
    return py::none();
  }
  py::list items;
  for (const char* key : {"MAC Address", "Firmware Version", "Vendor ID", "Device ID", "Application Tag",
                          "Vendor Name", "Product Name", "Product Code", "Serial Number"})
    items.append(qv::getOr(info, py::str(key), py::none()));
  return py::tuple(items);
}

// The discovery loop gives one record for a single address asked, else a list.
py::list bridgesOf(py::object found) {
  if (py::isinstance<py::list>(found)) return found;
  py::list out;
  if (!found.is_none()) out.append(found);
  return out;
}

py::list addressesOf(const py::list& bridges) {
  py::list out;
  for (py::handle b : bridges) out.append(b.attr(QV_ID("address")));
  return out;
}

// Masters whose answer another master's information read met: asked once more, each by itself.
py::list unheard(py::object self, py::object address, const py::list& known) {
  py::list asks;
  py::object heard = self.attr(QV_ID("_discoverHeard"));
  for (py::handle sender : heard) {
    if (qv::contains(known, sender)) continue;
    if (qv::truthy(address) && !qv::contains(address, sender)) continue;  // a list: only its addresses
    asks.append(sender);
  }
  heard.attr(QV_ID("clear"))();
  return asks;
}

py::object discover(py::object self, py::object address, py::object options, py::object match) {
  py::bytes request = discoveryRequest();
  // The discovery's own receive knows no arrival times: what waits is sorted first, with them.
  qv::withThreadLock(self, [&] { exchange::drainUnasked(self); });
  self.attr(QV_ID("_discoverHeard")) = py::list();
  try {
    py::object found = qv::callMethod(self, QV_ID("_udpDiscover"), request, address, options, match);
    bool single = PyUnicode_Check(address.ptr()) != 0;
    if (!single) {
      py::list all = bridgesOf(found);
      for (int round = 0; round < kFollowUps; ++round) {
        py::list asks = unheard(self, address, addressesOf(all));
        if (py::len(asks) == 0) break;
        for (py::handle b :
             bridgesOf(qv::callMethod(self, QV_ID("_udpDiscover"), request, asks, options, match)))
          all.append(b);
      }
      found = all;
    }
    self.attr(QV_ID("_discoverHeard")) = py::none();
    return found;
  } catch (...) {
    self.attr(QV_ID("_discoverHeard")) = py::none();
    throw;
  }
}

// ---------------------------------------------------------------- master information

py::object _getMasterInfo(py::object self, py::object address, py::object stat, py::object,
                          py::object noLock) {
  py::object serial = qv::callMethod(self, QV_ID("_writeCmd"), address, 0x20, stat, py::bytes(), noLock);
  auto text = [&](int cmd) { return qv::callMethod(self, QV_ID("_readCmdStr"), address, cmd, stat, noLock); };
  py::object product = text(0x21);
  py::object vendor = text(0x22);
  py::object stack = text(0x23);
  py::object firmware = text(0x24);
  py::dict info;
  info["Address"] = address;
  info["MAC Address"] = py::none();
  info["Vendor ID"] = py::none();
  info["Device ID"] = py::none();
  info["Serial Number"] = serial.attr(QV_ID("hex"))();
  info["Vendor Name"] = vendor;
  info["Product Name"] = product;
  info["Product Code"] = py::none();
  info["Firmware Version"] = firmware;
  info["Stack Version"] = stack;
  info["Hardware-Revision"] = py::none();
  info["Application Tag"] = py::none();
  self.attr(QV_ID("_masterInfo")) = info;
  return std::move(info);
}

py::object getMasterInfo(py::object self, py::object address, py::object stat, py::object noLock) {
  py::object info = qv::callMethod(self, QV_ID("_getMasterInfo"), address, stat, py::none(), noLock);
  qv::callMethod(self, QV_ID("_registerMasterIp"), address);
  return info;
}

py::object getMaster(py::object self, py::object target, py::object options, py::object connect) {
  py::object opts = qv::callMethod(self, QV_ID("getOptions"), options);
  try {
    return qv::global("ViVodIpMasterDriver")(self, target, opts, connect);
  } catch (py::error_already_set& e) {
    if (!wire::isTimeout(e)) throw;
    qv::raiseT("CouldNotOpenMasterException", py::str(e.value()));
  }
}

}  // namespace vend::vivod::ip_base

namespace vend::vivod {

// Tests: tests/vendors/test_vivod_ip_base.py.
void bindViVodIpCommDriverBodies(qv::ClassDef& c) {
  c.def("__init__", ip_base::commInit);
}

void bindViVodIpBaseDriverBodies(qv::ClassDef& c) {
  namespace op = ip_base;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", op::init, arg("driverPaths") = none, arg("options") = none, arg("portNumbering") = 0)
      .def("getMaster", op::getMaster, arg("target"), arg("options") = none, arg("connect") = false,
           "Get master at the specified target.\nReturns a new ViVodIpMasterDriver for `target` with the "
           "driver's options merged with `options`, connected when `connect` is true. Raises "
           "CouldNotOpenMasterException when the master does not answer in time, DriverException when a "
           "master driver is registered for the address already.")
      .def("getMasterInfo", op::getMasterInfo, arg("address"), arg("stat"), arg("noLock") = false,
           "Reads the master's serial number, product, vendor, stack and firmware texts at `address` over "
           "UDP and registers the address; returns them as a dict (the fields the master cannot give are "
           "None).\nRaises TimeoutError when the master does not answer, DriverException when it refuses a "
           "command.")
      .def("_getMasterInfo", op::_getMasterInfo, arg("address"), arg("stat"), arg("options") = none,
           arg("noLock") = false)
      .def("discover", op::discover, arg("address") = none, arg("options") = none, arg("match") = none,
           "Discover masters.\nBroadcasts the vi-Vod discovery request (`address` None: on all host "
           "interfaces), asks the masters whose answers crossed another's once more, and reads each "
           "master's information; returns one IoddMasterBridge for an address text found, else a list of "
           "them.")
      .def("refreshOptions", op::refreshOptions, arg("options"),
           "Refresh driver options\nReads \"timeout\" (applied to the open socket), \"discoverRetries\", "
           "\"sendRetries\" and \"receiveRetries\" (each at least 1) from `options`; returns None.")
      .def("_processDiscoverRet", op::_processDiscoverRet, arg("data"), arg("addr"))
      .def("_processDiscoverFound", op::_processDiscoverFound, arg("data"), arg("addr"))
      .def("_processMasterEventsState", op::_processMasterEventsState, arg("mode"), arg("code"),
           arg("instance"), arg("address"), arg("port"))
      .def("_processDiscoverData", op::_processDiscoverData, arg("data"), arg("addr"), arg("options") = none)
      .def("_checkAndStopStreaming", op::_checkAndStopStreaming, arg("stat"));
  bindViVodIpExchange(c);
}

}  // namespace vend::vivod
