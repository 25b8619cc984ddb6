// declare.cpp — bases and enum members by module name, the merged ISDU error table, the driver-type
// links and the not-yet-written operations of the vendor classes.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/common/declare.hpp"

#include <memory>

#include "bindkit/coroutine.hpp"

namespace vend {

namespace declare {

// The body of a coroutine operation that is not written yet: the call gives a coroutine that raises
// NotImplementedYet(message) when it is first resumed, as an `async def` would.
class PendingCoroutine : public qv::Body {
 public:
  PendingCoroutine(std::string qualname, size_t arity) : qualname_(std::move(qualname)), arity_(arity) {}
  PyObject* call(PyObject* const*) override {
    try {
      std::string message = qualname_;
      return qv::makeCoroutine(qualname_,
                               [message]() -> qv::CoStep { qv::raiseT("NotImplementedYet", message); })
          .release()
          .ptr();
    } catch (py::error_already_set& e) {
      e.restore();
      return nullptr;
    }
  }
  size_t arity() const override { return arity_; }
  int varArgsAt() const override { return -1; }
  int varKwargsAt() const override { return -1; }

 private:
  std::string qualname_;
  size_t arity_;
};

}  // namespace declare

py::object base(const char* dotted) {
  std::string path(dotted);
  size_t dot = path.find('.');
  py::object obj = qv::global(path.substr(0, dot).c_str());
  while (dot != std::string::npos) {
    size_t next = path.find('.', dot + 1);
    obj = py::getattr(obj, py::str(path.substr(dot + 1, next == std::string::npos ? next : next - dot - 1)));
    dot = next;
  }
  return obj;
}

py::object masterEnum(const char* enumName, const char* member) {
  return py::getattr(py::getattr(qv::global("IoddMasterDriver"), enumName), member);
}

py::dict mergedIsduErrors() {
  py::dict merged;
  for (const char* table : {"STD", "IQ2"}) {
    py::object errors = qv::global("CommonMasterDriver").attr(QV_ID("_isduErrors"));
    if (PyDict_Update(merged.ptr(), py::object(errors[table]).ptr()) < 0) throw py::error_already_set();
  }
  return merged;
}

void bindDriverName(qv::ClassDef& c, const char* name) {
  std::string text(name);
  c.def_static("driverName", [text]() { return py::str(text); }, "Returns driver name");
}

void bindDriverNameOf(qv::ClassDef& c, const char* baseDriver) {
  std::string cls(baseDriver);
  c.def_static(
      "driverName", [cls]() { return qv::callMethod(qv::global(cls.c_str()), QV_ID("driverName")); },
      "Returns driver name");
}

void bindDriverType(qv::ClassDef& c, const char* op, const char* className) {
  std::string cls(className);
  c.def_static(op, [cls]() { return qv::global(cls.c_str()); });
}

void Pending::bind(const char* name, Kind kind, const qv::ParamList& plist, const char* varArgs,
                   const char* varKwargs) {
  const std::string qualname = qualname_ + "." + name;
  py::object fn;
  if (kind == Kind::Coroutine || kind == Kind::CoroutineClassMethod || kind == Kind::Hybrid) {
    fn = qv::makeFunction(name, std::make_unique<declare::PendingCoroutine>(qualname, plist.named.size()),
                          plist);
  } else {
    fn = qv::raisingFunction(name, "NotImplementedYet", py::str(qualname), plist, varArgs, varKwargs);
  }
  qv::setModule(fn, qv::thisModule().attr(QV_ID("__name__")));
  qv::setQualname(fn, qualname);
  switch (kind) {
    case Kind::Static:
      fn = qv::builtin("staticmethod")(fn);
      break;
    case Kind::ClassMethod:
    case Kind::CoroutineClassMethod:
      fn = qv::builtin("classmethod")(fn);
      break;
    case Kind::Hybrid:
      fn = qv::global("hybrid_method")(fn);
      break;
    default:
      break;
  }
  c_.attr(name, fn);
}

void pendingIpDevice(qv::ClassDef& c, const char* qualname) {
  py::object none = py::none();
  vend::Pending(c, qualname)
      .method("__init__", py::arg("master"), py::arg("port"), py::arg("iodd"))
      .method("connected")
      .method("disconnect", py::arg("options") = none, py::arg("iodd") = none)
      .method("connect", py::arg("options") = none, py::arg("iodd") = none)
      .method("read", py::arg("index"), py::arg("subIdx") = 0, py::arg("simAccessRightsCheck") = true, py::arg("data") = none)
      .method("write", py::arg("index"), py::arg("subIdx"), py::arg("data"), py::arg("simAccessRightsCheck") = true,
              py::arg("simWriteValueCheck") = true)
      .method("setWriteProcessDataValid", py::arg("pdValid"))
      .method("_updateTimeout", py::arg("minTimeout"))
      .method("__repr__");
}

}  // namespace vend
