// port_cache.cpp — per-port configuration caches, the validation and wrong-device checks, page 1.
#include "framework/master/master.hpp"

namespace fw::master::port_cache {

// The cache entry of the port; an empty entry asks the master for the port's configuration once,
// which fills the caches, and is read again.
py::object cachedEntry(py::object self, const char* cache, py::object port) {
  py::object entry = self.attr(cache)[port];
  if (!entry.is_none()) return entry;
  self.attr(QV_ID("getPortConfig"))(port);
  return self.attr(cache)[port];
}

py::object noCheck() {
  return qv::cls("IoddMasterDriver.InspectionLevel").attr(QV_ID("NO_CHECK"));
}

// Failures of reading a port's configuration that mean "the master could not be asked".
py::tuple communicationErrors() {
  py::object exc = qv::global("urllib3").attr(QV_ID("exceptions"));
  return py::make_tuple(qv::builtin("OSError"), exc.attr(QV_ID("MaxRetryError")), exc.attr(QV_ID("ReadTimeoutError")));
}

py::object noPage() {
  py::object none = py::none();
  return py::make_tuple(none, none, none, none);
}

py::object getCachedPortMode(py::object self, py::object port) {
  return cachedEntry(self, "_portModes", port);
}

py::object getCachedDioMode(py::object self, py::object port) {
  return cachedEntry(self, "_dioModes", port);
}

py::object getCachedInspectionLevel(py::object self, py::object port) {
  return cachedEntry(self, "_inspLevels", port);
}

py::object _setCachedInspLevel(py::object self, py::object port, py::object inspLevel, py::object vid,
                               py::object did) {
  if (inspLevel.is_none() || vid.is_none() || did.is_none()) return py::none();
  py::object entry =
      inspLevel.equal(noCheck()) ? py::object(py::tuple()) : py::object(py::make_tuple(vid, did));
  self.attr(QV_ID("_inspLevels"))[port] = entry;
  return py::none();
}

py::object checkValidationCfg(py::object inspLevel, py::object vid, py::object did) {
  if (inspLevel.not_equal(noCheck()) && (!qv::truthy(vid) || !qv::truthy(did))) {
    qv::raiseBuiltin("ValueError",
                     "No vendor and device ID specified along with \"compatible\" inspection level");
  }
  return py::none();
}

py::object checkWrongDevice(py::object self, py::object port, py::object vid, py::object did) {
  py::object info = self.attr(QV_ID("_getWrongDeviceInfo"))(port);
  if (qv::truthy(info)) return info;
  try {
    py::object expected = self.attr(QV_ID("getCachedInspectionLevel"))(port);
    if (!qv::truthy(expected)) return py::bool_(false);
    return py::bool_(vid.not_equal(expected[py::int_(0)]) || did.not_equal(expected[py::int_(1)]));
  } catch (py::error_already_set& e) {
    // the configuration could not be read: the device counts as the right one
    if (qv::matches(e, communicationErrors())) return py::bool_(false);
    throw;
  }
}

py::object readPage1(py::object self, py::object port, py::object iodd, py::object noneIfException,
                     py::object noLock) {
  py::object page;
  try {
    page = self.attr(QV_ID("read"))(port, 0, 0, self.attr(QV_ID("_getStat"))(port), iodd, noLock);
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, qv::builtin("Exception"))) throw;
    if (qv::truthy(noneIfException)) return noPage();
    qv::raiseT("DriverException", py::str("Device not found: ") + py::str(e.value()));
  }
  if (page.is_none()) return noPage();
  return qv::global("Corvane").attr(QV_ID("parseDirectParameterPage"))(page);
}

}  // namespace fw::master::port_cache

namespace fw::master {

// Tests: tests/framework/test_master_port_cache.py.
void bindIoddMasterDriverPortCache(qv::ClassDef& c) {
  namespace op = port_cache;
  py::object none = py::none();
  c.def("checkWrongDevice", op::checkWrongDevice, py::arg("port"), py::arg("vid"), py::arg("did"),
        "Check if device is wrong (by event or inspection level).")
      .def("getCachedPortMode", op::getCachedPortMode, py::arg("port"), "Get cached port mode (pin 4)")
      .def("getCachedDioMode", op::getCachedDioMode, py::arg("port"), "Get cached DIO mode (pin 2)")
      .def("getCachedInspectionLevel", op::getCachedInspectionLevel, py::arg("port"),
           "Get cached inspection level (vid, did).\nEmpty tuple, if no inspection level set.")
      .def("readPage1", op::readPage1, py::arg("port"), py::arg("iodd") = none,
           py::arg("noneIfException") = false, py::arg("noLock") = false, "Read direct parameter page 1.")
      .def("_setCachedInspLevel", op::_setCachedInspLevel, py::arg("port"), py::arg("inspLevel"),
           py::arg("vid"), py::arg("did"))
      .def_static("checkValidationCfg", op::checkValidationCfg, py::arg("inspLevel"), py::arg("vid"),
                  py::arg("did"),
                  "Checks a validation setting: returns None.\n"
                  "Raises ValueError when inspLevel is not NO_CHECK and vid "
                  "or did is missing (0 or None).");
}

}  // namespace fw::master
