// ip_device.hpp — the device class of one port of a master driver, as the IP families and the USB
// serial device share it: construction on a connected master, connect by direct parameter page 1,
// disconnect, read and write forwarded to the master with the device's port, the printable form, and
// the one list of member signatures. A class states what differs in a DeviceMembers.
// Compiled into _CorvaneBase (UsbSerial) and _Corvane (the vendor families): the framework holds
// it because both modules use it.
#pragma once
#include <functional>

#include "bindkit/bindkit.hpp"

namespace fw::ip_device {

// --- Steps, for the bodies a class writes itself

py::object master(py::handle self);
// MasterNotConnectedException unless master.connected().
void requireMaster(py::handle master);
// NotConnectedException unless the device's _connected.
void requireConnected(py::handle self);

// _devIdent cleared, then Corvane.__init__(self, master, port, iodd).
void initDevice(py::handle self, py::handle master, py::handle port, py::handle iodd);
// The time since t0 added to stat.drvConnectDuration under the master's lock, then _connected set;
// MasterNotConnectedException, not connected, when the port's registration is gone meanwhile.
void finishConnect(py::handle self, py::handle master, double t0);
// master._disconnectDefault(port, options, False, iodd), then the port's registration dropped.
void dropPort(py::handle self, py::handle options, py::handle iodd);
// _connected False, _connectediodd None.
void markDisconnected(py::handle self);
// master.read(port, index, subIdx, stat, iodd) / master.write(port, index, subIdx, data, stat, iodd).
py::object forwardRead(py::handle self, py::handle index, py::handle subIdx);
py::object forwardWrite(py::handle self, py::handle index, py::handle subIdx, py::handle data);
// holder.refreshOptions({"timeout": minTimeout}) when minTimeout exceeds holder.<current>: a time-out
// is raised, never lowered, as other devices of the same driver may need it.
void raiseTimeoutOption(py::handle holder, const char* current, py::handle minTimeout);

// --- Bodies of the shared shape

py::object init(py::object self, py::object master, py::object port, py::object iodd);
py::object connected(py::object self);
py::object connect(py::object self, py::object options, py::object iodd);
py::object disconnect(py::object self, py::object options, py::object iodd);
py::object read(py::object self, py::object index, py::object subIdx, py::object simAccessRightsCheck,
                py::object data);
py::object write(py::object self, py::object index, py::object subIdx, py::object data,
                 py::object simAccessRightsCheck, py::object simWriteValueCheck);
// master.setWriteProcessDataValid(port, pdValid).
py::object forwardPdValid(py::object self, py::object pdValid);
// NotSupportedError, whatever the argument.
py::object notSupported(py::object self, py::object pdValid);
// The option steps of an IP family's own keys, without the inherited ones.
using OwnOptions = void (*)(py::handle drv, py::handle options);
// The family's option handling with the one key "timeout", but for its host interfaces: those stay as
// they are. "debugEventTimer" goes back to 0 as in every refresh.
void refreshTimeout(py::handle drv, py::handle timeout, OwnOptions ownOptions);
// _updateTimeout of an IP family: the time-out is raised (never lowered) above the base driver's
// `timeoutAttr` (_httpTimeout, _udpTimeout) through refreshTimeout.
std::function<py::object(py::object, py::object)> raiseTimeout(const char* timeoutAttr, OwnOptions ownOptions);

using Step = std::function<void(py::object self)>;
// connect with `afterRegister` run once the port is registered and before the duration is counted.
std::function<py::object(py::object, py::object, py::object)> connectWith(Step afterRegister);

// Where the printable forms of the families differ.
struct ReprForm {
  // Ask the master for missing information even while its lock is held by someone.
  bool askWhileLocked = false;
  // "mode" of a port without an entry in the master's _portModes; nullptr: the look-up raises.
  const char* modeWhenMissing = nullptr;
  // Where set and false at the time of the call, nothing is asked of the master: the cached values
  // are shown (a master whose reads are coroutines cannot be asked from its own loop's thread).
  std::function<bool()> mayAsk = nullptr;
};
// {"IoddDriver": {"address", "port", "driverInfo", "masterInfo", "mode", "connected", "deviceInfo"}}
// as indented JSON, or {"IoddDriver": "invalid"}.
std::function<py::object(py::object)> reprOf(ReprForm form);

// --- The members of a device class, bound with the signatures all of them share. An empty body is not
// bound (the class keeps the inherited one, or create() reports it missing).
struct DeviceMembers {
  std::function<py::object(py::object, py::object, py::object, py::object)> init = ip_device::init;
  std::function<py::object(py::object)> connected = ip_device::connected;
  std::function<py::object(py::object, py::object, py::object)> disconnect = ip_device::disconnect;
  std::function<py::object(py::object, py::object, py::object)> connect = ip_device::connect;
  std::function<py::object(py::object, py::object, py::object, py::object, py::object)> read = ip_device::read;
  std::function<py::object(py::object, py::object, py::object, py::object, py::object, py::object)> write =
      ip_device::write;
  std::function<py::object(py::object, py::object)> setWriteProcessDataValid = forwardPdValid;
  // What a slow device needs differs by transport: no default.
  std::function<py::object(py::object, py::object)> updateTimeout;
  std::function<py::object(py::object)> repr = reprOf({});
  // Help texts of the members; nullptr: none. The k...Doc texts below describe the shared bodies.
  const char* connectedDoc = nullptr;
  const char* disconnectDoc = nullptr;
  const char* connectDoc = nullptr;
  const char* readDoc = nullptr;
  const char* writeDoc = nullptr;
  const char* setWriteProcessDataValidDoc = nullptr;
  const char* reprDoc = nullptr;
};

// Help texts of the shared bodies, for the classes that bind them.
extern const char* const kConnectedDoc;
extern const char* const kDisconnectDoc;
extern const char* const kConnectDoc;
extern const char* const kReadDoc;
extern const char* const kWriteDoc;
extern const char* const kForwardPdValidDoc;

void bindDevice(qv::ClassDef& c, const DeviceMembers& members);

}  // namespace fw::ip_device
