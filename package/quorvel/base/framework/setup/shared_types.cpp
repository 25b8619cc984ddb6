// shared_types.cpp — SubAccMode, MultiDataFunc, DrvEnum, DrvStrEnum, PlotBackendEnum, DbgThreadingLock.
// Tests: tests/framework/test_shared_types.py, tests/framework/test_dbg_lock.py.
#include "framework/init.hpp"
#include "framework/setup/dbg_lock.hpp"

namespace fw::shared_types {

const char* const kSubAccModeDoc =
    "Sub index access mode.\n"
    "\n"
    "    NONE: No sub index access\n"
    "    DIRECT: Direct sub index access\n"
    "    INDIRECT_RECORD: Indirect (emulated) record sub index access\n"
    "    INDIRECT_ARRAY: Indirect (emulated) array sub index access\n";

// Raises `exc` (an exception instance) with `context` as its implicit context, as a `raise` inside
// the `except` block of `context` does.
[[noreturn]] void raiseWithContext(py::object exc, const py::error_already_set& context) {
  PyException_SetContext(exc.ptr(), context.value().inc_ref().ptr());
  py::object type = py::type::of(exc);
  PyErr_Restore(type.release().ptr(), exc.release().ptr(), nullptr);
  throw py::error_already_set();
}

py::object fromStr(py::object cls, py::object name) {
  return cls.attr(QV_ID("_fromStr"))(name);
}

// Member names are upper case, so upper-casing the text makes the look-up ignore case.
py::object lookUpName(py::object cls, py::object name) {
  try {
    return cls[name.attr(QV_ID("upper"))()];
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, PyExc_Exception)) throw;
    py::object exc =
        qv::builtin("ValueError")(qv::pformat("%s '%s' not defined", cls.attr(QV_ID("__name__")), name));
    raiseWithContext(exc, e);
  }
}

py::object nameOf(py::object self) {
  return self.attr(QV_ID("name"));
}

py::object valueOf(py::object self) {
  return self.attr(QV_ID("value"));
}

// Each predicate compares with the member of the class the module holds now.
auto isMember(const char* member) {
  return [member](py::object self) {
    return py::bool_(self.equal(qv::global("PlotBackendEnum").attr(qv::interned(member))));
  };
}

py::object isQt(py::object self) {
  py::object pyside = self.attr(QV_ID("isPySide6"))();
  return qv::truthy(pyside) ? pyside : py::object(self.attr(QV_ID("isQt6"))());
}

}  // namespace fw::shared_types

namespace fw {

namespace {

void makeSubAccMode(py::module_& m) {
  qv::ClassDef("SubAccMode", {m.attr(QV_ID("Enum"))}, shared_types::kSubAccModeDoc)
      .order({"NONE", "DIRECT", "INDIRECT_RECORD", "INDIRECT_ARRAY"})
      .attr("NONE", 0)
      .attr("DIRECT", 1)
      .attr("INDIRECT_RECORD", 2)
      .attr("INDIRECT_ARRAY", 3)
      .create();
}

void makeMultiDataFunc() {
  qv::ClassDef("MultiDataFunc", {}, "Multi data function")
      .order({"MASTER", "DEVICE", "RAW", "READ", "WRITE", "PROCESS_DATA", "READ_PROCESS_DATA", "WRITE_PROCESS_DATA",
              "DIGITAL_IO", "READ_DIGITAL_INPUT", "WRITE_DIGITAL_OUTPUT", "RW_MASK"})
      .attr("MASTER", 0)
      .attr("DEVICE", 1)
      .attr("RAW", 2)
      .attr("READ", 4)
      .attr("WRITE", 8)
      .attr("PROCESS_DATA", 0x10)
      .attr("READ_PROCESS_DATA", 0x10 + 4)
      .attr("WRITE_PROCESS_DATA", 0x10 + 8)
      .attr("DIGITAL_IO", 0x20)
      .attr("READ_DIGITAL_INPUT", 0x20 + 4)
      .attr("WRITE_DIGITAL_OUTPUT", 0x20 + 8)
      .attr("RW_MASK", 0xFC)
      .create();
}

void makeDrvEnum(py::module_& m) {
  namespace op = shared_types;
  qv::ClassDef("DrvEnum", {m.attr(QV_ID("IntEnum"))}, "Base driver enum class")
      .order({"__str__", "fromStr", "_fromStr"})
      .def("__str__", op::nameOf, py::doc("Returns the enum name"))
      .def_classmethod("fromStr", op::fromStr, py::arg("name"),
                       "Returns the member named name, compared without regard to case.\n"
                       "Raises ValueError when there is none.")
      .def_classmethod("_fromStr", op::lookUpName, py::arg("name"), py::doc("Helper for inheritance"))
      .create();
}

void makeDrvStrEnum(py::module_& m) {
  qv::ClassDef("DrvStrEnum", {m.attr(QV_ID("Enum"))}, "Base driver str enum class")
      .order({"__str__"})
      .def("__str__", shared_types::valueOf, py::doc("Returns the enum value"))
      .create();
}

void makePlotBackendEnum(py::module_& m) {
  namespace op = shared_types;
  qv::ClassDef("PlotBackendEnum", {m.attr(QV_ID("DrvStrEnum"))})
      .attr("AUTO", "auto")
      .attr("TK", "Tk")
      .attr("PySide6", "PySide6")
      .attr("QT6", "Qt6")
      .order({"AUTO", "TK", "PySide6", "QT6", "isAuto", "isTk", "isQt6", "isPySide6", "isQt"})
      .def("isAuto", op::isMember("AUTO"),
           "Returns True for AUTO (the backend is chosen when plotting starts), else False.")
      .def("isTk", op::isMember("TK"), "Returns True for TK, else False.")
      .def("isQt6", op::isMember("QT6"), "Returns True for QT6, else False.")
      .def("isPySide6", op::isMember("PySide6"), "Returns True for PySide6, else False.")
      .def("isQt", op::isQt, "Returns True for the Qt backends PySide6 and QT6, else False.")
      .create();
}

}  // namespace

void initSharedTypes(py::module_& m) {
  makeSubAccMode(m);
  makeMultiDataFunc();
  makeDrvEnum(m);
  makeDrvStrEnum(m);
  makePlotBackendEnum(m);
  makeDbgThreadingLock();
}

}  // namespace fw
