// bindkit_demo.cpp — a small module built with ClassDef, exercised by tests/bindkit/test_bindkit.py.
#include <chrono>
#include <thread>

#include "bindkit/bindkit.hpp"

namespace {

void makeEnum() {
  py::object intEnum = qv::import("enum").attr("IntEnum");
  qv::ClassDef("Colour", {intEnum}, "Colours by number")
      .order({"RED", "GREEN", "__str__", "__format__", "fromStr"})
      .attr("RED", 1)
      .attr("GREEN", 2)
      .def("__str__", [](py::object self) { return py::str(self.attr("name")).attr("lower")(); })
      .def(
          "__format__", [](py::object self, py::object) { return py::str(self); }, py::arg("spec"))
      .def_classmethod(
          "fromStr",
          [](py::object cls, py::str name) { return cls.attr("__members__")[name.attr("upper")()]; },
          py::arg("name"))
      .create();
}

void makeException() {
  qv::ClassDef("DemoError", {PyExc_Exception}, "Error with message and code.")
      .order({"__init__"})
      .def(
          "__init__",
          [](py::object self, py::object message, py::object code) {
            qv::super(qv::cls("DemoError"), self).attr("__init__")(message);
            self.attr("message") = message;
            self.attr("code") = code;
          },
          py::arg("message"), py::arg("code") = -1)
      .create();
}

void makeDict() {
  qv::ClassDef("Options", {reinterpret_cast<PyObject*>(&PyDict_Type)})
      .order({"__init__", "section"})
      .def("__init__",
           [](py::object self) {
             qv::super(qv::cls("Options"), self).attr("__init__")();
             self["general"] = py::dict();
           })
      .def(
          "section", [](py::object self, py::str name) { return self.attr("setdefault")(name, py::dict()); },
          py::arg("name"))
      .create();
}

void makeTimer() {
  py::object timer = qv::import("threading").attr("Timer");
  qv::ClassDef("CountTimer", {timer})
      .order({"run"})
      .def("run",
           [](py::object self) {
             // Runs the function until cancelled, waiting through finished.wait (GIL released there).
             py::object finished = self.attr("finished");
             while (!finished.attr("wait")(self.attr("interval")).cast<bool>()) {
               self.attr("function")(*self.attr("args"), **self.attr("kwargs"));
             }
           })
      .create();
}

void makeNestedAndDispatch() {
  qv::ClassDef outer("Outer", {}, "Holds a nested class.");
  outer.order({"Inner", "greet", "callGreet", "moduleSetting", "twice", "level", "_level"});
  qv::ClassDef inner("Inner");
  inner.order({"kind"});
  inner.attr("kind", "inner");
  outer.nested(inner);
  outer
      .def("greet", [](py::object) { return py::str("hello from C++"); })
      // Reaches greet through attribute look-up, so a Python subclass's override wins.
      .def("callGreet", [](py::object self) { return self.attr("greet")(); })
      .def("moduleSetting", [](py::object) { return qv::global("SETTING"); })
      .def_static(
          "twice", [](py::object x) { return x * py::int_(2); }, py::arg("x"))
      .def_property(
          "level", [](py::object self) { return self.attr("_level"); },
          [](py::object self, py::object v) { self.attr("_level") = v; })
      .attr("_level", 0)
      .create();
}

// Members bound by two "subsystems" in another order than the declared one.
void bindOrderedFirst(qv::ClassDef& c) {
  c.def("zeta", [](py::object) { return 26; }).attr("alpha", 1);
}
void bindOrderedSecond(qv::ClassDef& c) {
  c.def_static(
       "mid", [](py::object a, py::args rest, py::object flag, py::kwargs kw) {
         return py::make_tuple(a, rest, flag, kw);
       },
       py::arg("a"), py::arg("flag") = false)
      .def(
          "typed", [](py::object, int n, std::string text) { return std::to_string(n) + text; }, py::arg("n"),
          py::arg("text") = "!", "Number and text.")
      .def(
          "keywords", [](py::object, py::object a, py::object b, py::object c) { return py::make_tuple(a, b, c); },
          py::arg("a"), py::kw_only(), py::arg("b"), py::arg("c") = py::none())
      .def("fails", [](py::object) -> py::object { throw std::invalid_argument("bad value from C++"); });
}

void makeOrdered() {
  qv::ClassDef c("Ordered", {}, "Members in declared order.");
  c.order({"alpha", "mid", "typed", "keywords", "fails", "zeta"});
  bindOrderedSecond(c);
  bindOrderedFirst(c);
  c.create();
}

// A class whose bound members do not match its declared order, or that declares none: the load of
// such a module fails. An empty order declares a class without members.
std::string declareBroken(const std::string& how) {
  qv::ClassDef c("Broken");
  if (how == "empty") {
    c.order({});
  } else if (how != "undeclared") {
    c.order({"a", "b"});
  }
  c.attr("a", 1);
  if (how == "extra") c.attr("b", 2).attr("c", 3);
  if (how == "twice") c.attr("b", 2).attr("a", 4);
  try {
    c.create();
  } catch (const std::logic_error& e) {
    return e.what();
  }
  return "";
}

}  // namespace

void initCoroutineDemo(py::module_& m);  // coroutine_demo.cpp
void initLifetimeDemo(py::module_& m);   // lifetime_demo.cpp

PYBIND11_MODULE(_bindkit_demo, m) {
  qv::ModuleInit init(m);
  initCoroutineDemo(m);
  initLifetimeDemo(m);
  m.attr("SETTING") = "initial";
  qv::ClassDef("Left", {}, "Left base").order({"side"}).def("side", [](py::object) { return "left"; }).create();
  makeEnum();
  makeException();
  makeDict();
  makeTimer();
  makeNestedAndDispatch();
  makeOrdered();
  qv::def(m, "declareBroken", declareBroken, py::arg("how"), "Error text of a class whose members do not match its order.");

  m.def("combine", [](py::object other) {
    return qv::ClassDef("Both", py::make_tuple(qv::cls("Left"), other)).create();
  });
  m.def("raiseDemo",
        [](py::object message, py::object code) { qv::raise(qv::global("DemoError"), message, code); });
  m.def("blockFor", [](double seconds) {
    qv::nogil([seconds] { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); });
  });
  m.def("pause", [](double seconds) { qv::sleep(seconds); });
  m.def("fmt", [](py::str f, py::object a, py::object b) {
    return qv::pformat(f.cast<std::string>().c_str(), a, b);
  });
  m.def("dumps", [](py::object o) { return qv::jsonDumps(o); });
  // Keyword calls: the last of the values go by the names given.
  m.def("callKw", [](py::object fn, py::object a, py::object b, py::object c) {
    return qv::callKw(fn, {QV_ID("b"), QV_ID("c")}, a, b, c);
  });
  m.def("callMethodKw", [](py::object obj, py::object a, py::object b) {
    return qv::callMethodKw(obj, QV_ID("target"), {QV_ID("b")}, a, b);
  });
  m.def("tooManyKeywords", [](py::object fn) { return qv::callKw(fn, {QV_ID("a"), QV_ID("b")}, 1); });
}
