// declare.hpp — what the vendor families declare their classes with: bases and framework enum members
// by the names the module imported, the merged ISDU error table, the static driver-type links.
#pragma once
#include <string>

#include "bindkit/bindkit.hpp"

namespace vend {

// A base as the module names it: "CommonMasterDriver", "IoddMasterDriver.IpMasterCommands",
// "Tessaly.MasterCommands", "IntEnum".
py::object base(const char* dotted);
// IoddMasterDriver.<enumName>.<member> (bindkit's).
using qv::masterEnum;
// A new table of the framework's ISDU errors: "STD", then "IQ2" over it (the records are shared).
py::dict mergedIsduErrors();

// Static driverName() giving `name`; the docstring is the framework's.
void bindDriverName(qv::ClassDef& c, const char* name);
// Static driverName() giving that of the module's class `baseDriver`.
void bindDriverNameOf(qv::ClassDef& c, const char* baseDriver);
// Static `op`() giving the module's class `className`, looked up when called; its help text is the
// framework's first line of `op` and the class.
void bindDriverType(qv::ClassDef& c, const char* op, const char* className);

}  // namespace vend
