// turck_multi_data.cpp — TurckIpMasterDriver: multi-data collections of process data and digital I/O,
// read from one PD-in image and written with one PD-out image; and the devices' identification texts.
// Tests: tests/vendors/test_turck_multi_data.py.
#include "vendors/common/device_info.hpp"
#include "vendors/turck/turck.hpp"

namespace vend::turck::multi {

using namespace pybind11::literals;

py::object flags() {
  return qv::global("MultiDataFunc");
}

long long flag(const char* name) {
  return qv::index(flags().attr(name));
}

py::list entryPorts(py::handle self, long long func, py::handle first) {
  if (func & flag("DEVICE")) {
    py::list one;
    one.append(first.attr(QV_ID("port"))[py::int_(1)]);
    return self.attr(QV_ID("_parsePorts"))(one);
  }
  return self.attr(QV_ID("_parsePorts"))(first);
}

py::object prepareMultiData(py::object self, py::object func, py::object globalColl, py::args args) {
  long long f = qv::index(func);
  long long access = f & flag("RW_MASK");
  if (!(f & (flag("PROCESS_DATA") | flag("DIGITAL_IO"))))
    qv::raiseT("DriverException", "Function not supported for multi data by this master");
  if (args.size() < 1) qv::raiseT("DriverException", "Multi data entry without ports or device");
  py::list ports = entryPorts(self, f, args[0]);
  if (access == flag("READ_PROCESS_DATA")) self.attr(QV_ID("_checkPdInLen"))(ports);
  if (globalColl.is_none()) {
    py::object set = qv::builtin("set");
    globalColl = py::make_tuple(set(), set(), set());
  }
  py::object target = globalColl[py::int_((f & flag("PROCESS_DATA")) ? 0 : 2)];
  for (py::handle p : ports) target.attr(QV_ID("add"))(p);
  return py::make_tuple(py::list(), globalColl);
}

void append(py::dict& result, const char* key, py::handle value) {
  if (!qv::contains(result, py::str(key))) result[key] = py::list();
  py::list(result[key]).append(value);
}

py::dict unwrap(py::dict result) {
  for (auto item : result) {
    py::list l = py::reinterpret_borrow<py::list>(item.second);
    if (py::len(l) == 1) result[item.first] = l[0];
  }
  return result;
}

py::object readMultiData(py::object self, py::object coll, py::object globalColl) {
  py::object stat = qv::stat(self, py::int_(-1));
  py::tuple image = self.attr(QV_ID("readAllPDin"))(py::none(), stat, globalColl[py::int_(0)]);
  py::object pd = image[0], dig = image[2];
  py::dict result;
  for (py::handle entry : coll) {
    long long f = qv::index(entry[py::int_(0)]);
    long long access = f & flag("RW_MASK");
    py::object first = entry[py::int_(2)];
    // Every selection the preparation takes is taken here too, a single port or None included.
    py::list ports = entryPorts(self, f, first);
    py::object source;
    const char* key;
    if (access == flag("READ_PROCESS_DATA")) {
      source = pd;
      key = "processData";
    } else if (access == flag("READ_DIGITAL_INPUT")) {
      source = dig;
      key = "digitalInput";
    } else {
      qv::raiseT("NotImplementedYet");
    }
    py::list value;
    for (py::handle p : ports) value.append(source[p]);
    py::object v = value;
    if ((f & flag("DEVICE")) && !(f & flag("RAW")) && access == flag("READ_PROCESS_DATA"))
      v = first.attr(QV_ID("_readProcessData"))("data"_a = value);
    append(result, key, v);
  }
  return unwrap(result);
}

// The ports of set `which` of the global collection, in ascending order.
py::list globalPorts(py::handle globalColl, int which) {
  return qv::builtin("sorted")(globalColl[py::int_(which)]);
}

// The process-data values for `ports` (the global collection's, ascending): a port that an entry names
// takes the value given for it, in collection order; another port the value at its own place.
py::object valuesForPorts(py::object values, const py::list& named, const py::list& ports) {
  if (!PyList_Check(values.ptr()) || py::len(values) == 0 || py::len(named) == 0) return values;
  const std::size_t n = py::len(values);
  auto at = [&](std::size_t i) { return values[py::int_(i < n ? i : n - 1)]; };
  py::list ordered;
  for (std::size_t k = 0; k < py::len(ports); ++k) {
    py::object value = at(k);
    for (std::size_t i = 0; i < py::len(named); ++i) {
      if (qv::compare(named[i], ports[k], Py_EQ)) {
        value = at(i);
        break;
      }
    }
    ordered.append(value);
  }
  return std::move(ordered);
}

py::object writeMultiData(py::object self, py::object coll, py::object globalColl, py::object values, py::object) {
  py::object stat = qv::stat(self, py::int_(-1));
  py::object none = py::none();
  py::object given = qv::getOr(values, py::str("processData"), none);
  // A caller's list is used itself, so the values converted for devices are seen there afterwards;
  // other sequences are copied into a list, a single value becomes a list of one.
  py::object pdValues = none;
  if (PyList_Check(given.ptr()))
    pdValues = given;
  else if (qv::truthy(given))
    pdValues = qv::isListLike(given) ? py::object(qv::builtin("list")(given)) : py::object(py::make_tuple(given));
  if (!pdValues.is_none() && !PyList_Check(pdValues.ptr())) pdValues = qv::builtin("list")(pdValues);
  py::object dout = qv::getOr(values, py::str("digitalOutput"), none);
  py::list named;  // the ports of the process-data write entries, in collection order
  py::dict result;
  std::size_t index = 0;
  for (py::handle entry : coll) {
    long long f = qv::index(entry[py::int_(0)]);
    long long access = f & flag("RW_MASK");
    py::object first = entry[py::int_(2)];
    if (access == flag("WRITE_PROCESS_DATA")) {
      py::list ports = entryPorts(self, f, first);
      if ((f & flag("DEVICE")) && !(f & flag("RAW"))) {
        if (!qv::truthy(first.attr(QV_ID("getProcessDataSelection"))()))
          first.attr(QV_ID("selectProcessData"))();
        if (pdValues.is_none() || index >= py::len(pdValues))
          qv::raiseT("DriverException", "No process data value for a device of the collection");
        pdValues[py::int_(index)] = first.attr(QV_ID("_parseProcessDataOut"))(pdValues[py::int_(index)]);
      }
      for (py::handle p : ports) named.append(p);
      index += py::len(ports);
      append(result, "processData", py::int_(0));
    } else if (access == flag("WRITE_DIGITAL_OUTPUT")) {
      append(result, "digitalOutput", py::int_(0));
    } else {
      qv::raiseT("NotImplementedYet");
    }
  }
  // Which ports are written is the global collection's; the image write hands values out in ascending
  // port order, so a value given for an entry's port is put at that port's place.
  py::list pdPorts = globalPorts(globalColl, 0);
  self.attr(QV_ID("writeAllPDout"))(pdPorts, valuesForPorts(pdValues, named, pdPorts), globalPorts(globalColl, 2),
                                    none, dout, stat);
  return unwrap(result);
}

// ---------------------------------------------------------------- identification texts

// The ports' modes come from one read of all port configurations; a port outside them is refused.
device_info::PortCheck configuredActive(py::object self) {
  py::list configs = qv::callMethod(self, QV_ID("getPortConfigs"));
  return [self, configs](py::handle p) {
    long long port = qv::index(p);
    if (port < 0 || port >= static_cast<long long>(py::len(configs)))
      qv::raiseT("DriverException", qv::pformat("Port %s does not exist on master %s", p, self.attr(QV_ID("address"))));
    return qv::truthy(qv::callMethod(configs[p][py::str("modeCQ")], QV_ID("activated")));
  };
}

}  // namespace vend::turck::multi

