// master_commands.cpp — MasterCommands, the base of every master's own command set.
#include "utility/records/records.hpp"

namespace tessaly::records {

namespace master_commands {

// The public names of the command set as dir() lists them (code-point order), fixed at construction.
py::tuple collectCommands(py::handle self) {
  py::list kept;
  for (py::handle name : qv::builtin("dir")(self)) {
    std::string s = py::str(name);
    if (s.empty() || s[0] == '_' || s == "has" || s == "getNames") continue;
    kept.append(name);
  }
  return py::tuple(kept);
}

}  // namespace master_commands

// Exercised by tests/tessaly/test_master_commands.py.
void bindMasterCommands(qv::ClassDef& c) {
  using namespace master_commands;
  c.def(
       "__init__",
       [](py::object self, py::object master) {
         self.attr(QV_ID("_master")) = master;
         self.attr(QV_ID("_commands")) = collectCommands(self);
       },
       py::arg("master") = py::none())
      .def(
          "has", [](py::object self, py::object cmd) { return self.attr(QV_ID("_commands")).contains(cmd); },
          py::arg("cmd"),
          "Returns True when cmd equals one of the command names (case-sensitive), else False.")
      .def("getNames", [](py::object self) { return self.attr(QV_ID("_commands")); },
           "Returns the tuple of command names: the public methods of the set, fixed at construction.")
      .def("__repr__", [](py::object self) {
        py::object master = self.attr(QV_ID("_master"));
        py::str prefix =
            qv::truthy(master) ? py::str(master.attr(QV_ID("driverName"))()) + py::str(" ") : py::str("");
        return py::str("<") + prefix + py::str("master commands>");
      });
}

}  // namespace tessaly::records
