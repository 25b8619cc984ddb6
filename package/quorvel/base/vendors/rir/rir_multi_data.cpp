// rir_multi_data.cpp — RirMasterDriver: collections of process-data and digital-I/O requests served
// with one all-ports read or one combined write. Tests: tests/vendors/test_rir_multi_data.py.
#include <algorithm>

#include "vendors/rir/master_parts.hpp"

namespace vend::rir::multi {

using namespace pybind11::literals;

py::object flag(const char* name) {
  return qv::global("MultiDataFunc").attr(name);
}

bool has(py::handle func, const char* name) {
  return qv::truthy(py::reinterpret_borrow<py::object>(func) & flag(name));
}

struct Entry {
  py::object func;
  py::object kind;  // func masked with RW_MASK
  py::object arg;   // the request argument: a port selection or a device object
  bool device;
};

Entry entryOf(py::handle raw) {
  py::list items(py::iter(raw));
  if (items.size() < 3) qv::raiseT("DriverIndexError", "Multi data entry without request argument");
  py::object func = items[0];
  return Entry{func, func & flag("RW_MASK"), items[2], has(func, "DEVICE")};
}

// The ports of an entry: the device's own port, or the entry's port selection.
py::list entryPorts(py::object self, const Entry& e) {
  if (e.device) {
    py::list one;
    one.append(e.arg.attr(QV_ID("port"))[py::int_(1)]);
    return one;
  }
  return qv::callMethod(self, QV_ID("_parsePorts"), e.arg);
}

py::object prepareMultiData(py::object self, py::object func, py::object globalColl, py::args args) {
  if (!has(func, "PROCESS_DATA") && !has(func, "DIGITAL_IO")) {
    qv::raiseT("DriverException", "Function not supported for multi data by this master");
  }
  if (args.empty()) qv::raiseT("DriverIndexError", "Multi data request without port or device");
  py::list ports;
  if (has(func, "DEVICE")) {
    py::list one;
    one.append(args[0].attr(QV_ID("port"))[py::int_(1)]);
    ports = qv::callMethod(self, QV_ID("_parsePorts"), one);
  } else {
    ports = qv::callMethod(self, QV_ID("_parsePorts"), args[0]);
  }
  if (globalColl.is_none()) {
    py::object set = qv::builtin("set");
    globalColl = py::make_tuple(set(), set(), set());
  }
  py::object target = globalColl[py::int_(has(func, "PROCESS_DATA") ? 0 : 2)];
  target.attr(QV_ID("update"))(ports);
  return py::make_tuple(py::list(), globalColl);
}

void appendUnder(py::dict& result, const char* key, py::object value) {
  if (!result.contains(key)) result[key] = py::list();
  result[key].attr(QV_ID("append"))(value);
}

py::dict collapsed(py::dict result) {
  for (auto item : result) {
    py::list values = py::reinterpret_borrow<py::list>(item.second);
    if (values.size() == 1) result[item.first] = values[0];
  }
  return result;
}

py::object readMultiData(py::object self, py::object coll, py::object globalColl) {
  py::object st = qv::stat(self, py::int_(-1));
  py::list tables = qv::callMethod(self, QV_ID("readAllPDin"), st, globalColl);
  py::object readPd = flag("READ_PROCESS_DATA");
  py::object readDi = flag("READ_DIGITAL_INPUT");
  py::dict result;
  for (py::handle raw : coll) {
    Entry e = entryOf(raw);
    bool pd = qv::compare(e.kind, readPd, Py_EQ);
    if (!pd && !qv::compare(e.kind, readDi, Py_EQ)) qv::raiseT("NotImplementedYet");
    py::list table = tables[pd ? 0 : 2];
    py::list value;
    for (py::handle p : entryPorts(self, e)) {
      long long port = qv::index(p);
      if (port < 0 || port >= static_cast<long long>(table.size())) {
        qv::raiseT("DriverIndexError", qv::pformat("Port %s was not prepared for this multi data read", p));
      }
      value.append(table[static_cast<size_t>(port)]);
    }
    py::object v = value;
    if (e.device && pd && !has(e.func, "RAW")) v = e.arg.attr(QV_ID("_readProcessData"))("data"_a = value);
    appendUnder(result, pd ? "processData" : "digitalInput", v);
  }
  return collapsed(result);
}

// The values of a global set's ports, in the set's order, for the combined write: a port that the
// collection names takes the value of its first place there (the order the caller gave the values
// in); the set's other ports take the values after the collection's, the last value when they run
// out. Values that are not a list of values go to every port as they are.
py::object valuesOfSet(py::list setPorts, const std::vector<long long>& named, py::object values) {
  if (!qv::isListLike(values)) return values;
  py::list given(values);
  if (given.empty()) return values;
  const size_t last = given.size() - 1;
  size_t next = named.size();
  py::list paired;
  for (py::handle p : setPorts) {
    auto at = std::find(named.begin(), named.end(), qv::index(p));
    size_t position = at != named.end() ? static_cast<size_t>(at - named.begin()) : next++;
    paired.append(given[std::min(position, last)]);
  }
  return std::move(paired);
}

py::object writeMultiData(py::object self, py::object coll, py::object globalColl, py::object values,
                          py::object mode) {
  (void)mode;
  py::object st = qv::stat(self, py::int_(-1));
  // the global collection decides which ports the write goes to
  py::list portsPd(globalColl[py::int_(0)]);
  py::list portsDo(globalColl[py::int_(2)]);
  py::object given = qv::getOr(values, py::str("processData"), py::none());
  // The caller's list itself: device entries put their encoded values in its place. A tuple cannot
  // take them, so it is copied.
  py::object pdOut = given;
  if (qv::truthy(given) && !qv::isListLike(given)) {
    pdOut = py::list();
    pdOut.attr(QV_ID("append"))(given);
  } else if (qv::isListLike(given) && !qv::isPyList(given)) {
    pdOut = qv::copyList(given);
  }
  py::object dOut = qv::getOr(values, py::str("digitalOutput"), py::none());
  py::object writePd = flag("WRITE_PROCESS_DATA");
  py::object writeDo = flag("WRITE_DIGITAL_OUTPUT");
  // the ports the entries name, in the order their values are taken
  std::vector<long long> namedPd, namedDo;
  std::vector<const char*> keys;
  for (py::handle raw : coll) {
    Entry e = entryOf(raw);
    py::list ports = entryPorts(self, e);
    if (qv::compare(e.kind, writePd, Py_EQ)) {
      if (e.device && !has(e.func, "RAW")) {
        if (!qv::truthy(e.arg.attr(QV_ID("getProcessDataSelection"))()))
          e.arg.attr(QV_ID("selectProcessData"))();
        py::int_ position(namedPd.size());
        if (!qv::isListLike(pdOut) || namedPd.size() >= static_cast<size_t>(py::len(pdOut)))
          qv::raiseT("DriverIndexError", qv::pformat("No process data value at position %s for the device on "
                                                     "port %s", position, ports[0]));
        pdOut[position] = e.arg.attr(QV_ID("_parseProcessDataOut"))(pdOut[position]);
      }
      for (py::handle p : ports) namedPd.push_back(qv::index(p));
      keys.push_back("processData");
    } else if (qv::compare(e.kind, writeDo, Py_EQ)) {
      for (py::handle p : ports) namedDo.push_back(qv::index(p));
      keys.push_back("digitalOutput");
    } else {
      qv::raiseT("NotImplementedYet");
    }
  }
  qv::callMethod(self, QV_ID("_writeProcessDataAll"), portsPd, valuesOfSet(portsPd, namedPd, pdOut), portsDo,
                 valuesOfSet(portsDo, namedDo, dOut), st);
  py::dict result;
  for (const char* key : keys) appendUnder(result, key, py::int_(0));
  return collapsed(result);
}

py::object multiDataCapabilities() {
  py::object caps = qv::global("IoddMasterDriver").attr(QV_ID("MultiDataCapabilities"));
  return py::make_tuple(caps.attr(QV_ID("READ_PROCESSDATA")), caps.attr(QV_ID("READ_DIGITAL_INPUT")),
                        caps.attr(QV_ID("WRITE_PROCESSDATA")), caps.attr(QV_ID("WRITE_DIGITAL_OUTPUT")),
                        caps.attr(QV_ID("MULTI_PORT")));
}

}  // namespace vend::rir::multi

