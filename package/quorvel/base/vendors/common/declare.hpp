// declare.hpp — what the vendor families declare their classes with: bases and framework enum members
// by the names the module imported, the merged ISDU error table, the static driver-type links.
#pragma once
#include <string>
#include <vector>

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

// A family's device class (on CommonDrv): `bind` binds its members (the shared device members and what
// the family adds); then the links to the family's base and master driver classes. `middle` names the
// members between write and _updateTimeout, in their order.
void makeDeviceClass(const char* name, const char* doc, void (*bind)(qv::ClassDef&), const char* baseDriver,
                     const char* masterDriver, std::vector<const char*> middle = {"setWriteProcessDataValid"});

// The port states a master reports, nested in `c` as PortStatus (a DrvEnum): NOT_CONNECTED 0,
// PREOPERATE 1, OPERATE 2, COMM_ERROR 3, and active().
void nestPortStatus(qv::ClassDef& c);

}  // namespace vend
