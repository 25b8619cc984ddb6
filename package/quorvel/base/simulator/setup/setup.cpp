// setup.cpp — module globals of _Mirelo and its eight classes with their class data.
// Tests: tests/simulator/test_sim_module.py.
#include "simulator/init.hpp"

namespace sim {

namespace {

// One module global: `import module as global` (attr null) or `from module import attr`.
struct Import {
  const char* global;
  const char* module;
  const char* attr;
};

constexpr Import kStandard[] = {
    {"IntEnum", "enum", "IntEnum"}, {"deque", "collections", "deque"},   {"re", "re", nullptr},
    {"zlib", "zlib", nullptr},      {"queue", "queue", nullptr},         {"time", "time", nullptr},
    {"json", "json", nullptr},      {"threading", "threading", nullptr}, {"struct", "struct", nullptr},
};

// The framework names the simulator builds on, taken from the sibling _CorvaneBase.
constexpr const char* kFramework[] = {"Tessaly",        "MultiDataFunc",      "SubAccMode",
                                      "IoddBaseDriver", "CommonMasterDriver", "IoddMasterDriver",
                                      "Corvane"};

}  // namespace

void initGlobals(py::module_& m) {
  for (const Import& row : kStandard)
    m.attr(row.global) = row.attr ? qv::importFrom(row.module, row.attr) : qv::import(row.module);
  // `import os.path` binds the package os.
  m.attr(QV_ID("os")) = qv::builtin("__import__")("os.path");
  m.attr(QV_ID("bitstring")) = qv::import("bitstring");
  std::string framework = qv::packageName() + "._CorvaneBase";
  for (const char* name : kFramework) m.attr(name) = qv::importFrom(framework.c_str(), name);
}

void initClasses(py::module_&) {
  py::object base = qv::global("IoddBaseDriver");
  py::object master = qv::global("IoddMasterDriver");
  py::object device = qv::global("Corvane");

  qv::ClassDef("SimBaseDriver", {base}, "IODD simulation base driver.").attr("_masterSerial", 0).create();
  // The very table of the standard ISDU errors, shared with the framework.
  py::object stdErrors = qv::global("CommonMasterDriver").attr(QV_ID("_isduErrors"))["STD"];
  qv::ClassDef("SimMasterCommon", {master}, "Simulation master common")
      .attr("isduErrorsDef", stdErrors)
      .create();
  qv::ClassDef("SimMasterCore", {qv::cls("SimMasterCommon")}, "IODD simulation master core.").create();
  qv::ClassDef("SimMasterDriver", {qv::cls("SimMasterCommon")}, "IODD simulation master.").create();
  qv::ClassDef("SimData", {reinterpret_cast<PyObject*>(&PyBaseObject_Type)}, "Simulation data reader.")
      .create();
  qv::ClassDef("SimCommon", {device}, "Simulation device common").create();

  qv::ClassDef core("SimCore", {qv::cls("SimCommon")}, "IODD Read / write simulation core");
  qv::ClassDef state("ParamState", {qv::global("IntEnum")}, "Block parameter/data storage state.");
  state.attr("INACTIVE", 0).attr("UPLOAD", 1).attr("DOWNLOAD", 2);
  core.nested(state);
  core.create();

  qv::ClassDef("Sim", {qv::cls("SimCommon")}, "IODD Read / write simulation class").create();
}

}  // namespace sim