namespace vend::turck {

void bindTurckMasterMultiData(qv::ClassDef& c) {
  namespace m = multi;
  using py::arg;
  c.def("prepareMultiData", m::prepareMultiData, arg("func"), arg("globalColl"),
        "Adds the ports of one multi-data entry (process data or digital pins) to the global collection; "
        "returns ([], global collection).\n"
        "Raises DriverException for another function or an entry without ports or device.")
      .def("readMultiData", m::readMultiData, arg("coll"), arg("globalColl"),
           "Reads the PD-in image once; returns the process data and pin 2 inputs the collection asks for, "
           "under \"processData\" and \"digitalInput\". Raises NotImplementedYet for other functions.")
      .def("writeMultiData", m::writeMultiData, arg("coll"), arg("globalColl"), arg("values"), arg("mode"),
           "Writes the process data and pin 2 outputs of the collection from `values` in one PD-out image "
           "write; returns 0 per entry under \"processData\" and \"digitalOutput\".\n"
           "Raises DriverException when a device entry has no value, NotImplementedYet for other functions.");
  device_info::bind(
      c, {m::configuredActive, "No caller object registered: the identification names come from it"},
      "Reads the identification indexes of the devices on `ports` through the registered caller "
      "object; returns a dictionary of names and texts per port (empty where nothing was read), one "
      "for a single port.\n"
      "Raises DriverException without a caller object or for a port that does not exist.");
}

}  // namespace vend::turck
