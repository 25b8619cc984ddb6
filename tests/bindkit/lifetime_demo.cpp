// lifetime_demo.cpp — a C++ value type that counts its constructions and destructions, taken and
// returned by functions of the function type; exercised by tests/bindkit/test_lifetime.py.
#include "bindkit/bindkit.hpp"

using namespace pybind11::literals;

namespace {

// Every way a Counted comes to be or ends, as pybind11's own tests keep them.
struct Stats {
  long made = 0;  // default and value constructions
  long copied = 0;
  long moved = 0;
  long destroyed = 0;
  long alive() const { return made + copied + moved - destroyed; }
};
Stats stats;

struct Counted {
  int value = 0;
  Counted() { ++stats.made; }
  explicit Counted(int v) : value(v) { ++stats.made; }
  Counted(const Counted& o) : value(o.value) { ++stats.copied; }
  Counted(Counted&& o) noexcept : value(o.value) { ++stats.moved; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) = default;
  ~Counted() { ++stats.destroyed; }
};

}  // namespace

void initLifetimeDemo(py::module_& m) {
  py::class_<Counted>(m, "Counted").def(py::init<int>(), py::arg("value") = 0).def_readonly("value", &Counted::value);
  m.def("countedStats", []() -> py::dict {
    return py::dict("made"_a = stats.made, "copied"_a = stats.copied, "moved"_a = stats.moved,
                    "destroyed"_a = stats.destroyed, "alive"_a = stats.alive());
  });
  qv::def(m, "byValue", [](Counted c, int add) { return c.value + add; }, py::arg("c"), py::arg("add") = 0);
  qv::def(m, "byRef", [](const Counted& c, py::object tag) { return py::make_tuple(c.value, tag); }, py::arg("c"),
          py::kw_only(), py::arg("tag") = py::none());
  qv::def(m, "viaArgs", [](py::object first, py::args rest, py::kwargs kw) {
    return py::make_tuple(first, rest.size(), kw.size());
  }, py::arg("first"));
  qv::def(m, "makeCounted", [](int v) { return Counted(v); }, py::arg("v"));
  qv::def(m, "fails", [](Counted c) -> int { throw std::runtime_error("refused " + std::to_string(c.value)); },
          py::arg("c"));
  // A function whose default is `value`: the default stays referenced by the function alone.
  m.def("withDefault", [](py::object value) {
    return qv::function("held", [](py::object x) { return x; }, py::arg("x") = value);
  });
  // Converts inside the body, where no parameter is at fault.
  qv::def(m, "castInside", [](py::object value, std::string to) -> py::object {
    if (to == "int") return py::int_(value.cast<int>());
    if (to == "str") return py::str(value.cast<std::string>());
    if (to == "ints") return py::cast(value.cast<std::vector<int>>());
    return py::float_(value.cast<double>());
  }, py::arg("value"), py::arg("to"));
  qv::def(m, "named", [](py::object value) { return qv::as<double>(value, "interval"); }, py::arg("value"));
}
