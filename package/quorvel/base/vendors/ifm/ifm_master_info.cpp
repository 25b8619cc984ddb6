// ifm_master_info.cpp — IfmMasterDriver's device identification texts and the multi-data read of
// prepared tree addresses in one request. Tests: tests/vendors/test_ifm_master_info.py.
#include "vendors/ifm/ifm.hpp"

namespace vend::ifm::info {

using namespace pybind11::literals;

py::dict portRecord(py::object self, py::object port, py::object indexes, py::object logger, py::object app) {
  py::dict record;
  py::object mode = qv::callMethod(self, QV_ID("getPortMode"), port);
  if (!qv::truthy(qv::callMethod(mode, QV_ID("activated")))) return record;
  py::object master = qv::global("IoddMasterDriver");
  bool valid = false;
  for (py::handle index : indexes) {
    py::object var = qv::callMethod(app, QV_ID("_getIndexVar"), index);
    if (!qv::truthy(var)) continue;
    py::object name = master.attr(QV_ID("getIdentName"))(index, var);
    py::object value = py::none();
    try {
      logger.attr(QV_ID("rw"))("reading index %s", index);
      py::object data =
          qv::callMethod(self, QV_ID("read"), port, index, 0, qv::callMethod(self, QV_ID("_getStat"), port), app);
      if (!valid) valid = qv::truthy(data);
      value = data.attr(QV_ID("replace"))(py::bytes("\x00", 1), py::bytes("")).attr(QV_ID("decode"))("utf-8");
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_Exception)) throw;
      app.attr(QV_ID("_logger")).attr(QV_ID("debug"))("%s, port %s: read device info index %s: %s",
                                                       self.attr(QV_ID("address")), port, index, e.value());
      long long i = qv::index(index);
      if (i == 16 || i == 18) break;  // without vendor or product name the device is not identified
      value = py::none();
    }
    record[name] = value;
  }
  return valid ? record : py::dict();
}

py::object getDeviceInfo(py::object self, py::object ports, py::object identIndexes, py::object logger) {
  py::list checkports = qv::callMethod(self, QV_ID("_parsePorts"), ports);
  py::object app = qv::T("CommonDriverManager").attr(QV_ID("iodd"));
  if (!qv::truthy(logger)) logger = app.attr(QV_ID("_logger"));
  if (!py::hasattr(identIndexes, QV_ID("__iter__"))) {
    py::list one;
    one.append(identIndexes);
    identIndexes = one;
  }
  py::list result;
  for (py::handle p : checkports)
    result.append(portRecord(self, py::reinterpret_borrow<py::object>(p), identIndexes, logger, app));
  if (result.size() == 1 && !qv::isPyList(ports)) return result[0];
  return std::move(result);
}

py::dict readMultiData(py::object self, py::object coll, py::object) {
  py::list adrs;
  for (py::handle entry : coll)
    for (py::handle a : entry[py::int_(1)]) adrs.append(a);
  py::object multi = qv::callMethod(self, QV_ID("_getTlgMulti"), adrs, qv::callMethod(self, QV_ID("_getStat"), -1));
  py::object flags = qv::global("MultiDataFunc");
  py::int_ rw(flags.attr(QV_ID("RW_MASK"))), pd(flags.attr(QV_ID("READ_PROCESS_DATA"))), di(flags.attr(QV_ID("READ_DIGITAL_INPUT")));
  py::int_ device(flags.attr(QV_ID("DEVICE"))), raw(flags.attr(QV_ID("RAW")));
  py::dict result;
  for (py::handle entry : coll) {
    py::int_ func(entry[py::int_(0)]);
    py::object kind = func & rw;
    bool isPd = qv::compare(kind, pd, Py_EQ);
    bool isDevice = qv::truthy(func & device) && !qv::truthy(func & raw);
    for (py::handle a : entry[py::int_(1)]) {
      py::object value = multi[a];
      py::str key("processData");
      if (isPd) {
        value = qv::builtin("bytearray").attr(QV_ID("fromhex"))(value);
      } else if (qv::compare(kind, di, Py_EQ)) {
        key = py::str("digitalInput");
      } else {
        qv::raiseT("NotImplementedYet");
      }
      if (isDevice && isPd) value = entry[py::int_(2)].attr(QV_ID("_readProcessData"))("data"_a = value);
      if (!qv::contains(result, key)) result[key] = py::list();
      result[key].attr(QV_ID("append"))(value);
    }
  }
  for (auto item : result)
    if (py::len(item.second) == 1) result[item.first] = item.second[py::int_(0)];
  return result;
}

}  // namespace vend::ifm::info

namespace vend::ifm {

void bindIfmMasterInfo(qv::ClassDef& c) {
  using py::arg;
  c.def("getDeviceInfo", info::getDeviceInfo, arg("ports") = py::none(),
        arg("identIndexes") = qv::builtin("range")(16, 25), arg("logger") = py::none(),
        "Reads the identification texts (ISDU `identIndexes`, default 16 to 24) of the devices on `ports` "
        "(None: all); returns a dict of name: text (None for a text that failed) per port, {} for an "
        "inactive port or one that gave nothing; one dict for a single int port, else a list. Read failures "
        "are logged to `logger`, not raised.")
      .def("readMultiData", info::readMultiData, arg("coll"), arg("globalColl"),
           "Reads the items prepared by prepareMultiData (`coll`) in one request; returns a dict with "
           "\"processData\" (bytearray, or the device's decoded values) and \"digitalInput\", each a list, "
           "or the value itself when there is one.\nRaises NotImplementedYet for another kind of item, "
           "RequestException when the master refuses.");
}

}  // namespace vend::ifm
