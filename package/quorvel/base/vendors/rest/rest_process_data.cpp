// rest_process_data.cpp — RestMasterDriver: process data, the digital (pin 2) and SIO (pin 4) inputs and
// outputs, read back outputs and the input validity, on the device's "processdata" resources.
// One read brings three values of a port; the two not asked for are kept for one sample period.
#include "vendors/rest/rest.hpp"

#include <string>

namespace vend::rest::pd {

using namespace pybind11::literals;

namespace {

// How long a value kept from a read may answer a later read: one sample of the default stream.
constexpr double kKeepSecs = 0.1;

py::object restMaster() {
  return qv::cls("RestMasterDriver");
}

py::object ioLinkOf(py::handle record) {
  py::object none = py::none();
  py::object value = qv::getOr(record, py::str("ioLink"), none);
  return value.is_none() ? qv::getOr(record, py::str("iolink"), none) : value;
}

py::object flagOf(py::handle record, const char* key) {
  py::object value = qv::getOr(record, py::str(key), py::none());
  return value.is_none() ? py::int_(0) : qv::builtin("int")(value);
}

py::object table(py::handle self, bool wr) {
  py::object t = self.attr(wr ? QV_ID("_cqIqOutStates") : QV_ID("_cqIqInStates"));
  if (t.is_none()) qv::raiseT("DriverException", qv::pformat("%s: port count not read yet", self.attr(QV_ID("address"))));
  return t;
}

// A kept entry is (value, time, SIO form); it answers only a read of the same form within kKeepSecs.
py::object kept(py::handle entry, bool sio, double now) {
  if (entry.is_none()) return py::none();
  py::tuple e = py::reinterpret_borrow<py::tuple>(entry);
  if (qv::truthy(e[2]) != sio || now - e[1].cast<double>() > kKeepSecs) return py::none();
  return e[0];
}

[[noreturn]] void badIoLink(py::handle self, py::handle port, const std::string& what, const char* error) {
  qv::raiseBuiltin(error, qv::pformat("%s port %s: process data answer: %s", self.attr(QV_ID("address")), port, what));
}

// A member of the answer's "ioLink" object: KeyError naming the field when the master left it out.
py::object ioLinkMember(py::handle self, py::handle port, py::handle iol, const char* field) {
  if (!PyDict_Check(iol.ptr())) badIoLink(self, port, "\"ioLink\" is no object", "TypeError");
  if (!qv::contains(iol, py::str(field)))
    badIoLink(self, port, std::string("\"") + field + "\" missing", "KeyError");
  return iol[py::str(field)];
}

// The octets of "value", a list of numbers 0 to 255 (a number alone would give that many zero bytes).
py::object ioLinkBytes(py::handle self, py::handle port, py::handle value) {
  if (!PyList_Check(value.ptr())) badIoLink(self, port, "\"value\" is no list of octets", "TypeError");
  return qv::builtin("bytearray")(value);
}

// A port the master does not have gets the port error every family gives, not an IndexError of the
// tables that are sized by the port count.
void checkPorts(py::handle self, py::handle selection, py::handle row) {
  long long count = static_cast<long long>(py::len(row));
  for (py::handle p : selection) {
    long long port = qv::index(p);
    if (port >= count || port < -count)
      qv::raiseT("DriverException", qv::pformat("Port %s outside the %s ports of master %s", p, count,
                                                self.attr(QV_ID("address"))));
  }
}

}  // namespace

py::object readProcessDataRows(py::object self, py::object ports, py::object, py::object modeObj, py::object wrObj,
                               py::object sioObj) {
  py::list selection = qv::callMethod(self, QV_ID("_parsePorts"), ports);
  bool single = qv::truthy(qv::global("IoddMasterDriver").attr(QV_ID("isSinglePortRet"))(selection, ports));
  bool wr = qv::truthy(wrObj);
  bool sio = qv::truthy(sioObj);
  long mode = static_cast<long>(qv::index(modeObj));
  py::object t = table(self, wr);
  checkPorts(self, selection, t[py::int_(0)]);
  double now = qv::now();
  if (mode >= 0 && mode <= 2) {
    py::list row = t[py::int_(mode)];
    py::list values;
    bool all = selection.size() > 0;
    for (py::handle p : selection) {
      // Row 0 is kept in the form it was read in; rows 1 and 2 have one form.
      py::object v = kept(row[p], mode == 0 ? sio : false, now);
      if (v.is_none()) {
        all = false;
        break;
      }
      values.append(v);
    }
    if (all) {
      for (py::handle p : selection) row[p] = py::none();
      return single ? py::object(values[0]) : py::object(values);
    }
  }
  py::list rows[3];
  const char* which = wr ? "setdata" : "getdata";
  for (py::handle ph : selection) {
    py::object port = py::reinterpret_borrow<py::object>(ph);
    py::object adr = restMaster().attr(QV_ID("_getDevAdr"))(port) + py::str("processdata/") + py::str(which) +
                     py::str("/value") + qv::cls("RestCommDriver").attr(QV_ID("FORMAT"));
    py::object record = qv::callMethod(self, QV_ID("_getTlg"), adr, qv::callMethod(self, QV_ID("_getStat"), port));
    if (!PyDict_Check(record.ptr()))
      qv::raiseBuiltin("TypeError", qv::pformat("%s port %s: process data answer is no object", self.attr(QV_ID("address")), port));
    py::object iol = ioLinkOf(record);
    py::object values[3];
    if (qv::truthy(iol)) {
      if (sio) qv::raiseT("NotAvailableException", qv::pformat("%s port %s SIO input", self.attr(QV_ID("address")), port));
      values[2] = ioLinkMember(self, port, iol, "valid");
      values[0] = ioLinkBytes(self, port, ioLinkMember(self, port, iol, "value"));
    } else {
      values[2] = py::none();
      py::object cq = flagOf(record, "cqValue");
      values[0] = sio ? cq : qv::builtin("bytearray")(py::make_tuple(cq));
    }
    values[1] = flagOf(record, "iqValue");
    for (int r = 0; r < 3; ++r) {
      rows[r].append(values[r]);
      bool form = r == 0 ? sio : false;
      t[py::int_(r)][port] = (r == mode) ? py::object(py::none()) : py::object(py::make_tuple(values[r], now, form));
    }
  }
  py::object out[3];
  for (int r = 0; r < 3; ++r) out[r] = single && rows[r].size() ? py::object(rows[r][0]) : py::object(rows[r]);
  if (mode < 0) return py::make_tuple(out[0], out[1], out[2]);
  return out[mode];
}

py::object writeProcessDataRows(py::object self, py::object ports, py::object pdOut, py::object dOut, py::object valid,
                                py::object, py::object sio) {
  py::object master = qv::global("IoddMasterDriver");
  py::object extract = master.attr(QV_ID("extractData"));
  auto listInfo = [](py::handle v) {
    bool isList = qv::isListLike(v);
    return std::make_pair(isList, isList ? py::len(v) : size_t(0));
  };
  auto [pdList, pdLen] = listInfo(pdOut);
  auto [dList, dLen] = listInfo(dOut);
  auto [vList, vLen] = listInfo(valid);
  py::list selection = qv::callMethod(self, QV_ID("_parsePorts"), ports, pdOut);
  py::object modes = self.attr(QV_ID("_portModes"));
  py::object t = table(self, true);
  checkPorts(self, selection, t[py::int_(0)]);
  py::list codes;
  size_t i = 0;
  for (py::handle ph : selection) {
    py::object port = py::reinterpret_borrow<py::object>(ph);
    py::dict body;
    if (!pdOut.is_none()) {
      py::object value = extract(pdOut, i, pdList, pdLen);
      bool iolink = (PyBool_Check(sio.ptr()) && !qv::truthy(sio)) ||
                    (sio.is_none() && qv::truthy(modes[port].attr(QV_ID("activated"))()));
      if (iolink) {
        py::dict iol;
        iol["valid"] = py::bool_(qv::truthy(extract(valid, i, vList, vLen)));
        iol["value"] = qv::builtin("list")(qv::builtin("bytes")(value));
        body["ioLink"] = iol;
      } else {
        body["cqValue"] = master.attr(QV_ID("getBoolValue"))(value);
      }
      t[py::int_(0)][port] = py::none();
      t[py::int_(2)][port] = py::none();
    }
    if (!dOut.is_none()) {
      body["iqValue"] = py::bool_(qv::truthy(extract(dOut, i, dList, dLen)));
      t[py::int_(1)][port] = py::none();
    }
    py::object code = py::int_(0);
    try {
      py::object adr = restMaster().attr(QV_ID("_getDevAdr"))(port) + py::str("processdata/value");
      qv::callMethod(self, QV_ID("_getTlg"), adr, qv::callMethod(self, QV_ID("_getStat"), port), body);
    } catch (py::error_already_set& e) {
      if (!e.matches(qv::T("RequestException"))) throw;
      code = py::getattr(e.value(), QV_ID("code"), py::int_(0));
    }
    codes.append(code);
    ++i;
  }
  if (qv::truthy(master.attr(QV_ID("isSinglePortRet"))(codes, ports))) return codes[0];
  return std::move(codes);
}

py::object getStatusPdInvalid(py::object self, py::object port) {
  if (qv::truthy(self.attr(QV_ID("hasConnectionError"))())) return py::none();
  return py::bool_(!qv::truthy(qv::callMethod(self, QV_ID("_readProcessData"), port, py::none(), 2)));
}

py::object readProcessData(py::object self, py::object ports, py::object st, py::object) {
  return qv::callMethod(self, QV_ID("_readProcessData"), ports, st, 0);
}

py::object writeProcessData(py::object self, py::object ports, py::object pdOut, py::object st) {
  return qv::callMethod(self, QV_ID("_writeProcessData"), ports, pdOut, py::none(), self.attr(QV_ID("_pdOutValid")), st);
}

py::object transferProcessData(py::object self, py::object ports, py::object pdOut, py::object st) {
  py::object read = qv::callMethod(self, QV_ID("readProcessData"), ports, st);
  qv::callMethod(self, QV_ID("writeProcessData"), ports, pdOut, st);
  return read;
}

py::object getWriteProcessData(py::object self, py::object ports, py::object st) {
  return qv::callMethod(self, QV_ID("_readProcessData"), ports, st, 0, true);
}

py::object readDigitalInput(py::object self, py::object ports, py::object st) {
  return qv::callMethod(self, QV_ID("_readProcessData"), ports, st, 1);
}

py::object writeDigitalOutput(py::object self, py::object ports, py::object value, py::object st) {
  return qv::callMethod(self, QV_ID("_writeProcessData"), ports, py::none(), value, py::none(), st);
}

py::object getWriteDigitalOutput(py::object self, py::object ports, py::object st) {
  return qv::callMethod(self, QV_ID("_readProcessData"), ports, st, 1, true);
}

py::object readSioInput(py::object self, py::object ports, py::object st) {
  return self.attr(QV_ID("_readProcessData"))(ports, st, 0, "sio"_a = true);
}

py::object writeSioOutput(py::object self, py::object ports, py::object value, py::object st) {
  return self.attr(QV_ID("_writeProcessData"))(ports, value, py::none(), self.attr(QV_ID("_pdOutValid")), st,
                                               "sio"_a = true);
}

py::object getWriteSioOutput(py::object self, py::object ports, py::object st) {
  return self.attr(QV_ID("_readProcessData"))(ports, st, 0, true, "sio"_a = true);
}

}  // namespace vend::rest::pd

