// records.hpp — the class makers of the records directory and the small helpers they share.
#pragma once
#include "utility/init.hpp"

namespace tessaly::records {

using namespace pybind11::literals;

// Class makers, called by initRecords in the module's class order.
void makeDeviceStatus();
void makeIoddDev();
void makeIoddEvent();
void makeAccessHelpers();  // _IoddVarAccess, _IoddSysAccess
void makeAccessLocks();
void makeDeviceContent();
void makeMasterCommands();
void makeRepeatTimer();
void makeStreamTable();

using qv::truthy;
// Python's `a == b`, the result object as the comparison gives it.
py::object equal(py::handle a, py::handle b);
// Compares attribute after attribute with ==, stops at the first false result and returns the last
// result (the way `a.x == b.x and a.y == b.y` does).
py::object equalAttrs(py::handle a, py::handle b, std::initializer_list<const char*> names);

}  // namespace tessaly::records
