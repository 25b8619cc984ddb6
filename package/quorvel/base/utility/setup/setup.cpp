// setup.cpp — the first steps of loading Tessaly: imports, the module-wide HTTP pool and the module
// functions in their fixed order; also the URL requests and the module version checks.
#include <stdexcept>

#include "utility/init.hpp"
#include "utility/setup/pyutil.hpp"

namespace tessaly {

namespace setup {

// The module functions in the order they are bound.
constexpr const char* kFunctionOrder[] = {
    "checkModuleVersion",
    "equals",
    "notequals",
    "toHex",
    "toHexDelim",
    "undefIfNone",
    "dict_depth",
    "postUrl",
    "readUrl",
    "postUrlNoException",
    "readUrlNoException",
    "format_exception",
    "is_list",
    "is_int_list",
    "is_str_list",
    "is_list_none",
    "matlabConvert",
    "isMatlabNaming",
    "find_line_data",
    "filesha256",
    "getRootNamespace",
    "getRootSchema",
    "getModuleVersions",
    "parseMseqCapability",
    "dictRename",
    "dictRenameCapitals",
    "dictReplace",
    "_convertToAscii",
    "_dictMatlabReplace",
    "_convertMatlabFieldName",
};

// numpy is optional: only a failed import (ImportError, ModuleNotFoundError) leaves np None; any
// other error of a broken numpy ends the load.
py::object optionalNumpy() {
  try {
    return qv::import("numpy");
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ImportError)) throw;
    return py::none();
  }
}

void bindImports(py::module_& m) {
  m.attr(QV_ID("deque")) = qv::import("collections").attr(QV_ID("deque"));
  for (const char* name :
       {"time", "datetime", "re", "hashlib", "threading", "array", "traceback", "sys", "json", "copy"}) {
    m.attr(name) = qv::import(name);
  }
  qv::import("importlib.metadata");
  m.attr(QV_ID("importlib")) = qv::import("importlib");
  qv::import("packaging.version");
  m.attr(QV_ID("packaging")) = qv::import("packaging");
  m.attr(QV_ID("np")) = optionalNumpy();
  m.attr(QV_ID("prettytable")) = qv::import("prettytable");
  qv::import("urllib3.util");
  m.attr(QV_ID("urllib3")) = qv::import("urllib3");
}

// One pool for the process: 10 s per connect and read, no retries, at most 3 redirects.
void bindPool(py::module_& m) {
  using namespace pybind11::literals;
  py::object urllib3 = m.attr(QV_ID("urllib3"));
  py::object retry =
      urllib3.attr(QV_ID("util")).attr(QV_ID("Retry"))("connect"_a = 0, "read"_a = 0, "status"_a = 0, "redirect"_a = 3);
  m.attr(QV_ID("_http")) = urllib3.attr(QV_ID("PoolManager"))("timeout"_a = 10.0, "retries"_a = retry);
}

// ---- URL requests: each step is found by name in the module at the time of the call.

py::object readUrlNoException(py::object url, py::object method, py::kwargs kwargs) {
  return qv::global("_http").attr(QV_ID("request"))(method, url, **kwargs);
}

py::object postUrlNoException(py::object url, py::kwargs kwargs) {
  return qv::global("readUrlNoException")(url, "POST", **kwargs);
}

py::object readUrl(py::object url, py::object method, py::kwargs kwargs) {
  py::object response = qv::global("readUrlNoException")(url, method, **kwargs);
  py::object status = response.attr(QV_ID("status"));
  if (status.not_equal(py::int_(200))) {
    qv::raise(qv::global("RequestException"), qv::pformat("%s %s", status, response.attr(QV_ID("reason"))), status);
  }
  return response;
}

py::object postUrl(py::object url, py::kwargs kwargs) {
  return qv::global("readUrl")(url, "POST", **kwargs);
}

// ---- Module versions

py::object checkModuleVersion(py::object mod, py::object minVersion) {
  py::object parse = qv::global("packaging").attr(QV_ID("version")).attr(QV_ID("parse"));
  py::object found = mod.attr(QV_ID("__version__"));
  if (parse(found) < parse(minVersion)) {
    py::str text =
        qv::pformat("Minimum required %s version is %s. Found: %s", mod.attr(QV_ID("__name__")), minVersion, found);
    qv::builtin("print")(text);
    qv::raiseBuiltin("RuntimeError", text);
  }
  return py::none();
}

// importlib.metadata.version(name), or a null object when no such distribution is installed.
py::object installedVersion(py::handle name) {
  py::object metadata = qv::global("importlib").attr(QV_ID("metadata"));
  try {
    return metadata.attr(QV_ID("version"))(name);
  } catch (py::error_already_set& e) {
    if (!e.matches(metadata.attr(QV_ID("PackageNotFoundError")))) throw;
    return py::object();
  }
}

py::str getModuleVersions(py::object modules) {
  py::list lines;
  for (py::handle entry : py::iter(modules)) {
    if (!qv::truthy(entry)) continue;
    py::object name;
    py::object version;
    if (PyUnicode_Check(entry.ptr())) {
      name = py::reinterpret_borrow<py::object>(entry);
      version = installedVersion(name);
      if (!version) continue;  // a distribution that is not installed is left out
    } else {
      name = entry.attr(QV_ID("__name__"));
      version = qv::attrOrNull(entry, QV_ID("__version__"));
      if (!version) version = installedVersion(name);
      if (!version) version = py::str("unknown");  // an imported module without a distribution
    }
    lines.append(qv::pformat("%s = %s\n", name, version));
  }
  return py::str("").attr(QV_ID("join"))(lines);
}

}  // namespace setup

// Exercised by tests/tessaly/test_urls.py and tests/tessaly/test_helpers.py (module versions).
void addRequestHelpers(FunctionTable& t) {
  using namespace setup;
  addFunction(t, "postUrl", "POST to url; RequestException unless the status is 200", postUrl,
              py::arg("url"));
  addFunction(t, "readUrl", "Request url; RequestException unless the status is 200", readUrl, py::arg("url"),
              py::arg("method") = "GET");
  addFunction(t, "postUrlNoException", "POST to url; the response for every status", postUrlNoException,
              py::arg("url"));
  addFunction(t, "readUrlNoException", "Request url; the response for every status", readUrlNoException,
              py::arg("url"), py::arg("method") = "GET");
  addFunction(t, "checkModuleVersion", "Check module version", checkModuleVersion, py::arg("mod"),
              py::arg("minVersion"));
  addFunction(t, "getModuleVersions", "Get module versions", getModuleVersions, py::arg("modules"));
}

void initSetup(py::module_& m) {
  using namespace setup;
  bindImports(m);
  bindPool(m);
  FunctionTable table;
  addRequestHelpers(table);
  addValueHelpers(table);
  addTextHelpers(table);
  addMatlabHelpers(table);
  for (const char* name : kFunctionOrder) {
    auto it = table.find(name);
    if (it == table.end()) throw std::logic_error(std::string("module function missing: ") + name);
    m.attr(name) = it->second;
    table.erase(it);
  }
  if (!table.empty())
    throw std::logic_error("module function without a place in the order: " + table.begin()->first);
}

}  // namespace tessaly
