// common_master.cpp — CommonMasterDriver: construction, known master products, its discovery record,
// event qualifier decoding and the backup-mode mapping. Tests: tests/framework/test_common_master_driver.py.
#include "framework/common_master/backup_mode.hpp"
#include "framework/common_master/binders.hpp"
#include "framework/common_master/event_qualifier.hpp"

namespace fw::common_master::driver {

using namespace pybind11::literals;

py::object masterEnum(const char* name) {
  return qv::global("IoddMasterDriver").attr(qv::interned(name));
}

// [value] * n, as Python makes it (empty for n <= 0).
py::list repeated(py::object value, py::object n) {
  py::list l;
  for (long long i = 0, count = qv::index(n); i < count; ++i) l.append(value);
  return l;
}

struct MasterProduct {
  long long vid;
  long long did;
  const char* name;
  const char* code;
};

const MasterProduct kMasterProducts[] = {
    {1, 1, "Pepperl+Fuchs IO-Link USB Master 2.0", "IO-Link-Master02-USB"},
    {0x1A, 3, "SICK SiLink 2 USB Master 2.0", "IOLA2US-01101"},
    {0x378, 0x515042, "BNI PNT-502-105-Z015", "BNI004U"},
    {0x378, 0x515342, "BNI PNT-508-105-Z015", "BNI005H"},
    {0x378, 0x515445, "BNI PNT-509-105-Z033", "BNI007M"},
};

// vendor ID -> device ID -> (name, code), looked up with Python's dict semantics.
py::dict masterProducts() {
  py::dict vendors;
  for (const MasterProduct& p : kMasterProducts) {
    py::object vid = py::int_(p.vid);
    if (!vendors.contains(vid)) vendors[vid] = py::dict();
    vendors[vid][py::int_(p.did)] = py::make_tuple(p.name, p.code);
  }
  return vendors;
}

// The value among `codes` that `value` equals (Python's ==), if any: plain ints match members too.
std::optional<long long> codeOf(py::handle value, std::initializer_list<long long> codes) {
  for (long long c : codes) {
    if (qv::compare(value, py::int_(c), Py_EQ)) return c;
  }
  return std::nullopt;
}

py::object init(py::object self, py::object baseDrv, py::object address, py::object options,
                py::object connect, py::object numPorts) {
  self.attr(QV_ID("_pdByteLenSupport")) = false;
  self.attr(QV_ID("_portsActivated")) = repeated(py::bool_(false), numPorts);
  self.attr(QV_ID("_status")) = repeated(py::int_(0), numPorts);
  self.attr(QV_ID("_pdStreamEnd")) = false;
  qv::global("IoddMasterDriver").attr(QV_ID("__init__"))(self, baseDrv, address, options, connect);
  self.attr(QV_ID("numPorts")) = numPorts;
  // _portModes and _dioModes stay the base's empty lists until the master's connect fills them.
  self.attr(QV_ID("_inspLevels")) = repeated(py::none(), numPorts);
  py::object repeats = qv::builtin("int")(options.attr(QV_ID("get"))("checkDevSetPortRepeats", 21));
  self.attr(QV_ID("_checkDevSetPortRepeats")) =
      qv::compare(repeats, py::int_(0), Py_GT) ? repeats : py::int_(0);
  return py::none();
}

py::object _didToNameCode(py::object vid, py::object did) {
  py::object devices = masterProducts().attr(QV_ID("get"))(vid);
  if (qv::truthy(devices)) {
    py::object pair = devices.attr(QV_ID("get"))(did);
    if (!pair.is_none()) return pair;
  }
  py::object vendor = qv::global("IoddBaseDriver").attr(QV_ID("_vidToStr"))(vid);
  return py::make_tuple(qv::pformat("%s, did %s", vendor, did), "");
}

py::object getIoddMasterBridge(py::object self) {
  py::dict options;
  options["mac"] = self.attr(QV_ID("mac"));
  return self.attr(QV_ID("baseDrv")).attr(QV_ID("discover"))(self.attr(QV_ID("address")), options);
}

py::object _evModeFromRaw(py::object ret) {
  py::object masked = ret & py::int_(0xC0);
  int code = iolink::eventModeCode(qv::index(masked));
  if (code == 0) return masked;
  return qv::cls("Corvane.EventMode")(code);
}

py::object _evTypeFromRaw(py::object ret) {
  py::object masked = ret & py::int_(0x30);
  int code = iolink::eventTypeCode(qv::index(masked));
  if (code == 0) return masked;
  return qv::cls("Corvane.EventType")(code);
}

py::object _cfgToBackupMode(py::object self, py::object inspLevel, py::object dsCfg, py::object iolVer) {
  namespace il = iolink;
  std::optional<int> mode = il::backupModeOf(
      codeOf(inspLevel,
             {il::insp::kNoCheck, il::insp::kCompatible, il::insp::kIdentical, il::insp::kFamilyCompatible}),
      codeOf(dsCfg, {il::ds::kDisabled, il::ds::kEnabled, il::ds::kUpload, il::ds::kDownload,
                     il::ds::kUploadDownload}),
      codeOf(iolVer, {il::iolrev::kIol10, il::iolrev::kIol11}));
  if (!mode)
    qv::raiseT("NotSupportedError",
               qv::pformat("%s does not support the given combination of DS config, inspection level and "
                           "IO-Link revision: %s, %s, %s",
                           self.attr(QV_ID("driverName"))(), dsCfg, inspLevel, iolVer));
  bool isCompat = inspLevel.equal(masterEnum("InspectionLevel").attr(QV_ID("COMPATIBLE")));
  return py::make_tuple(*mode, isCompat);
}

py::object _parseDsMode(py::object self, py::object dsmode, py::object port, py::object statusOk,
                        py::object iolVerIn, py::object noLock) {
  // A mode outside 0 to 4 reads as mode 2, the plain compatible check of revision 1.1.
  std::optional<long long> mode = codeOf(dsmode, {0, 1, 2, 3, 4});
  std::optional<iolink::PortValidation> v = iolink::validationOf(mode ? *mode : 2);
  py::object iolVer = masterEnum("IolVersion")(v->iolVer);
  // Mode 0 carries no revision: a working device tells it, else 1.1 is assumed.
  if (v->revisionOpen && iolVerIn.is_none() && qv::truthy(statusOk)) {
    py::object page1 = self.attr(QV_ID("readPage1"))(port, "noLock"_a = noLock)[py::int_(0)];
    if (py::object(page1["IO-Link Version ID"]).equal(py::str("1.0")))
      iolVer = masterEnum("IolVersion").attr(QV_ID("IOL_10"));
  }
  if (!iolVerIn.is_none()) iolVer = iolVerIn;
  return py::make_tuple(masterEnum("InspectionLevel")(v->inspLevel), iolVer,
                        masterEnum("DataStorageCfg")(v->dsCfg));
}

}  // namespace fw::common_master::driver

namespace fw::common_master {

// Tests: tests/framework/test_common_master_driver.py.
void bindCommonMasterDriver(qv::ClassDef& c) {
  namespace op = driver;
  using py::arg;
  c.def("__init__", op::init, arg("baseDrv"), arg("address"), arg("options"), arg("connect"), arg("numPorts"))
      .def_static("_didToNameCode", op::_didToNameCode, arg("vid"), arg("did"))
      .def("getIoddMasterBridge", op::getIoddMasterBridge,
           "Returns the discovery record of this master: the base driver's "
           "discover(address, {\"mac\": mac}).")
      .def("_cfgToBackupMode", op::_cfgToBackupMode, arg("inspLevel"), arg("dsCfg"), arg("iolVer"))
      .def("_parseDsMode", op::_parseDsMode, arg("dsmode"), arg("port"), arg("statusOk"),
           arg("iolVerIn") = py::none(), arg("noLock") = false)
      .def_static("_evModeFromRaw", op::_evModeFromRaw, arg("ret"))
      .def_static("_evTypeFromRaw", op::_evTypeFromRaw, arg("ret"));
}

}  // namespace fw::common_master
