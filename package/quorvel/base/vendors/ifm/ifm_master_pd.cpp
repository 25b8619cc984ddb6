// ifm_master_pd.cpp — IfmMasterDriver's process data and digital I/O: PD-in and PD-out of the devices
// as hexadecimal items, pin-2 and SIO signals through the tree items.
// Tests: tests/vendors/test_ifm_master_pd.py.
#include "vendors/ifm/ifm.hpp"

#include <string>

namespace vend::ifm::pd {

using namespace pybind11::literals;

std::string text(py::handle o) {
  return py::str(o).cast<std::string>();
}

bool inactive(py::object self, py::handle port) {
  py::object mode = self.attr(QV_ID("_portModes"))[port];
  return py::hasattr(mode, QV_ID("inactive")) && qv::truthy(qv::callMethod(mode, QV_ID("inactive")));
}

py::object single(py::list result, py::object ports) {
  if (qv::truthy(qv::global("IoddMasterDriver").attr(QV_ID("isSinglePortRet"))(result, ports))) return result[0];
  return std::move(result);
}

py::object readPd(py::object self, py::object ports, py::object, py::object adr, py::object noLock) {
  bool tolerate = qv::truthy(qv::T("is_list_none")(ports));
  py::list result;
  for (py::handle p : qv::callMethod(self, QV_ID("_parsePorts"), ports)) {
    py::object port = py::reinterpret_borrow<py::object>(p);
    if (inactive(self, port)) {
      result.append(py::bytearray());
      continue;
    }
    py::str item(text(qv::global("IfmMasterDriver").attr(QV_ID("_getDevAdr"))(port)) + text(adr) + "/getdata");
    py::object value;
    try {
      value = self.attr(QV_ID("_getTlgValue"))(item, qv::callMethod(self, QV_ID("_getStat"), port),
                                               "noLock"_a = noLock);
    } catch (py::error_already_set& e) {
      if (!tolerate || !qv::matchesT(e, "VarnixException")) throw;
      result.append(py::none());
      continue;
    }
    // not caught above: data that is no hexadecimal text ends any selection
    result.append(qv::builtin("bytearray")(hexData(value)));
  }
  return single(result, ports);
}

py::object writePd(py::object self, py::object ports, py::object pdOut, py::object) {
  bool isList = PyList_Check(pdOut.ptr()) || PyTuple_Check(pdOut.ptr());
  py::int_ length(isList ? py::len(pdOut) : 0);
  py::object extract = qv::global("IoddMasterDriver").attr(QV_ID("extractData"));
  py::list result;
  int i = 0;
  for (py::handle p : qv::callMethod(self, QV_ID("_parsePorts"), ports, pdOut)) {
    py::object port = py::reinterpret_borrow<py::object>(p);
    if (inactive(self, port)) {
      result.append(503);
      ++i;
      continue;
    }
    py::object value = extract(pdOut, i++, isList, length);
    py::str item(text(qv::global("IfmMasterDriver").attr(QV_ID("_getDevAdr"))(port)) + "pdout");
    self.attr(QV_ID("_setTlgValueStr"))(item, qv::callMethod(self, QV_ID("_getStat"), port),
                                        value.attr(QV_ID("hex"))());
    result.append(0);
  }
  return single(result, ports);
}

py::object readProcessData(py::object self, py::object ports, py::object stat, py::object noLock) {
  return self.attr(QV_ID("_readProcessData"))(ports, stat, "noLock"_a = noLock);
}

py::object writeProcessData(py::object self, py::object ports, py::object pdOut, py::object stat) {
  return qv::callMethod(self, QV_ID("_writeProcessData"), ports, pdOut, stat);
}

py::object transferProcessData(py::object self, py::object ports, py::object pdOut, py::object stat) {
  py::object read = qv::callMethod(self, QV_ID("readProcessData"), ports, stat);
  qv::callMethod(self, QV_ID("writeProcessData"), ports, pdOut, stat);
  return read;
}

py::object getWriteProcessData(py::object self, py::object ports, py::object stat) {
  return qv::callMethod(self, QV_ID("_readProcessData"), ports, stat, "pdout");
}

py::object readDigitalInput(py::object self, py::object ports, py::object stat) {
  return qv::callMethod(self, QV_ID("_readDigitalInput"), ports, stat);
}

py::object writeDigitalOutput(py::object self, py::object ports, py::object value, py::object stat) {
  return qv::callMethod(self, QV_ID("_writeDigitalOutput"), ports, value, stat);
}

py::object getWriteDigitalOutput(py::object self, py::object ports, py::object stat) {
  return qv::callMethod(self, QV_ID("_readDigitalInput"), ports, stat, "pin2out");
}

py::object readSioInput(py::object self, py::object ports, py::object stat) {
  return qv::callMethod(self, QV_ID("_readDigitalInput"), ports, stat, "pdin");
}

py::object writeSioOutput(py::object self, py::object ports, py::object value, py::object stat) {
  return qv::callMethod(self, QV_ID("_writeDigitalOutput"), ports, value, stat, "pdout");
}

py::object getWriteSioOutput(py::object self, py::object ports, py::object stat) {
  return qv::callMethod(self, QV_ID("_readDigitalInput"), ports, stat, "pdout");
}

}  // namespace vend::ifm::pd