namespace vend::rest {

void bindRestMasterProcessData(qv::ClassDef& c) {
  namespace op = pd;
  using py::arg;
  py::object none = py::none();
  c.def("getStatusPdInvalid", op::getStatusPdInvalid, arg("port"),
        "Returns True when the master does not report the PD in of `port` valid, None while the master has "
        "a connection error.")
      .def("readProcessData", op::readProcessData, arg("ports"), arg("stat"), arg("noLock") = false,
           "Reads the PD in of `ports`; returns a bytearray (outside IO-Link the C/Q value as one byte), "
           "or a list of them.\n"
           "Raises DriverException for a port the master lacks, KeyError, TypeError or ValueError for a malformed "
           "answer.")
      .def("writeProcessData", op::writeProcessData, arg("ports"), arg("pdOut"), arg("stat"),
           "Writes PD out `pdOut` to `ports`, marked valid as the master's flag says; returns 0 or the "
           "master's error code (0 for an answer that is no JSON) for each port, one value or a list.\n"
           "Raises DriverException for a port the master lacks, IOLinkException when the master reports one.")
      .def("transferProcessData", op::transferProcessData, arg("ports"), arg("pdOut"), arg("stat"),
           "Reads the PD in of `ports`, then writes PD out `pdOut`; returns the PD in as readProcessData "
           "does.\n"
           "Raises DriverException for a port the master lacks, KeyError, TypeError or ValueError for a malformed "
           "answer.")
      .def("getWriteProcessData", op::getWriteProcessData, arg("ports"), arg("stat"),
           "Reads back the PD out that the master holds for `ports`; returns a bytearray, or a list of "
           "them.\n"
           "Raises DriverException for a port the master lacks, KeyError, TypeError or ValueError for a malformed "
           "answer.")
      .def("readDigitalInput", op::readDigitalInput, arg("ports"), arg("stat"),
           "Reads pin 2 (I/Q) of `ports`; returns 0 or 1, or a list of them.\n"
           "Raises DriverException for a port the master lacks, KeyError, TypeError or ValueError for a malformed "
           "answer.")
      .def("writeDigitalOutput", op::writeDigitalOutput, arg("ports"), arg("value"), arg("stat"),
           "Sets the output of pin 2 (I/Q) of `ports` to `value`; returns 0 or the master's error code (0 "
           "for an answer that is no JSON) for each port, one value or a list.\n"
           "Raises DriverException for a port the master lacks, IOLinkException when the master reports one.")
      .def("getWriteDigitalOutput", op::getWriteDigitalOutput, arg("ports"), arg("stat"),
           "Reads back the pin 2 output that the master holds for `ports`; returns 0 or 1, or a list of "
           "them.\n"
           "Raises DriverException for a port the master lacks, KeyError, TypeError or ValueError for a malformed "
           "answer.")
      .def("readSioInput", op::readSioInput, arg("ports"), arg("stat"),
           "Reads pin 4 (C/Q) of `ports` in SIO mode; returns 0 or 1, or a list of them.\n"
           "Raises NotAvailableException for a port in IO-Link mode, DriverException for a port the master "
           "lacks, KeyError, TypeError or ValueError for a malformed answer.")
      .def("writeSioOutput", op::writeSioOutput, arg("ports"), arg("value"), arg("stat"),
           "Sets the SIO output of pin 4 (C/Q) of `ports` to `value`; returns 0 or the master's error code "
           "(0 for an answer that is no JSON) for each port, one value or a list.\n"
           "Raises DriverException for a port the master lacks, IOLinkException when the master reports one.")
      .def("getWriteSioOutput", op::getWriteSioOutput, arg("ports"), arg("stat"),
           "Reads back the pin 4 SIO output that the master holds for `ports`; returns 0 or 1, or a list "
           "of them.\n"
           "Raises NotAvailableException for a port in IO-Link mode, DriverException for a port the master "
           "lacks, KeyError, TypeError or ValueError for a malformed answer.")
      .def("_readProcessData", op::readProcessDataRows, arg("ports"), arg("stat"), arg("mode") = -1, arg("wr") = false,
           arg("sio") = false)
      .def("_writeProcessData", op::writeProcessDataRows, arg("ports"), arg("pdOut"), arg("dOut"), arg("valid"),
           arg("stat"), arg("sio") = none);
}

}  // namespace vend::rest
