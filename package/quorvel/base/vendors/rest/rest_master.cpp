// rest_master.cpp — RestMasterDriver: construction, the request wrappers, the path builders, the
// printable form, parameter read and write, device identification, port count and activation hooks,
// events and streaming; RestIpMasterDriver: construction with its commands flavour, connect and
// disconnect. Tests: tests/vendors/test_rest_master.py, test_rest_events.py.
#include "vendors/common/master_init.hpp"
#include "vendors/rest/rest.hpp"
#include "vendors/rest/rest_text.hpp"

namespace vend::rest::master {

using namespace pybind11::literals;

namespace {

py::object restMaster() {
  return qv::cls("RestMasterDriver");
}

py::object restComm() {
  return qv::cls("RestCommDriver");
}

// A number in decimal; anything else as its text with every reserved byte escaped.
py::str segment(py::handle value) {
  // Escaping keeps a slash inside an alias from opening another level of the path; numbers hold no
  // reserved characters and skip that step.
  if (PyLong_Check(value.ptr())) return py::str(value);
  return py::str(::rest::escapeSegment(py::str(value).cast<std::string>()));
}

py::object format() {
  return restComm().attr(QV_ID("FORMAT"));
}

}  // namespace

// ---- paths

py::object getBaseAdr(py::object base) {
  if (base.is_none()) return py::str("/iolink/v1/");
  std::string b = py::str(base);
  // The leading slash has to be added first: it makes the text non-empty, which back() on the next
  // line requires. "api" becomes "/api/", and an empty base ends as "/".
  if (b.rfind("/", 0) != 0) b = "/" + b;
  if (b.back() != '/') b += "/";
  return py::str(b);
}

py::object getGatewayAdr() {
  // The gateway paths take no base argument, so they stand under the default base.
  return restMaster().attr(QV_ID("_getBaseAdr"))() + py::str("gateway/");
}

py::object getGatewayEventAdr() {
  return restMaster().attr(QV_ID("_getGatewayAdr"))() + py::str("events");
}

py::object getMastersAdr(py::object base) {
  return restMaster().attr(QV_ID("_getBaseAdr"))(base) + py::str("masters");
}

py::object getMasterAdr(py::object masterNumber, py::object base) {
  return restMaster().attr(QV_ID("_getMastersAdr"))(base) + py::str("/") + segment(masterNumber) + py::str("/");
}

// Address of a port below its master: port 0 of master 1 with the default base gives
// "/iolink/v1/masters/1/ports/1/".
py::object getPortAdr(py::object port, py::object masterNumber, py::object base) {
  // The driver counts ports from 0, the REST paths from 1. A port given as text is taken as the
  // path writes it and is not shifted.
  if (!PyUnicode_Check(port.ptr())) port = port + py::int_(1);
  return restMaster().attr(QV_ID("_getMasterAdr"))(masterNumber, base) + py::str("ports/") + segment(port) +
         py::str("/");
}

py::object getDsAdr(py::object port) {
  return restMaster().attr(QV_ID("_getPortAdr"))(port) + py::str("datastorage");
}

py::object getDevsAdr(py::object base) {
  return restMaster().attr(QV_ID("_getBaseAdr"))(base) + py::str("devices/");
}

// Accepts a device alias as text, a port number of master 1, or a pair of master number and port.
// Port 0 gives "devices/master1port1/" and the pair (2, 3) gives "devices/master2port4/" below the
// base: the port is shifted by one, the master number is not.
py::object getDevAdr(py::object alias, py::object base) {
  py::object name;
  if (PyUnicode_Check(alias.ptr())) {
    name = segment(alias);
  } else {
    py::object masterNumber = py::int_(1);
    py::object port = alias;
    if (PyTuple_Check(alias.ptr())) {
      // The length is checked by hand before indexing, since a longer tuple would otherwise lose
      // its further entries without a word.
      py::tuple pair = py::reinterpret_borrow<py::tuple>(alias);
      // (masterNumber, port) = alias, with the interpreter's words for a tuple of another length
      if (pair.size() > 2) qv::raiseBuiltin("ValueError", "too many values to unpack (expected 2)");
      if (pair.size() < 2)
        qv::raiseBuiltin("ValueError", qv::pformat("not enough values to unpack (expected 2, got %s)", pair.size()));
      masterNumber = pair[0];
      port = pair[1];
    }
    name = py::str("master") + segment(masterNumber) + py::str("port") + segment(port + py::int_(1));
  }
  return restMaster().attr(QV_ID("_getDevsAdr"))(base) + name + py::str("/");
}

py::object getIolEventAdr(py::object port) {
  return restMaster().attr(QV_ID("_getDevAdr"))(port) + py::str("events");
}

// The published API spells the resource "blockparameterization".
py::object getBlockAdr(py::object port) {
  return restMaster().attr(QV_ID("_getDevAdr"))(port) + py::str("blockparameterization");
}

py::object getParamAdr(py::object index, py::object subIdx) {
  py::object adr = py::str("parameters/") + segment(index);
  // Sub-index 0 stands for the whole parameter and has no path level of its own: index 24 gives
  // "parameters/24/value", and with sub-index 2 "parameters/24/subindices/2/value".
  if (qv::compare(subIdx, py::int_(0), Py_GT)) adr = adr + py::str("/subindices/") + segment(subIdx);
  return adr + py::str("/value");
}

// ---- construction, requests, printable form

py::object init(py::object self, py::object baseDrv, py::object address, py::object options, py::object connect,
                py::object numPorts) {
  // These attributes are set before the common constructor runs, so that code reached from it
  // finds them. The address used for requests stays None here; the IP master fills it in after
  // this constructor.
  self.attr(QV_ID("_commAddr")) = py::none();
  self.attr(QV_ID("_auth")) = py::none();
  self.attr(QV_ID("_tree")) = py::none();
  self.attr(QV_ID("_pdOutValid")) = true;
  // Both tables stay None until _getNumPorts has learned the number of ports.
  self.attr(QV_ID("_cqIqInStates")) = py::none();
  self.attr(QV_ID("_cqIqOutStates")) = py::none();
  qv::global("CommonMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, address, options, connect, numPorts);
  return py::none();
}

// The request wrappers, this one and the three below, add what belongs to this master (address,
// send function, credentials) and leave the work to the static functions of RestCommDriver. Since
// the three attributes are read at each call, a changed value counts from the next request on.
py::object getTlg(py::object self, py::object adr, py::object st, py::object data, py::object iodd,
                  py::object noLock, py::object timeout, py::object req) {
  // req is passed by keyword; the values before it go by position, so their order has to match the
  // parameters of the called function.
  return qv::callKw(restComm().attr(QV_ID("_getTlg")), {QV_ID("req")}, self.attr(QV_ID("_commAddr")),
                    self.attr(QV_ID("_sendRcv")), adr, st, data, self.attr(QV_ID("_auth")), iodd, noLock, timeout, req);
}

py::object getTlgWithNoneCode(py::object self, py::object adr, py::object st, py::object noneCode, py::object data,
                              py::object iodd, py::object noLock, py::object timeout) {
  return restComm().attr(QV_ID("_getTlgWithNoneCode"))(self.attr(QV_ID("_commAddr")), self.attr(QV_ID("_sendRcv")),
                                                        adr, st, noneCode, data, self.attr(QV_ID("_auth")), iodd,
                                                        noLock, timeout);
}

py::object setTlgValue(py::object self, py::object adr, py::object st, py::object value, py::object iodd,
                       py::object noLock) {
  return restComm().attr(QV_ID("_setTlgValue"))(self.attr(QV_ID("_commAddr")), self.attr(QV_ID("_sendRcv")), adr,
                                                st, value, self.attr(QV_ID("_auth")), iodd, noLock);
}

py::object setTlgValueStr(py::object self, py::object adr, py::object st, py::object value, py::object iodd,
                          py::object noLock) {
  return restComm().attr(QV_ID("_setTlgValueStr"))(self.attr(QV_ID("_commAddr")), self.attr(QV_ID("_sendRcv")),
                                                   adr, st, value, self.attr(QV_ID("_auth")), iodd, noLock);
}

py::object repr(py::object self) {
  py::dict content;
  // An invalid driver is answered before anything else is read from it.
  if (!qv::truthy(self.attr(QV_ID("isValid"))())) {
    content["IoddMasterDriver"] = "invalid";
    return qv::jsonDumps(content);
  }
  // Printing a master whose information is not cached yet therefore calls getMasterInfo, which for
  // the IP master asks the base driver and fills the cache.
  if (!qv::truthy(self.attr(QV_ID("_masterInfo")))) self.attr(QV_ID("getMasterInfo"))();
  py::object undef = qv::T("undefIfNone");
  py::object modes = self.attr(QV_ID("_portModes"));
  py::object portInfo = modes;
  if (qv::truthy(modes)) {
    py::list texts;
    // Port modes are objects that JSON cannot represent, so they go in as text; entries that are
    // text already stay as they are.
    for (py::handle m : modes) texts.append(PyUnicode_Check(m.ptr()) ? py::reinterpret_borrow<py::object>(m) : py::str(m));
    portInfo = texts;
  }
  py::dict inner;
  inner["address"] = self.attr(QV_ID("address"));
  inner["driverInfo"] = undef(self.attr(QV_ID("getDriverInfo"))());
  inner["masterInfo"] = undef(self.attr(QV_ID("_masterInfo")));
  inner["portInfo"] = undef(portInfo);
  inner["connected"] = self.attr(QV_ID("connected"))();
  content["IoddMasterDriver"] = inner;
  return qv::jsonDumps(content);
}

// ---- parameters and identification

// Parameter values travel as a bare array of byte values; a number alone would give that many zero bytes.
py::bytes bytesOfValue(py::handle value) {
  if (!PyList_Check(value.ptr())) qv::raiseBuiltin("TypeError", qv::pformat("Parameter answer is no byte array: %r", value));
  // The list [1, 255] becomes two bytes; an entry outside 0 to 255 makes bytes() raise ValueError.
  return qv::builtin("bytes")(value);
}

py::object read(py::object self, py::object port, py::object index, py::object subIdx, py::object st,
                py::object iodd, py::object) {
  // Without a statistics argument the one belonging to this port is used; write does the same.
  if (!qv::truthy(st)) st = qv::stat(self, port);
  // Device path, parameter path and the FORMAT suffix are joined here; write sends its address
  // without that suffix.
  py::object adr = restMaster().attr(QV_ID("_getDevAdr"))(port) +
                   restMaster().attr(QV_ID("_getParamAdr"))(index, subIdx) + format();
  py::object answer = qv::callMethodKw(self, QV_ID("_getTlg"), {QV_ID("iodd")}, adr, st, iodd);
  return bytesOfValue(answer);
}

py::object write(py::object self, py::object port, py::object index, py::object subIdx, py::object data,
                 py::object st, py::object iodd) {
  if (!qv::truthy(st)) st = qv::stat(self, port);
  py::object adr = restMaster().attr(QV_ID("_getDevAdr"))(port) + restMaster().attr(QV_ID("_getParamAdr"))(index, subIdx);
  // Going through bytes() first accepts bytes, bytearray or a list of numbers and refuses values
  // above 255 before anything is sent; the list is what JSON can carry.
  py::object value = qv::builtin("list")(qv::builtin("bytes")(data));
  try {
    // The body is the bare byte array, as the published API defines it.
    qv::callMethodKw(self, QV_ID("_getTlg"), {QV_ID("iodd")}, adr, st, value, iodd);
  } catch (py::error_already_set& e) {
    // Only RequestException turns into a returned error code. Other errors, such as a device's
    // refusal raised as a different exception, go on to the caller.
    if (!e.matches(qv::T("RequestException"))) throw;
    return py::getattr(e.value(), QV_ID("code"), py::int_(0));
  }
  return py::int_(0);
}

// Reads the identification of each selected port in turn. The two unnamed arguments are not used.
py::object getDeviceInfo(py::object self, py::object ports, py::object, py::object) {
  py::list portList = qv::callMethod(self, QV_ID("_parsePorts"), ports);
  py::list result;
  for (py::handle p : portList) {
    py::object port = py::reinterpret_borrow<py::object>(p);
    py::object entry = py::dict();
    // Each port has its own try, so a port without a device yields an empty dict and the ports
    // after it are still read.
    try {
      py::object adr = restMaster().attr(QV_ID("_getDevAdr"))(port) + py::str("identification");
      entry = qv::callMethod(self, QV_ID("_getTlg"), adr, qv::stat(self, port));
    } catch (py::error_already_set& e) {
      // KeyboardInterrupt and SystemExit do not derive from Exception; they pass through instead
      // of being taken for a failed read.
      if (!e.matches(PyExc_Exception)) throw;
      qv::log("debug", "%s, port %s: read device info: %s", self.attr(QV_ID("address")), port, e.value());
      entry = py::dict();
    }
    result.append(entry);
  }
  // The shape follows the request: port 2 gives a dict, the list [2] a list with one dict. With
  // ports left at None, a selection of a single port gives a dict too.
  if (result.size() == 1 && !qv::isPyList(ports)) return result[0];
  return std::move(result);
}

// ---- port count and activation hooks

py::object getNumPorts(py::object self, py::object) {
  // Asks master 1 for its capabilities, checks the count, reads the port modes and then sizes the
  // tables kept per port. Other methods index _portModes by port, so this has to run before them.
  py::object adr = restMaster().attr(QV_ID("_getMasterAdr"))(1) + py::str("capabilities");
  py::object caps = qv::callMethod(self, QV_ID("_getTlg"), adr, qv::stat(self, py::int_(-1)));
  if (!PyDict_Check(caps.ptr()))
    qv::raiseBuiltin("TypeError", qv::pformat("%s: capabilities answer is no object", self.attr(QV_ID("address"))));
  if (!qv::contains(caps, py::str("numberOfPorts")))
    qv::raiseBuiltin("KeyError", qv::pformat("%s: capabilities answer without \"numberOfPorts\"", self.attr(QV_ID("address"))));
  // The count is checked for zero, type and sign. Since bool is a subclass of int in Python, true
  // would pass as one port without the separate test.
  py::object n = caps[py::str("numberOfPorts")];
  // a count that is no positive whole number would size every port table wrongly
  if (!qv::truthy(n) || !PyLong_Check(n.ptr()) || PyBool_Check(n.ptr()) || qv::compare(n, py::int_(0), Py_LT))
    qv::raiseT("MasterMalfunctionException", self);
  qv::log("debug", "%s: %s ports detected", self.attr(QV_ID("address")), n);
  long count = static_cast<long>(qv::index(n));
  // Every mode is read before any table is resized, so a failed read leaves them all as they were.
  py::list modes;
  for (long p = 0; p < count; ++p) modes.append(qv::callMethod(self, QV_ID("getPortMode"), p));
  // The status, inspection and DIO tables are replaced only when the count has changed, so reading
  // the same count again keeps their contents.
  if (qv::compare(self.attr(QV_ID("numPorts")), n, Py_NE)) {
    self.attr(QV_ID("numPorts")) = n;
    py::list zeros, inspect, dio;
    for (long p = 0; p < count; ++p) {
      zeros.append(0);
      inspect.append(py::none());
      dio.append(py::none());
    }
    self.attr(QV_ID("_status")) = zeros;
    self.attr(QV_ID("_inspLevels")) = inspect;
    self.attr(QV_ID("_dioModes")) = dio;
  }
  // The activation flags are collected before either table is assigned, so an error in activated()
  // leaves the old modes and flags together.
  py::list activated;
  for (py::handle m : modes) activated.append(m.attr(QV_ID("activated"))());
  self.attr(QV_ID("_portModes")) = modes;
  self.attr(QV_ID("_portsActivated")) = activated;
  // Unlike the tables above, these two are rebuilt at each call, with three rows of one None per
  // port. Each row is a list of its own; a shared one would show a change in all three rows.
  for (const char* table : {"_cqIqInStates", "_cqIqOutStates"}) {
    py::list rows;
    for (int r = 0; r < 3; ++r) {
      py::list row;
      for (long p = 0; p < count; ++p) row.append(py::none());
      rows.append(row);
    }
    self.attr(table) = rows;
  }
  return py::none();
}

py::object getPortStatus(py::object self, py::object port, py::object noLock) {
  py::object adr = restMaster().attr(QV_ID("_getPortAdr"))(port) + py::str("status");
  // noLock goes by keyword because data and iodd stand before it in _getTlg and keep their
  // defaults.
  return self.attr(QV_ID("_getTlg"))(adr, qv::stat(self, port), "noLock"_a = noLock);
}

// A port is active when its device is online in IO-Link mode; the device ID comes from its
// identification.
py::object isPortActive(py::object self, py::object port, py::object noLock) {
  py::object status = qv::callMethod(self, QV_ID("_getPortStatus"), port, noLock);
  // An answer that is no dict, or has no "statusInfo", counts as not online and is returned with
  // None as its information.
  py::object info = PyDict_Check(status.ptr()) ? qv::getOr(status, py::str("statusInfo"), py::none()) : py::none();
  bool online = qv::compare(info, py::str("DEVICE_ONLINE"), Py_EQ);
  py::object deviceId = py::none();
  // The identification is requested only for a device that is online. When that read fails,
  // getDeviceInfo gives an empty dict, so the port is still reported as active, with None as
  // device ID.
  if (online) {
    py::object ident = qv::callMethod(self, QV_ID("getDeviceInfo"), port);
    if (PyDict_Check(ident.ptr())) deviceId = qv::getOr(ident, py::str("deviceId"), py::none());
  }
  return py::make_tuple(online, deviceId, info);
}

// Answers 0 without a request, whatever the arguments.
py::object checkAndReactivateIolinkMode(py::object, py::object, py::object, py::object, py::object, py::object,
                                        py::object) {
  return py::int_(0);
}

py::object activatePorts(py::object self, py::object ports, py::object options, py::object noLock) {
  return qv::callMethod(self, QV_ID("_activatePortsEx"), ports, options, "auto", noLock);
}

// Bound under several names for which a REST master has nothing to do; among them is
// _readPortModes, since _getNumPorts reads the modes itself.
py::object nothing(py::object) {
  return py::none();
}

py::object notImplementedPort(py::object, py::object, py::object) {
  qv::raiseBuiltin("NotImplementedError");
}

py::object readDsChunkSize(py::object, py::object, py::object, py::object) {
  qv::raiseBuiltin("NotImplementedError");
}

py::object isWrongDevice(py::object, py::object iodd) {
  py::object wrong = iodd.attr(QV_ID("_checkInspectionLevelWrongDev"))();
  // A false result is handed back as it came, not turned into a bool.
  if (!qv::truthy(wrong)) return wrong;
  // A lost device can fail the inspection check as well; it is not counted as a wrong one.
  return py::bool_(!qv::truthy(iodd.attr(QV_ID("_checkLostDev"))()));
}

// ---- events

py::object readEvent(py::object self, py::object port, py::object, py::object timeout, py::object store) {
  // The floor also covers the default of 0: a time-out of 0 or 3 becomes 7.0, one of 10 stays.
  if (qv::compare(timeout, py::float_(7.0), Py_LT)) timeout = py::float_(7.0);
  // The base driver does the reading, because the gateway's events are not separated by port. It
  // gets this master's send function, event timer and port parser to work with.
  return self.attr(QV_ID("baseDrv")).attr(QV_ID("readGatewayEvent"))(
      self.attr(QV_ID("address")), self.attr(QV_ID("_sendRcv")), port, qv::stat(self, py::int_(-1)), timeout, store,
      self.attr(QV_ID("_eventTimer")), self.attr(QV_ID("_parsePorts")));
}

// Tells for each selected port whether an event is waiting. The argument is a list, a single port
// or None for all ports, and the result has the matching shape.
py::object getStatusEventAvailableDirect(py::object self, py::object port) {
  py::list selection;
  if (qv::isPyList(port)) {
    selection = port;
  } else if (port.is_none()) {
    long n = static_cast<long>(qv::index(self.attr(QV_ID("numPorts"))));
    for (long p = 0; p < n; ++p) selection.append(p);
  } else {
    selection.append(port);
  }
  py::object modes = self.attr(QV_ID("_portModes"));
  py::object store = self.attr(QV_ID("baseDrv")).attr(QV_ID("_statusEvents"));
  py::object address = self.attr(QV_ID("address"));
  py::list flags;
  for (py::handle p : selection) {
    bool flag = false;
    // A port that is not activated is answered with false and costs no request.
    if (qv::truthy(modes[p].attr(QV_ID("activated"))())) {
      // Events already held by the base driver are looked up first, under the key (address, port);
      // a request is made only when there is none.
      flag = qv::contains(store, py::make_tuple(address, p));
      if (!flag) {
        // Passes store=true because the caller learns only that an event exists; the event itself
        // is not returned from here.
        py::tuple got = self.attr(QV_ID("readEvent"))(p, "store"_a = true);
        flag = qv::truthy(got[1]);
      }
    }
    flags.append(flag);
  }
  // A single port gives its bare flag; a list or None gives a list, even for a master with one
  // port.
  if (!port.is_none() && !qv::isPyList(port)) return flags[0];
  return std::move(flags);
}

py::object getMasterEventDef() {
  return qv::global("CommonMasterDriver").attr(QV_ID("_masterEvents"))[py::str("STD")];
}

py::object isMasterEventCode(py::object, py::object code) {
  // Looks the code up as a key of the table that getMasterEventName also uses, so the two agree on
  // which codes are known.
  return py::bool_(qv::contains(restMaster().attr(QV_ID("getMasterEventDef"))(), code));
}

py::object getMasterEventName(py::object, py::object code, py::object mode) {
  return qv::global("IoddMasterDriver")
      .attr(QV_ID("getMasterEventNameEx"))(restMaster().attr(QV_ID("getMasterEventDef"))(), code, mode);
}

// ---- streaming

py::object getStreamingSpec(py::object) {
  bool isWin = qv::compare(qv::import("platform").attr(QV_ID("system"))(), py::str("Windows"), Py_EQ);
  // The minimum sample time lies above the maximum of -1, so no sample time fits streaming by the
  // master itself and timed sampling remains. Its shortest period is 50 ms on Windows and 3 ms
  // elsewhere.
  return py::make_tuple(2147483647, 1, -1, isWin ? 50 : 3);
}

py::object streamStart(py::object self, py::object, py::object sampleTimeMs, py::object timedSampling) {
  py::tuple limits = self.attr(QV_ID("getStreamingSpec"))();
  // _checkStreamSetup takes the limits in another order than getStreamingSpec returns them: time
  // scale, minimum, maximum, then the shortest period for timed sampling.
  py::tuple setup = self.attr(QV_ID("_checkStreamSetup"))(sampleTimeMs, limits[1], limits[0], limits[2], limits[3], timedSampling);
  // The third value tells whether timed sampling was chosen; without it there is no way to stream
  // from a REST master.
  if (!qv::truthy(setup[2])) qv::raiseT("NotSupportedError", "REST: only SW streaming available");
  // Sample time times scale gives milliseconds: 100 at scale 1 is returned as (-1, 100).
  return py::make_tuple(-1, setup[0] * setup[1]);
}

py::object refuseStream(py::object, py::object, py::object) {
  qv::raiseT("NotSupportedError");
}

py::object refuseStreamStop(py::object) {
  qv::raiseT("NotSupportedError");
}

// ---- the IP master

py::object commandsClass(py::object info) {
  // Information that is no dict, or has no MAC address, leads to the general commands class.
  py::object mac = PyDict_Check(info.ptr()) ? qv::getOr(info, py::str("Mac Address"), py::str("")) : py::str("");
  std::string m = py::str(mac);
  // The first three bytes of a MAC address identify the manufacturer; two of these prefixes select
  // a commands class of their own, any other keeps the general one.
  const char* name = "RestMasterCommands";
  if (m.rfind("00:19:31:", 0) == 0) name = "BalluffRestMasterCommands";
  else if (m.rfind("00:06:77:", 0) == 0) name = "SickRestMasterCommands";
  return restMaster().attr(name);
}

py::object ipInit(py::object self, py::object baseDrv, py::object address, py::object options, py::object connect) {
  // Starts with a port count of 0, which makes the first connect read the real count.
  restMaster().attr(QV_ID("__init__"))(self, baseDrv, address, options, connect, 0);
  // From here on requests have an address, a send function and a lock. The latter two belong to
  // the base driver and are shared by the masters created on it. They must be set before the
  // information is read and the connection is made below.
  self.attr(QV_ID("_commAddr")) = self.attr(QV_ID("address"));
  self.attr(QV_ID("_sendRcv")) = baseDrv.attr(QV_ID("_sendRcv"));
  self.attr(QV_ID("_commThreadLock")) = baseDrv.attr(QV_ID("_threadLock"));
  // Read before any connect, because the MAC address in the answer decides which commands class
  // this master gets.
  py::object info = baseDrv.attr(QV_ID("getMasterInfo"))(self.attr(QV_ID("address")), py::none());
  self.attr(QV_ID("commands")) = commandsClass(info)(self);
  // Comes last, since a connect made here uses the attributes set above.
  master_init::connectAsAsked(self, options, connect, master_init::ConnectedBy::Method);
  return py::none();
}

// Probes the master, prepares its ports, registers it and starts the event timer. With check only
// the probe and the registration take place, but the master counts as connected afterwards and
// needs a disconnect before it can be connected again.
py::object ipConnect(py::object self, py::object options, py::object check, py::object activatePorts) {
  py::object address = self.attr(QV_ID("address"));
  if (qv::truthy(self.attr(QV_ID("connected"))()))
    qv::raiseT("DriverException", py::str("Master ") + py::str(address) + py::str(" already connected."));
  bool checkOnly = qv::truthy(check);
  double t0 = qv::now();
  // An empty answer means that no master was found. Nothing is registered yet, so this refusal and
  // errors in the port steps below have no registration to undo.
  if (!qv::truthy(self.attr(QV_ID("getMasterInfo"))()))
    qv::raiseT("DriverException", py::str("REST-IP master not found at ") + py::str(address));
  if (!checkOnly) {
    // The count is read when it is still 0; a later connect of the same object keeps the known
    // count and its tables.
    if (!qv::truthy(self.attr(QV_ID("numPorts")))) self.attr(QV_ID("_getNumPorts"))(options);
    if (qv::truthy(activatePorts)) self.attr(QV_ID("_activatePorts"))(py::none(), options);
  }
  // Registered only after the steps that talk to the ports; from here on each failure has to be
  // undone in the handler below.
  qv::commonDrivers().attr(QV_ID("addActiveMasterDriver"))(address, self);
  py::object baseDrv = self.attr(QV_ID("baseDrv"));
  // Remembers whether addConnected succeeded, so that the handler does not remove an entry that
  // was not made.
  bool listed = false;
  try {
    // The time handed over covers the probe, the port count and the activation, all measured from
    // t0.
    if (!checkOnly) self.attr(QV_ID("_connectStat"))(qv::now() - t0);
    self.attr(QV_ID("_connected")) = true;
    baseDrv.attr(QV_ID("addConnected"))(address);
    listed = true;
    if (!checkOnly) {
      // The newest event is marked before the event timer starts, so that an event which comes before
      // the timer's first read is reported, not taken as the marker.
      if (!qv::truthy(baseDrv.attr(QV_ID("_eventReadLastest"))))
        baseDrv.attr(QV_ID("readGatewayEvent"))(address, self.attr(QV_ID("_sendRcv")),
                                                "parsePorts"_a = self.attr(QV_ID("_parsePorts")));
      // The timer is set up, and in the handler stopped, under the thread lock, which the IP
      // master shares with its base driver.
      qv::withThreadLock(self, [&] { return self.attr(QV_ID("_setupEventTimer"))(); });
    }
  } catch (py::error_already_set&) {
    // A failed connect leaves nothing behind: a constructor's first connect has no object to
    // disconnect, and its registrations would keep the address from being opened again.
    qv::withThreadLock(self, [&] { return self.attr(QV_ID("_stopEventTimer"))(); });
    self.attr(QV_ID("_connected")) = false;
    if (listed) baseDrv.attr(QV_ID("removeConnected"))(address);
    qv::commonDrivers().attr(QV_ID("removeActiveMasterDriver"))(address, true);
    // Rethrows the original Python error after the cleanup, so the caller sees why the connect
    // failed.
    throw;
  }
  return py::none();
}

py::object ipConnected(py::object self) {
  return self.attr(QV_ID("_connected"));
}

// Takes back what connect did: default disconnect, connected flag, entry in the base driver, then
// the common disconnect step.
py::object ipDisconnect(py::object self, py::object options, py::object force, py::object removeDriverOrigin,
                        py::object check) {
  py::object address = self.attr(QV_ID("address"));
  // removeDriverOrigin lets the call go on for a master that is not marked as connected.
  if (!qv::truthy(self.attr(QV_ID("connected"))()) && !qv::truthy(removeDriverOrigin))
    qv::raiseT("DriverException", py::str("Master ") + py::str(address) + py::str(" already disconnected."));
  py::object disconnectMaster = qv::global("IoddMasterDriver").attr(QV_ID("_disconnectMaster"));
  // The same function is called twice. This first call, with checkOnly, runs before anything is
  // changed, so an exception from it leaves the master connected; the second call follows once the
  // flag and the base driver's entry are gone.
  disconnectMaster(self, options, force, "checkOnly"_a = true);
  self.attr(QV_ID("_disconnectDefault"))(py::none(), options, check);
  self.attr(QV_ID("_connected")) = false;
  self.attr(QV_ID("baseDrv")).attr(QV_ID("removeConnected"))(address);
  disconnectMaster(self, options, force, removeDriverOrigin);
  return py::none();
}

py::object ipGetMasterInfo(py::object self) {
  py::object info = self.attr(QV_ID("baseDrv")).attr(QV_ID("getMasterInfo"))(self.attr(QV_ID("address")),
                                                                            qv::stat(self, py::int_(-1)));
  // Cached for __repr__, which would otherwise ask again; an empty answer is stored too, and
  // connect takes it as "not found".
  self.attr(QV_ID("_masterInfo")) = info;
  return info;
}

py::object ipStatusEventAvailable(py::object self, py::object port) {
  // With an event timer set, the answer comes from the base driver's buffer; otherwise the ports
  // are asked directly.
  if (!self.attr(QV_ID("_eventTimer")).is_none())
    return self.attr(QV_ID("baseDrv"))
        .attr(QV_ID("_getStatusEventAvailableFromBuffer"))(self.attr(QV_ID("address")), port, self.attr(QV_ID("numPorts")));
  return self.attr(QV_ID("_getStatusEventAvailableDirect"))(port);
}

py::object minEventCheckPeriod() {
  return py::float_(1.0);
}

}  // namespace vend::rest::master

namespace vend::rest {

void bindRestMasterCore(qv::ClassDef& c) {
  namespace op = master;
  using py::arg;
  py::object none = py::none();
  // Default values are built while binding, not at each call, so the DataStorageCfg enum has to be
  // available by then. connected and connect are not defined here: __repr__ calls connected() on
  // the object, so a derived class has to provide it.
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options"), arg("connect"), arg("numPorts"))
      .def("isWrongDevice", op::isWrongDevice, arg("iodd"),
           "Tells whether the device of `iodd` is the wrong one: the false result of its inspection-level "
           "check when that passes, else True unless the device is reported lost.")
      .def("getDeviceInfo", op::getDeviceInfo, arg("ports") = none, arg("identIndexes") = qv::builtin("range")(16, 25),
           arg("logger") = none,
           "Reads the identification record of the devices on `ports` (`identIndexes` is not used); "
           "returns its dict ({} where the read failed), or a list of them when `ports` is a list or "
           "selects several ports.")
      .def("read", op::read, arg("port"), arg("index"), arg("subIdx") = 0, arg("stat") = none, arg("iodd") = none,
           arg("noLock") = false,
           "Reads ISDU index/sub-index from the device on `port`; returns the value bytes.\n"
           "Raises IOLinkException or RequestException when the master refuses, TypeError for an answer "
           "that is no byte list.")
      .def("write", op::write, arg("port"), arg("index"), arg("subIdx"), arg("data"), arg("stat"),
           arg("iodd") = none,
           "Writes `data` to ISDU index/sub-index of the device on `port`; returns 0, or the master's "
           "error code when it refuses with a RequestException (0 for an answer that is no JSON).\n"
           "Raises IOLinkException when the device refuses.")
      .def("readEvent", op::readEvent, arg("port") = none, arg("stat") = none, arg("timeout") = 0,
           arg("store") = false,
           "Reads the next event of `port` (or of any port) from the master's gateway events, with a "
           "request time-out of at least 7 s; returns (port, event, False), or (None, None, False) when "
           "there is none.")
      .def("getStreamingSpec", op::getStreamingSpec,
           "Returns the streaming limits (minimum sample time, time scale, maximum sample time, minimum "
           "timed-sampling period in ms); REST masters stream by timed sampling only.")
      .def("streamProcessDataStartCmd", op::streamStart, arg("port"), arg("sampleTimeMs") = 100,
           arg("timedSampling") = none,
           "Sets up timed sampling every `sampleTimeMs`; returns (-1, sample time in ms).\n"
           "Raises NotSupportedError when timed sampling is not possible, as REST masters cannot stream.")
      .def("parseStreamProcessDataCmd", op::refuseStream, arg("data"), arg("finish"),
           "Not available for REST masters: raises NotSupportedError.")
      .def("streamProcessDataStopCmd", op::refuseStreamStop,
           "Not available for REST masters: raises NotSupportedError.")
      .def("disableEventChecking", op::nothing,
           "Does nothing for REST masters; returns None.")
      .def("enableEventChecking", op::nothing,
           "Does nothing for REST masters; returns None.")
      .def("isMasterEventCode", op::isMasterEventCode, arg("code"),
           "Returns True when `code` is an entry of the standard master-event table.")
      .def("getMasterEventName", op::getMasterEventName, arg("code"), arg("mode") = none,
           "Returns the name of standard master event `code` in event mode `mode`; the empty string for an "
           "unknown code.")
      .def("_readPortModes", op::nothing)
      .def("_getStatusEventAvailableDirect", op::getStatusEventAvailableDirect, arg("port") = none)
      .def("_getNumPorts", op::getNumPorts, arg("options") = none)
      .def("_isPortActive", op::isPortActive, arg("port"), arg("noLock") = false)
      .def("_getMasterCycleTime", op::notImplementedPort, arg("port"), arg("noLock") = false)
      .def("_getPortStatus", op::getPortStatus, arg("port"), arg("noLock") = false)
      .def("_checkAndReactivateIolinkMode", op::checkAndReactivateIolinkMode, arg("port"), arg("portMode"),
           arg("dsCfg") = vend::masterEnum("DataStorageCfg", "DISABLED"), arg("outBytes") = 32,
           arg("checkConn") = false, arg("noLock") = false)
      .def("_readDsChunkSize", op::readDsChunkSize, arg("port"), arg("base"), arg("stat"))
      .def("_activatePorts", op::activatePorts, arg("ports") = none, arg("options") = none, arg("noLock") = false)
      .def("_setTlgValueStr", op::setTlgValueStr, arg("adr"), arg("stat"), arg("value"), arg("iodd") = none,
           arg("noLock") = false, py::doc("Set new value"))
      .def("_setTlgValue", op::setTlgValue, arg("adr"), arg("stat"), arg("value"), arg("iodd") = none,
           arg("noLock") = false, py::doc("Set new value"))
      .def("_getTlg", op::getTlg, arg("adr"), arg("stat"), arg("data") = none, arg("iodd") = none,
           arg("noLock") = false, arg("timeout") = 0, arg("req") = none, py::doc("Request data and return result"))
      .def("_getTlgWithNoneCode", op::getTlgWithNoneCode, arg("adr"), arg("stat"), arg("noneCode"),
           arg("data") = none, arg("iodd") = none, arg("noLock") = false, arg("timeout") = 0,
           py::doc("Return data or None if code is noneCode"))
      .def("__repr__", op::repr, py::doc("Returns the object data in JSON format"))
      .def_static("getMasterEventDef", op::getMasterEventDef,
                  "Returns the standard master-event table, the entry \"STD\" of "
                  "CommonMasterDriver._masterEvents.")
      .def_static("_getIolEventAdr", op::getIolEventAdr, arg("port"))
      .def_static("_getGatewayEventAdr", op::getGatewayEventAdr)
      .def_static("_getDsAdr", op::getDsAdr, arg("port"))
      .def_static("_getBlockAdr", op::getBlockAdr, arg("port"))
      .def_static("_getParamAdr", op::getParamAdr, arg("index"), arg("subIdx") = 0)
      .def_static("_getDevAdr", op::getDevAdr, arg("alias"), arg("base") = none)
      .def_static("_getDevsAdr", op::getDevsAdr, arg("base") = none)
      .def_static("_getPortAdr", op::getPortAdr, arg("port"), arg("masterNumber") = 1, arg("base") = none)
      .def_static("_getMasterAdr", op::getMasterAdr, arg("masterNumber"), arg("base") = none)
      .def_static("_getMastersAdr", op::getMastersAdr, arg("base") = none)
      .def_static("_getGatewayAdr", op::getGatewayAdr)
      .def_static("_getBaseAdr", op::getBaseAdr, arg("base") = none);
}

void bindRestIpMasterDriver(qv::ClassDef& c) {
  namespace op = master;
  using py::arg;
  py::object none = py::none();
  // Replaces the constructor by one without numPorts, since the IP master finds out its port count
  // by itself, and adds the connection methods that the shared REST methods expect on the object.
  c.def("__init__", op::ipInit, arg("baseDrv"), arg("address"), arg("options") = none, arg("connect") = false)
      .def("connect", op::ipConnect, arg("options") = none, arg("check") = false, arg("activatePorts") = true,
           "Connects the master: master information, port count, port activation (unless `activatePorts` "
           "is false), the first gateway-event read and the event timer; with `check`, only probes the "
           "master. Returns None.\n"
           "Raises DriverException when already connected or when the master is not found.")
      .def("connected", op::ipConnected,
           "Returns True while the master is connected.")
      .def("disconnect", op::ipDisconnect, arg("options") = none, arg("force") = false,
           arg("removeDriverOrigin") = false, arg("check") = false,
           "Disconnects the master: releases its ports, drops it from the base driver's connections and "
           "unregisters it; returns None.\n"
           "Raises DriverException when it is not connected (with `removeDriverOrigin`: when the base "
           "driver does not list it as connected).")
      .def("getMasterInfo", op::ipGetMasterInfo,
           "Reads the gateway and master identification, caches and returns it as a dict (Address, "
           "identification fields, Mac Address).\n"
           "Raises DriverException when the answers are not those of a REST API master.")
      .def("getStatusEventAvailable", op::ipStatusEventAvailable, arg("port") = none,
           "Tells whether events are waiting: a bool for `port`, or a list of bools for every port (a read "
           "of the gateway events when the event timer is off).")
      .def_static("getMinEventCheckPeriod", op::minEventCheckPeriod,
                  "Returns the shortest event check period of REST masters, 1.0 s.");
}

}  // namespace vend::rest
