// driver_classes.hpp — the class declarations that initDriverClasses makes, one function per class family.
#pragma once
#include "framework/init.hpp"

namespace fw::classes {

void makeIoddBaseDriver();      // IoddBaseDriver and its process-wide class state
void makeIoddMasterBridge();    // IoddMasterBridge
void makeIoddMasterDriver();    // IoddMasterDriver: tables, IpMasterCommands, port enums, operations
void makeCorvane();             // Corvane and its event enums
void makeBaseMaster();          // BaseMaster
void makeCommonMasterDriver();  // CommonMasterDriver and the master event text tables
void makeCommonDrv();           // CommonDrv

// A member of an integer enum, and an enum definition with such members in the given order.
struct EnumMember {
  const char* name;
  int value;
};
// An enum class with `members` in their order, which is its declared member order (a class that adds
// more declares its order again).
qv::ClassDef intEnumDef(const char* name, py::handle base, const char* doc,
                        std::initializer_list<EnumMember> members);

}  // namespace fw::classes
