// declare.hpp — what the vendor families declare their classes with: bases and framework enum members
// by the names the module imported, the merged ISDU error table, the static driver-type links, and
// the operations whose bodies come with each family's own work.
#pragma once
#include <string>

#include "bindkit/bindkit.hpp"

namespace vend {

// A base as the module names it: "CommonMasterDriver", "IoddMasterDriver.IpMasterCommands",
// "Tessaly.MasterCommands", "IntEnum".
py::object base(const char* dotted);
// IoddMasterDriver.<enumName>.<member>, read when the class is declared.
py::object masterEnum(const char* enumName, const char* member);
// A new table of the framework's ISDU errors: "STD", then "IQ2" over it (the records are shared).
py::dict mergedIsduErrors();

// Static driverName() giving `name`; the docstring is the framework's.
void bindDriverName(qv::ClassDef& c, const char* name);
// Static driverName() giving that of the module's class `baseDriver`.
void bindDriverNameOf(qv::ClassDef& c, const char* baseDriver);
// Static `op`() giving the module's class `className`, looked up when called.
void bindDriverType(qv::ClassDef& c, const char* op, const char* className);

// The operations of a device class of an IP master, alike in the families that have one, declared
// before their bodies exist.
void pendingIpDevice(qv::ClassDef& c, const char* qualname);

// Operations of one class declared with their signatures before their bodies exist. Each raises
// NotImplementedYet("<qualname>.<name>") once its arguments are bound; a coroutine operation gives a
// coroutine that raises it when awaited, and a hybrid one is that coroutine wrapped by hybrid_method.
// The class's qualified name is given, as a nested class only gets its dotted name when it is made.
class Pending {
 public:
  Pending(qv::ClassDef& c, std::string qualname) : c_(c), qualname_(std::move(qualname)) {}

  template <typename... Extra>
  Pending& method(const char* name, const Extra&... extra) {
    return add(name, Kind::Method, py::arg("self"), extra...);
  }
  template <typename... Extra>
  Pending& staticmethod(const char* name, const Extra&... extra) {
    return add(name, Kind::Static, extra...);
  }
  template <typename... Extra>
  Pending& classmethod(const char* name, const Extra&... extra) {
    return add(name, Kind::ClassMethod, py::arg("cls"), extra...);
  }
  template <typename... Extra>
  Pending& coroutine(const char* name, const Extra&... extra) {
    return add(name, Kind::Coroutine, py::arg("self"), extra...);
  }
  template <typename... Extra>
  Pending& coroutineClassmethod(const char* name, const Extra&... extra) {
    return add(name, Kind::CoroutineClassMethod, py::arg("cls"), extra...);
  }
  template <typename... Extra>
  Pending& hybrid(const char* name, const Extra&... extra) {
    return add(name, Kind::Hybrid, py::arg("self"), extra...);
  }

 private:
  enum class Kind { Method, Static, ClassMethod, Coroutine, CoroutineClassMethod, Hybrid };

  template <typename... Extra>
  Pending& add(const char* name, Kind kind, const Extra&... extra) {
    qv::ParamList plist;
    const char* varArgs = nullptr;
    const char* varKwargs = nullptr;
    auto one = [&](const auto& e) {
      using E = std::decay_t<decltype(e)>;
      if constexpr (std::is_same_v<E, qv::VarArgs>) {
        varArgs = e.name;
      } else if constexpr (std::is_same_v<E, qv::VarKwargs>) {
        varKwargs = e.name;
      } else {
        plist.add(e);
      }
    };
    (one(extra), ...);
    (void)one;
    bind(name, kind, plist, varArgs, varKwargs);
    return *this;
  }
  void bind(const char* name, Kind kind, const qv::ParamList& plist, const char* varArgs, const char* varKwargs);

  qv::ClassDef& c_;
  std::string qualname_;
};

}  // namespace vend
