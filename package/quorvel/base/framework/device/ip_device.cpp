// ip_device.cpp — the shared device class of one master port: steps, bodies and the member list.
// Tests: tests/vendors/test_rir_ip_device.py, test_rest_events.py, test_turck_device.py,
// test_vivod_ip_device.py, test_iq2_links.py, test_ifm_ip_device.py, test_ip_device.py and
// tests/framework/test_usb_device.py.
#include "framework/device/ip_device.hpp"

namespace fw::ip_device {

using namespace pybind11::literals;

// Returning py::object rather than the accessor makes the look-up happen here and gives the caller
// a reference of its own.
py::object master(py::handle self) {
  return self.attr(QV_ID("master"));
}

// The master is asked at the moment of the call, so callers run this before they change anything:
// init before it writes to self, connectSteps before it reads page 1.
void requireMaster(py::handle master) {
  if (!qv::truthy(qv::callMethod(master, QV_ID("connected")))) qv::raiseT("MasterNotConnectedException");
}

// Reads the stored flag and does not call connected(), so a class that binds its own `connected`
// body does not change this check.
void requireConnected(py::handle self) {
  if (!qv::truthy(self.attr(QV_ID("_connected")))) qv::raiseT("NotConnectedException");
}

// _devIdent is set first so that the attribute exists while the base constructor runs.
void initDevice(py::handle self, py::handle master, py::handle port, py::handle iodd) {
  self.attr(QV_ID("_devIdent")) = py::none();
  // Called on the class with self passed explicitly, so an __init__ that a subclass defines is not
  // entered again.
  qv::global("Corvane").attr(QV_ID("__init__"))(self, master, port, iodd);
}

void finishConnect(py::handle self, py::handle master, double t0) {
  // Taken before the lock is requested, so time spent waiting for the master's lock is not
  // counted.
  double dt = qv::now() - t0;
  qv::withThreadLock(master, [&] { self.attr(QV_ID("stat")).attr(QV_ID("drvConnectDuration")).attr(QV_ID("add"))(dt); });
  // Set before the registration is looked up. A removal that came earlier is caught by the look-up
  // below; a later one meets a device already marked connected. With the check first, a removal
  // between the two would go unnoticed.
  self.attr(QV_ID("_connected")) = true;
  // A forced disconnect of the master since the port was registered removed the port without
  // disconnecting this device, which was not connected yet: it must not stay connected without it.
  py::object ports = qv::commonDrivers().attr(QV_ID("getPorts"))(master.attr(QV_ID("address")));
  // Compared by identity: a missing entry gives None, which is not self, and another device
  // registered on this port in the meantime fails as well.
  if (!qv::getOr(ports, self.attr(QV_ID("port")), py::none()).is(self)) {
    // Also takes back the _connectediodd that connectSteps stored, so whoever catches the
    // exception finds the device fully disconnected. The duration already added to the statistics
    // stays.
    markDisconnected(self);
    qv::raiseT("MasterNotConnectedException");
  }
}

// The master's step runs first; if it raises, the registration is left in place.
void dropPort(py::handle self, py::handle options, py::handle iodd) {
  py::object m = master(self);
  py::object port = self.attr(QV_ID("port"));
  qv::callMethod(m, QV_ID("_disconnectDefault"), port, options, false, iodd);
  qv::commonDrivers().attr(QV_ID("removePort"))(m.attr(QV_ID("address")), port, "force"_a = py::none());
}

// Only writes attributes and asks nothing of the master, so it also works in finishConnect once
// the port is gone.
void markDisconnected(py::handle self) {
  self.attr(QV_ID("_connected")) = false;
  self.attr(QV_ID("_connectediodd")) = py::none();
}

// Does not check the connection: a body that calls this directly has to call requireConnected
// itself, as read does. The iodd handed on is the device's own attribute, not the one given to
// connect.
py::object forwardRead(py::handle self, py::handle index, py::handle subIdx) {
  return qv::callMethod(master(self), QV_ID("read"), self.attr(QV_ID("port")), index, subIdx,
                        self.attr(QV_ID("stat")), self.attr(QV_ID("iodd")));
}

py::object forwardWrite(py::handle self, py::handle index, py::handle subIdx, py::handle data) {
  return qv::callMethod(master(self), QV_ID("write"), self.attr(QV_ID("port")), index, subIdx, data,
                        self.attr(QV_ID("stat")), self.attr(QV_ID("iodd")));
}

// The comparison is strict: with a current value of 3, a minimum of 2 or 3 changes nothing, while
// 5 calls refreshOptions with {"timeout": 5}.
void raiseTimeoutOption(py::handle holder, const char* current, py::handle minTimeout) {
  if (!qv::compare(minTimeout, holder.attr(qv::interned(current)), Py_GT)) return;
  py::dict options;
  options["timeout"] = minTimeout;
  qv::callMethod(holder, QV_ID("refreshOptions"), options);
}

// Checks the argument before self is touched, so a refused construction has written no attributes.
// Python requires __init__ to return None.
py::object init(py::object self, py::object m, py::object port, py::object iodd) {
  requireMaster(m);
  initDevice(self, m, port, iodd);
  return py::none();
}

py::object connected(py::object self) {
  return self.attr(QV_ID("_connected"));
}

namespace {

// The common body of connect and connectWith. Page 1 is read before the port is registered, so a
// device whose page cannot be read never enters the port list.
py::object connectSteps(py::object self, py::object iodd, const Step& afterRegister) {
  py::object m = master(self);
  requireMaster(m);
  // Started ahead of the page read, so the recorded duration covers the read, the registration and
  // the extra step.
  double t0 = qv::now();
  qv::callMethod(self, QV_ID("_connectReadPage1"));
  // finishConnect looks this entry up again under the same address and port and expects to find
  // self there.
  qv::commonDrivers().attr(QV_ID("addPort"))(m.attr(QV_ID("address")), self.attr(QV_ID("port")), self);
  self.attr(QV_ID("_connectediodd")) = iodd;
  // An empty std::function tests false, which is how plain connect leaves the step out.
  if (afterRegister) afterRegister(self);
  finishConnect(self, m, t0);
  return self.attr(QV_ID("_connected"));
}

// The port's entry in the master's _portModes as text.
py::object modeText(py::handle modes, py::handle port, const char* whenMissing) {
  if (whenMissing == nullptr) return py::str(modes[port]);
  // Negative ports are tested explicitly because Python indexing would count them from the end.
  // With four entries, ports 0 to 3 are looked up, while -1 and 4 give the replacement text.
  long long p = qv::index(port);
  if (p < 0 || p >= static_cast<long long>(py::len(modes))) return py::str(whenMissing);
  return py::str(modes[port]);
}

py::object reprBody(py::object self, const ReprForm& form) {
  py::object m = master(self);
  // The lock is only looked at, never taken, and just once; askWhileLocked skips even that look.
  bool locked = !form.askWhileLocked && qv::truthy(m.attr(QV_ID("_threadLock")).attr(QV_ID("locked"))());
  py::dict out;
  if (!qv::truthy(qv::callMethod(self, QV_ID("isValid")))) {
    out["IoddDriver"] = "invalid";
    return qv::jsonDumps(out);
  }
  py::object port = self.attr(QV_ID("port"));
  // With the lock held by someone, nothing is asked of the master: the cached values are shown.
  if (!locked && (!form.mayAsk || form.mayAsk())) {
    // The call's result is dropped: the text is built from _masterInfo, whatever the call has left
    // there.
    if (!qv::truthy(m.attr(QV_ID("_masterInfo")))) qv::callMethod(m, QV_ID("getMasterInfo"));
    // Kept on the device, so a later call made while the lock is held can still show it.
    if (!qv::truthy(self.attr(QV_ID("_devIdent"))))
      self.attr(QV_ID("_devIdent")) = qv::callMethod(m, QV_ID("getDeviceInfo"), port);
  }
  py::object undef = qv::T("undefIfNone");
  py::dict inner;
  inner["address"] = m.attr(QV_ID("address"));
  inner["port"] = port;
  inner["driverInfo"] = undef(qv::callMethod(m.attr(QV_ID("baseDrv")), QV_ID("getDriverInfo")));
  inner["masterInfo"] = undef(m.attr(QV_ID("_masterInfo")));
  inner["mode"] = modeText(m.attr(QV_ID("_portModes")), port, form.modeWhenMissing);
  // Goes through the Python method, so a class with its own `connected` body shows its own answer.
  inner["connected"] = qv::callMethod(self, QV_ID("connected"));
  inner["deviceInfo"] = undef(self.attr(QV_ID("_devIdent")));
  out["IoddDriver"] = inner;
  return qv::jsonDumps(out);
}

}  // namespace

py::object connect(py::object self, py::object, py::object iodd) {
  return connectSteps(self, iodd, nullptr);
}

// The returned function holds its own copy of the step, which therefore lives as long as the bound
// member.
std::function<py::object(py::object, py::object, py::object)> connectWith(Step afterRegister) {
  return [afterRegister](py::object self, py::object, py::object iodd) {
    return connectSteps(self, iodd, afterRegister);
  };
}

// There is no connection check, so this also runs for a device that is not connected. If dropPort
// raises, the flags keep their values.
py::object disconnect(py::object self, py::object options, py::object iodd) {
  dropPort(self, options, iodd);
  markDisconnected(self);
  return py::none();
}

// The last two arguments are accepted for the shared signature and ignored.
py::object read(py::object self, py::object index, py::object subIdx, py::object, py::object) {
  requireConnected(self);
  return forwardRead(self, index, subIdx);
}

py::object write(py::object self, py::object index, py::object subIdx, py::object data, py::object, py::object) {
  requireConnected(self);
  return forwardWrite(self, index, subIdx, data);
}

py::object forwardPdValid(py::object self, py::object pdValid) {
  return qv::callMethod(master(self), QV_ID("setWriteProcessDataValid"), self.attr(QV_ID("port")), pdValid);
}

// Takes the same arguments as forwardPdValid, so it fits the setWriteProcessDataValid slot of
// DeviceMembers.
py::object notSupported(py::object, py::object) {
  qv::raiseT("NotSupportedError");
}

// Determined anew, the host interfaces would replace those the "interfaces" option gave, and on a
// machine without a network of its own the device's connect would fail.
void refreshTimeout(py::handle drv, py::handle timeout, OwnOptions ownOptions) {
  py::dict options;
  options["timeout"] = timeout;
  // Called on the base class, so a refreshOptions that the family's driver overrides is bypassed;
  // the family's own keys follow through ownOptions, which must not be null.
  qv::global("IoddBaseDriver").attr(QV_ID("refreshOptions"))(drv, options);
  ownOptions(drv, options);
}

// Only the pointer timeoutAttr is captured, not its text, so it must outlive the returned
// function; a string literal does.
std::function<py::object(py::object, py::object)> raiseTimeout(const char* timeoutAttr, OwnOptions ownOptions) {
  return [timeoutAttr, ownOptions](py::object self, py::object minTimeout) {
    py::object drv = self.attr(QV_ID("baseDrv"));
    if (qv::compare(minTimeout, drv.attr(timeoutAttr), Py_GT)) refreshTimeout(drv, minTimeout, ownOptions);
    return py::object(py::none());
  };
}

// The form is copied, but modeWhenMissing inside it remains a pointer and must stay valid as long
// as the function.
std::function<py::object(py::object)> reprOf(ReprForm form) {
  return [form](py::object self) { return reprBody(self, form); };
}

// A const object at namespace scope has internal linkage by default; the extern declarations in
// the header are what make these texts visible to other source files.
const char* const kConnectedDoc = "Returns True while this device is connected.";
const char* const kDisconnectDoc =
    "Disconnects this device: releases its port on the master and drops its registration; returns None.";
const char* const kConnectDoc =
    "Connects this device: reads its direct parameter page 1 and registers its port; returns True.\n"
    "Raises MasterNotConnectedException when the master is not connected.";
const char* const kReadDoc =
    "Reads ISDU index/sub-index of this device through its master; returns the value bytes.\n"
    "Raises NotConnectedException when the device is not connected, and the master's read errors.";
const char* const kWriteDoc =
    "Writes `data` to ISDU index/sub-index of this device through its master; returns the master's result.\n"
    "Raises NotConnectedException when the device is not connected, and the master's write errors.";
const char* const kForwardPdValidDoc =
    "Marks the PD out of this device's port valid or invalid through its master; returns the master's "
    "result.";

// The arg names are the keywords Python callers use, so renaming one changes the interface. Each
// body is tested first because an empty std::function means the member is left unbound.
void bindDevice(qv::ClassDef& c, const DeviceMembers& m) {
  using py::arg;
  py::object none = py::none();
  if (m.init) c.def("__init__", m.init, arg("master"), arg("port"), arg("iodd"));
  if (m.connected) c.def("connected", m.connected, m.connectedDoc);
  if (m.disconnect)
    c.def("disconnect", m.disconnect, arg("options") = none, arg("iodd") = none, m.disconnectDoc);
  if (m.connect) c.def("connect", m.connect, arg("options") = none, arg("iodd") = none, m.connectDoc);
  // Here subIdx defaults to 0, whereas write below requires it.
  if (m.read)
    c.def("read", m.read, arg("index"), arg("subIdx") = 0, arg("simAccessRightsCheck") = true,
          arg("data") = none, m.readDoc);
  if (m.write)
    c.def("write", m.write, arg("index"), arg("subIdx"), arg("data"), arg("simAccessRightsCheck") = true,
          arg("simWriteValueCheck") = true, m.writeDoc);
  if (m.setWriteProcessDataValid)
    c.def("setWriteProcessDataValid", m.setWriteProcessDataValid, arg("pdValid"),
          m.setWriteProcessDataValidDoc);
  if (m.updateTimeout) c.def("_updateTimeout", m.updateTimeout, arg("minTimeout"));
  if (m.repr) {
    if (m.reprDoc)
      c.def("__repr__", m.repr, py::doc(m.reprDoc));
    else
      c.def("__repr__", m.repr);
  }
}

}  // namespace fw::ip_device
