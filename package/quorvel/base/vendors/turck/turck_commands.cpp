// turck_commands.cpp — TurckIpMasterDriver.TurckMasterCommands: the master's name, the port statistics
// counters and states, and the port diagnosis flags.
#include "vendors/turck/turck.hpp"

namespace vend::turck::commands {

using wire::bytesOf;

const char* kDataLink[] = {"idle", "establish", "startup", "preop", "operate"};
const char* kDataStorage[] = {"idle", "upload", "download", "locked", "ready", "fault", "check"};

struct Counter {
  std::size_t offset;
  const char* name;
};
const Counter kCounters[] = {
    {0, "Number of sent frames"},
    {4, "Number of reaceived valid frames"},
    {8, "Number of timeouts"},
    {12, "Number of frame errors"},
    {16, "Number of frame checksum errors"},
    {20, "Number of sent Wakeup-Signals"},
    {32, "Number of sent Wakeup-Sequences"},
    {36, "Number of successful connections"},
    {40, "Seconds since power reset"},
    {44, "Number of ISDU requests"},
    {48, "Number of ISDU requests pos."},
};

struct Flag {
  const char* name;
  std::size_t byte;
  std::uint8_t mask;
};
const Flag kFlags[] = {
    {"No device", 1, 0x20}, {"Invalid PD in", 1, 0x01}, {"Error DS", 0, 0x08},
    {"Wrong cycle time", 0, 0x40}, {"Wrong device", 1, 0x40},
};

py::bytes nameObject() {
  return py::bytes("\x01\x00\x2d", 3);
}

// The dependency's dictionary class; the release on this machine does not import under Python 3, and
// then the key is matched here the same way.
py::object caseInsensitiveDict() {
  py::object module = qv::global("case_insensitive_dict");
  if (py::hasattr(module, QV_ID("CaseInsensitiveDict"))) return module.attr(QV_ID("CaseInsensitiveDict"));
  try {
    return qv::import("case_insensitive_dict.case_insensitive_dict").attr(QV_ID("CaseInsensitiveDict"));
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, PyExc_Exception)) throw;
    return py::none();
  }
}

py::object nameEntry(py::object given) {
  py::object type = caseInsensitiveDict();
  if (!type.is_none()) return type(given)[py::str("name")];
  for (auto item : py::dict(given)) {
    py::object key = py::reinterpret_borrow<py::object>(item.first);
    if (py::isinstance<py::str>(key) && qv::compare(key.attr(QV_ID("casefold"))(), py::str("name"), Py_EQ))
      return py::reinterpret_borrow<py::object>(item.second);
  }
  qv::raiseBuiltin("KeyError", "name");
}

py::object init(py::object self, py::object master) {
  qv::global("IoddMasterDriver").attr(QV_ID("IpMasterCommands")).attr(QV_ID("__init__"))(self, master);
  self.attr(QV_ID("_stat")) = qv::callMethod(self.attr(QV_ID("_master")), QV_ID("_getStat"), -1);
  return py::none();
}

py::object configNames(py::object self, py::object name) {
  py::object master = self.attr(QV_ID("_master"));
  if (!qv::truthy(name)) {
    py::dict out;
    out["Name"] = master.attr(QV_ID("_readGomString"))(nameObject());
    return std::move(out);
  }
  if (py::isinstance<py::dict>(name)) name = nameEntry(name);
  // The name is text: encoded as it is (bytes or a number are no name and fail the encode).
  py::bytes data = name.attr(QV_ID("encode"))("utf-8") + py::bytes("\x00", 1);
  master.attr(QV_ID("_writeGom"))(nameObject(), data);
  return py::none();
}

// Every port in turn, an error at one port ending the call.
template <typename F>
py::object perPort(py::object self, F&& one) {
  py::list all;
  long long n = qv::index(self.attr(QV_ID("_master")).attr(QV_ID("numPorts")));
  for (long long p = 0; p < n; ++p) all.append(one(py::int_(p)));
  return std::move(all);
}

py::dict table(const char* const* texts, int count) {
  py::dict t;
  for (int i = 0; i < count; ++i) t[py::int_(i)] = texts[i];
  return t;
}

py::object getStatistics(py::object self, py::object port) {
  if (port.is_none()) return perPort(self, [&](py::object p) { return self.attr(QV_ID("getStatistics"))(p); });
  std::vector<std::uint8_t> d = bytesOf(self.attr(QV_ID("_master")).attr(QV_ID("_readStatistics"))(port));
  if (d.size() < 69)
    qv::raiseBuiltin("IndexError", qv::pformat("port statistics of %s bytes, at least 69 expected", d.size()));
  py::dict out;
  for (const Counter& c : kCounters) {
    std::uint32_t v = static_cast<std::uint32_t>(d[c.offset] | (d[c.offset + 1] << 8) | (d[c.offset + 2] << 16) |
                                                 (static_cast<std::uint32_t>(d[c.offset + 3]) << 24));
    out[c.name] = v;
  }
  py::object status = self.attr(QV_ID("_statusValue"));
  out["Status DataLink"] = status(table(kDataLink, 5), d[64]);
  out["Status DataStorage"] = status(table(kDataStorage, 7), d[68]);
  return std::move(out);
}

py::object getDiagnostics(py::object self, py::object port) {
  if (port.is_none()) return perPort(self, [&](py::object p) { return self.attr(QV_ID("getDiagnostics"))(p); });
  std::vector<std::uint8_t> d = bytesOf(self.attr(QV_ID("_master")).attr(QV_ID("_readDiag"))(port));
  if (d.size() < 2) qv::raiseBuiltin("IndexError", qv::pformat("port diagnosis of %s bytes, at least 2 expected", d.size()));
  py::dict out;
  for (const Flag& f : kFlags) out[f.name] = py::bool_(d[f.byte] & f.mask);
  return std::move(out);
}

// A value without a text in the table is shown as "unknown" with its number.
py::object _statusValue(py::object vals, py::object val) {
  py::object text = qv::getOr(vals, val, py::none());
  if (text.is_none()) text = py::str("unknown");
  return qv::pformat("%s (0x%02X)", text, val);
}

}  // namespace vend::turck::commands

namespace vend::turck {

void bindTurckMasterCommands(qv::ClassDef& c) {
  namespace m = commands;
  using py::arg;
  py::object none = py::none();
  c.def("__init__", m::init, arg("master"))
      .def("configNames", m::configNames, arg("name") = none,
           "Without `name`, reads the master's name and returns {\"Name\": name}; else writes `name` (or "
           "the entry \"name\" of a dictionary, any case) as the master's name and returns None.")
      .def("getStatistics", m::getStatistics, arg("port") = none,
           "Reads the communication statistics of `port` (all ports for None); returns a dictionary of "
           "counters and data-link and data-storage states, a list of them for all ports.\n"
           "Raises IndexError when the master's answer is too short.")
      .def("getDiagnostics", m::getDiagnostics, arg("port") = none,
           "Reads the diagnosis of `port` (all ports for None); returns a dictionary of flags (no device, "
           "invalid PD in, data storage error, wrong cycle time, wrong device), a list of them for all "
           "ports.\nRaises IndexError when the master's answer is too short.");
  c.def_static("_statusValue", m::_statusValue, arg("vals"), arg("val"));
}

}  // namespace vend::turck
