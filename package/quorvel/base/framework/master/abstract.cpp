// abstract.cpp — the abstract operations of IoddMasterDriver's core: every concrete class supplies them.
#include "framework/master/ops.hpp"

namespace fw::master {

py::object getLostDeviceInfo(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object hasConnectionError(py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object isWrongDevice(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getPortMode(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getPortConfig(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object setPortConfig(py::object, py::object, py::object, py::object, py::object, py::object, py::object,
                         py::object, py::object, py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getDeviceInfo(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getDevices(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object connect(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object disconnect(py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object read(py::object, py::object, py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object prepareMultiData(py::object, py::object, py::object, py::args) {
  qv::raiseT("NotImplementedAbstract");
}
py::object readMultiData(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object writeMultiData(py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object write(py::object, py::object, py::object, py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object readProcessData(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object writeProcessData(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object transferProcessData(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getWriteProcessData(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object readDigitalInput(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object writeDigitalOutput(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getWriteDigitalOutput(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object readSioInput(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object writeSioOutput(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getWriteSioOutput(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getMasterInfo(py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object dataStorageCommand(py::object, py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getDataStorage(py::object, py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object setDataStorage(py::object, py::object, py::object, py::object, py::object, py::object, py::object,
                          py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object getIoddMasterBridge(py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object _getWrongDeviceInfo(py::object, py::object) {
  qv::raiseT("NotImplementedAbstract");
}
py::object driverName() {
  qv::raiseT("NotImplementedAbstract");
}
py::object getBaseDriverType() {
  qv::raiseT("NotImplementedAbstract");
}
py::object getDriverType() {
  qv::raiseT("NotImplementedAbstract");
}
py::object multiDataCapabilities() {
  qv::raiseBuiltin("NotImplementedError");
}

}  // namespace fw::master
