// pyutil.hpp — the table that keeps the utility module's functions in their fixed order. The Python
// helpers of its binding files are bindkit's (bindkit/pyops.hpp).
#pragma once

#include <map>
#include <string>
#include <utility>

#include "bindkit/bindkit.hpp"

namespace tessaly {

// The module functions by name; the module set-up binds them in its fixed order.
using FunctionTable = std::map<std::string, py::object>;

// A function of the module with its name, argument names and defaults, and exact docstring.
template <typename F, typename... Extra>
void addFunction(FunctionTable& table, const char* name, const char* doc, F&& f, const Extra&... extra) {
  py::object fn = qv::detail::owned(qv::function(name, std::forward<F>(f), extra..., py::doc(doc)));
  qv::setQualname(fn, name);
  table.emplace(name, std::move(fn));
}

// The function groups, one per binding file of this directory.
void addRequestHelpers(FunctionTable& table);  // setup.cpp: URL requests, module versions
void addValueHelpers(FunctionTable& table);    // helpers.cpp: hex, lists, dictionaries, M-sequence capability
void addTextHelpers(FunctionTable& table);     // textio.cpp: traceback text, line search, file hash, XML
void addMatlabHelpers(FunctionTable& table);   // matlab.cpp: MATLAB-safe names

}  // namespace tessaly
