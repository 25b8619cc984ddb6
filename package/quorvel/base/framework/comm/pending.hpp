// pending.hpp — transport operations not written yet that ClassDef::def_pending does not declare:
// static ones, and functions a decorator wraps before they become members.
#pragma once
#include <string>

#include "bindkit/bindkit.hpp"

namespace fw::comm {

// The function `name` of class `qualname`: binds its arguments like the operation will, then raises
// NotImplementedYet("<qualname>.<name>"). `extra` names every parameter (self too, for a method).
template <typename... Extra>
py::object pendingFunction(const std::string& qualname, const char* name, const Extra&... extra) {
  qv::Spec spec;
  (spec.add(extra), ...);
  py::str message(qualname + "." + name);
  return qv::detail::owned(qv::raisingFunction(name, "NotImplementedYet", message, spec, nullptr, nullptr));
}

// Adds the pending static method `name` to `c`.
template <typename... Extra>
qv::ClassDef& defPendingStatic(qv::ClassDef& c, const char* name, const Extra&... extra) {
  return c.attr(name, qv::builtin("staticmethod")(pendingFunction(c.qualname(), name, extra...)));
}

}  // namespace fw::comm