namespace vend::rir {

void bindRirMasterMultiData(qv::ClassDef& c) {
  namespace op = multi;
  using py::arg;
  c.def("prepareMultiData", op::prepareMultiData, arg("func"), arg("globalColl"),
        "Adds the ports of one process-data or digital-I/O request to the shared collection `globalColl`; "
        "returns ([], globalColl).\n"
        "Raises DriverException for another function, DriverIndexError for a request without port or "
        "device.")
      .def("readMultiData", op::readMultiData, arg("coll"), arg("globalColl"),
           "Serves the read entries of `coll` from one all-ports read; returns a dict with \"processData\" "
           "and \"digitalInput\" values.\n"
           "Raises DriverIndexError for a port that was not prepared, NotImplementedYet for another "
           "function.")
      .def("writeMultiData", op::writeMultiData, arg("coll"), arg("globalColl"), arg("values"), arg("mode"),
           "Writes the process-data and digital-output ports of `globalColl` with `values` in one combined "
           "telegram; returns a dict with \"processData\" and \"digitalOutput\" results.\n"
           "Raises DriverIndexError for a device entry without value, NotImplementedYet for another "
           "function.")
      .def_static("multiDataCapabilities", op::multiDataCapabilities,
                  "Returns the multi-data capabilities: read PD, read digital input, write PD, write "
                  "digital output, multi-port.");
}

}  // namespace vend::rir
