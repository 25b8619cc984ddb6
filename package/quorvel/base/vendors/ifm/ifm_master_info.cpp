// ifm_master_info.cpp — IfmMasterDriver's device identification texts and the multi-data read of
// prepared tree addresses in one request. Tests: tests/vendors/test_ifm_master_info.py.
#include "vendors/common/device_info.hpp"
#include "vendors/ifm/ifm.hpp"

namespace vend::ifm::info {

using namespace pybind11::literals;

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
  device_info::bind(
      c, {device_info::portModeActivated},
      "Reads the identification texts (ISDU `identIndexes`, default 16 to 24) of the devices on "
      "`ports` (None: all); returns a dict of name: text (None for a text that failed) per port, {} for an "
      "inactive port or one that gave nothing; one dict for a single int port, else a list. Read failures "
      "are logged to `logger`, not raised.")
      .def("readMultiData", info::readMultiData, arg("coll"), arg("globalColl"),
           "Reads the items prepared by prepareMultiData (`coll`) in one request; returns a dict with "
           "\"processData\" (bytearray, or the device's decoded values) and \"digitalInput\", each a list, "
           "or the value itself when there is one.\nRaises NotImplementedYet for another kind of item, "
           "RequestException when the master refuses.");
}

}  // namespace vend::ifm