namespace vend::ifm {

py::bytes hexData(py::handle value) {
  return py::bytes(qv::builtin("bytes").attr(QV_ID("fromhex"))(value));
}

void bindIfmMasterPd(qv::ClassDef& c) {
  namespace op = pd;
  using py::arg;
  c.def("readProcessData", op::readProcessData, arg("ports"), arg("stat"), arg("noLock") = false,
        "Reads the input process data of the devices on `ports` (None: all, int, list); returns a bytearray "
        "per port (empty for an inactive port; None for a failed read when `ports` is None or a list), one "
        "for an int port, else a list.\nRaises RequestException when the master refuses, ValueError for "
        "data that is not hexadecimal.")
      .def("writeProcessData", op::writeProcessData, arg("ports"), arg("pdOut"), arg("stat"),
           "Writes the output process data `pdOut` (bytes, or a list of bytes per port) to the devices on "
           "`ports`; returns 0 per written port and 503 per inactive port, one value for an int port, else "
           "a list.\nRaises RequestException when the master refuses.")
      .def("transferProcessData", op::transferProcessData, arg("ports"), arg("pdOut"), arg("stat"),
           "Reads the input process data of `ports`, then writes `pdOut`; returns what readProcessData "
           "returned.\nRaises RequestException when the master refuses.")
      .def("getWriteProcessData", op::getWriteProcessData, arg("ports"), arg("stat"),
           "Reads back the output process data last written to the devices on `ports`; returns bytearrays "
           "as readProcessData does.\nRaises RequestException when the master refuses.")
      .def("readDigitalInput", op::readDigitalInput, arg("ports"), arg("stat"),
           "Reads the pin-2 digital input of `ports`; returns the master's value per port (None for a "
           "failed read when `ports` is None or a list), one for an int port, else a list.\nRaises "
           "RequestException when the master refuses.")
      .def("writeDigitalOutput", op::writeDigitalOutput, arg("ports"), arg("value"), arg("stat"),
           "Sets the pin-2 digital output of `ports` to `value` (an int, or a list of them per port); "
           "returns None.\nRaises RequestException when the master refuses.")
      .def("getWriteDigitalOutput", op::getWriteDigitalOutput, arg("ports"), arg("stat"),
           "Reads back the pin-2 digital output of `ports`; returns the master's value per port, one for an "
           "int port, else a list.\nRaises RequestException when the master refuses.")
      .def("readSioInput", op::readSioInput, arg("ports"), arg("stat"),
           "Reads the C/Q input of ports in SIO mode; returns the first byte of the input process data per "
           "port, one for an int port, else a list.\nRaises RequestException when the master refuses, "
           "ValueError for data that is not hexadecimal, IndexError for empty process data.")
      .def("writeSioOutput", op::writeSioOutput, arg("ports"), arg("value"), arg("stat"),
           "Sets the C/Q output of ports in SIO mode to `value` (0 to 255, or a list of them per port), "
           "written as one byte of output process data; returns None.\nRaises OverflowError for a value "
           "outside 0 to 255, RequestException when the master refuses.")
      .def("getWriteSioOutput", op::getWriteSioOutput, arg("ports"), arg("stat"),
           "Reads back the C/Q output of ports in SIO mode; returns the first byte of the output process "
           "data per port, one for an int port, else a list.\nRaises RequestException when the master "
           "refuses, ValueError for data that is not hexadecimal, IndexError for empty process data.")
      .def("_readProcessData", op::readPd, arg("ports"), arg("stat"), arg("adr") = "pdin", arg("noLock") = false)
      .def("_writeProcessData", op::writePd, arg("ports"), arg("pdOut"), arg("stat"));
}

}  // namespace vend::ifm
