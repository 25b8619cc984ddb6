// bindkit.cpp — module context, Python helpers and ClassDef.
#include "bindkit/bindkit.hpp"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <unordered_map>

namespace qv {

namespace {

// Objects held for the life of the process. They are never released: releasing them while the
// interpreter shuts down would run Python code without the GIL guarantees pybind11 needs.
struct State {
  PyObject* module = nullptr;
  std::string package;
  std::unordered_map<std::string, PyObject*> siblings;
  std::unordered_map<std::string, PyObject*> classes;
};

State& state() {
  static State* s = new State();
  return *s;
}

}  // namespace

py::handle interned(const char* name) {
  // Keyed by the text's address: callers pass literals, whose address stays the same.
  static auto* cache = new std::unordered_map<const char*, PyObject*>();
  auto it = cache->find(name);
  if (it != cache->end()) {
    // A text at a reused address (not a literal) would differ: compare before trusting the entry.
    if (std::strcmp(PyUnicode_AsUTF8(it->second), name) == 0) return it->second;
    it->second = detail::intern(name);
    return it->second;
  }
  PyObject* s = detail::intern(name);
  cache->emplace(name, s);
  return s;
}

ModuleInit::ModuleInit(py::module_ m) {
  options_.disable_function_signatures();
  State& s = state();
  s.module = m.ptr();
  Py_INCREF(s.module);
  std::string name = py::str(m.attr(QV_ID("__name__")));
  auto dot = name.rfind('.');
  s.package = dot == std::string::npos ? std::string() : name.substr(0, dot);
}

py::handle thisModule() {
  return state().module;
}

std::string packageName() {
  return state().package;
}

py::object sibling(const char* shortName) {
  State& s = state();
  auto it = s.siblings.find(shortName);
  if (it != s.siblings.end()) return py::reinterpret_borrow<py::object>(it->second);
  std::string dotted = s.package.empty() ? shortName : s.package + "." + shortName;
  py::object mod = py::module_::import(dotted.c_str());
  s.siblings.emplace(shortName, mod.inc_ref().ptr());
  return mod;
}

py::object global(const char* name) {
  return thisModule().attr(interned(name));
}

py::object tessaly() {
  return sibling("Tessaly");
}

py::object T(const char* name) {
  return tessaly().attr(interned(name));
}

py::object builtin(const char* name) {
  PYBIND11_CONSTINIT static Once<py::object> builtins;
  return once(builtins, [] { return py::object(py::module_::import("builtins")); }).attr(interned(name));
}

py::object import(const char* dotted) {
  return py::module_::import(dotted);
}

py::object importFrom(const char* module, const char* name) {
  py::object mod = builtin("__import__")(module, py::none(), py::none(), py::make_tuple(name));
  if (!py::hasattr(mod, name)) {
    raise(builtin("ImportError"), pformat("cannot import name '%s' from '%s'", name, module),
          py::arg("name") = module);
  }
  return mod.attr(name);
}

bool matches(const py::error_already_set& e, py::handle cls) {
  return PyErr_GivenExceptionMatches(e.type().ptr(), cls.ptr()) != 0;
}

bool matchesT(const py::error_already_set& e, const char* name) {
  return matches(e, T(name));
}

py::str formatException(const py::error_already_set& e) {
  return whileHandling(e, [&] { return py::str(T("format_exception")(e.value())); });
}

py::object super(py::handle cls, py::handle self) {
  return builtin("super")(cls, self);
}

bool isListLike(py::handle obj) {
  return truthy(T("is_list")(obj));
}

namespace {
// The function `name` that `source` defines, compiled in a namespace of this module.
py::object definedBy(const char* source, const char* name) {
  py::dict scope;
  scope["__name__"] = thisModule().attr(QV_ID("__name__"));
  builtin("exec")(builtin("compile")(source, "<bindkit>", "exec"), scope);
  return scope[name];
}
}  // namespace

// Not function-local statics: their guard would be held while the compiled code runs, and a thread
// that took the GIL meanwhile would wait for the guard holding it.
py::object plainMethod(py::object impl) {
  static PyObject* make = nullptr;
  if (!make) {
    py::object made = definedBy("def make(impl):\n"
                                "    def wrapper(self, *args, **kwargs):\n"
                                "        return impl(self, *args, **kwargs)\n"
                                "    return wrapper\n",
                                "make");
    if (!make) make = made.release().ptr();
  }
  return py::handle(make)(impl);
}

py::object makeGenerator(const std::string& qualname, std::function<std::optional<py::object>()> step) {
  static PyObject* generate = nullptr;
  static PyObject* end = nullptr;
  if (!generate) {
    py::object made = definedBy("def generate(step, end):\n"
                                "    while (value := step()) is not end:\n"
                                "        yield value\n",
                                "generate");
    if (!generate) {
      end = builtin("object")().release().ptr();
      generate = made.release().ptr();
    }
  }
  py::object next = function("step", [step = std::move(step)]() -> py::object {
    std::optional<py::object> value = step();
    return value ? std::move(*value) : py::reinterpret_borrow<py::object>(end);
  });
  py::object generator = py::handle(generate)(next, py::handle(end));
  generator.attr(QV_ID("__qualname__")) = qualname;
  generator.attr(QV_ID("__name__")) = qualname.substr(qualname.rfind('.') + 1);
  return generator;
}

py::tuple unpackExactly(py::handle value, int count) {
  static std::unordered_map<int, PyObject*> unpackers;
  auto found = unpackers.find(count);
  if (found == unpackers.end()) {
    std::string names;
    for (int i = 0; i < count; ++i) names += "v" + std::to_string(i) + ", ";
    std::string source = "def unpack(value):\n    " + names + "= value\n    return " + names + "\n";
    py::object made = definedBy(source.c_str(), "unpack");
    found = unpackers.find(count);  // compiling may have let another thread in
    if (found == unpackers.end()) found = unpackers.emplace(count, made.release().ptr()).first;
  }
  return py::handle(found->second)(value);
}

void refuseNew(py::handle type) {
  py::object name = type.attr(QV_ID("__name__"));
  py::object refuse = function("__new__", [name](py::args) -> py::object {
    raiseBuiltin("TypeError", pformat("cannot create '%s' instances", name));
  });
  py::setattr(type, QV_ID("__new__"), builtin("staticmethod")(refuse));
}

namespace {

// Whether the weak reference `ref` still refers to `obj`.
bool refersTo(py::handle ref, py::handle obj) {
#if PY_VERSION_HEX >= 0x030D0000
  PyObject* target = nullptr;
  if (PyWeakref_GetRef(ref.ptr(), &target) < 0) throw py::error_already_set();
  Py_XDECREF(target);  // only compared, never used
  return target == obj.ptr();
#else
  return PyWeakref_GetObject(ref.ptr()) == obj.ptr();
#endif
}

}  // namespace

size_t parameterCount(py::handle callable) {
  // Keyed by identity and held weakly, so a callback that was removed is not kept alive (with all it
  // holds) by its count; an address reused by another object finds the entry's referent gone. A
  // callable without weak references is asked each time. Bounded: a program that keeps making new
  // callbacks only pays for inspect again.
  constexpr size_t kMaxEntries = 256;
  static auto* cache = new std::unordered_map<PyObject*, std::pair<py::object, size_t>>();
  auto it = cache->find(callable.ptr());
  if (it != cache->end() && refersTo(it->second.first, callable)) return it->second.second;
  PYBIND11_CONSTINIT static Once<py::object> signature;
  py::object sig = once(signature, [] { return py::object(py::module_::import("inspect").attr(QV_ID("signature"))); })(callable);
  size_t n = py::len(sig.attr(QV_ID("parameters")));
  PyObject* ref = PyWeakref_NewRef(callable.ptr(), nullptr);
  if (!ref) {
    PyErr_Clear();  // no weak references to it: nothing is kept
    return n;
  }
  py::object weak = py::reinterpret_steal<py::object>(ref);
  if (cache->size() >= kMaxEntries) cache->clear();
  (*cache)[callable.ptr()] = std::make_pair(std::move(weak), n);
  return n;
}

py::object commonDrivers() {
  return global("IoddBaseDriver").attr(QV_ID("commonDrivers"));
}

py::object masterEnum(const char* enumName, const char* member) {
  return global("IoddMasterDriver").attr(interned(enumName)).attr(interned(member));
}

py::str jsonDumps(py::handle obj) {
  PYBIND11_CONSTINIT static Once<py::object> dumps;
  return once(dumps, [] { return py::object(py::module_::import("json").attr(QV_ID("dumps"))); })(
      obj, "indent"_a = 4, "ensure_ascii"_a = false);
}

py::object logger() {
  // Without a caller object (None) this is the interpreter's own AttributeError.
  return T("CommonDriverManager").attr(QV_ID("iodd")).attr(QV_ID("_logger"));
}

py::object loggerIfCaller() {
  py::object caller = T("CommonDriverManager").attr(QV_ID("iodd"));
  return caller.is_none() ? caller : caller.attr(QV_ID("_logger"));
}

namespace {

// The instance's own attribute, borrowed; null when it has none.
PyObject* ownAttr(py::handle obj, const char* name) {
  PyObject** dictPtr = _PyObject_GetDictPtr(obj.ptr());
  if (!dictPtr || !*dictPtr) return nullptr;
  PyObject* v = PyDict_GetItemWithError(*dictPtr, interned(name).ptr());
  if (!v) PyErr_Clear();
  return v;
}

const LogLevel* logLevelNamed(const char* method) {
  for (const LogLevel& l : kLogLevels)
    if (std::strcmp(l.method, method) == 0) return &l;
  return nullptr;
}

}  // namespace

bool isOwnMember(py::handle obj, const char* name) {
  PyObject* member = _PyType_Lookup(Py_TYPE(obj.ptr()), interned(name).ptr());
  return member && isLibraryFunction(member) && !ownAttr(obj, name);
}

bool loggerDebugOpen(py::handle loggerClass) {
  return loggerClass.attr(QV_ID("_dev")).equal(loggerClass.attr(QV_ID("_debugAccessCode")));
}

bool logDrops(py::handle logger, const char* level) {
  PYBIND11_CONSTINIT static Once<py::object> made;
  py::handle loggerClass = once(made, [] { return T("Logger"); });
  const LogLevel* l = logLevelNamed(level);
  PyTypeObject* type = Py_TYPE(logger.ptr());
  if (!l || type != reinterpret_cast<PyTypeObject*>(loggerClass.ptr())) return false;
  if (!isOwnMember(logger, level) || !isOwnMember(logger, "log")) return false;
  // The level as Logger.log reads it; anything but a plain int is left to the logger.
  py::object current = py::reinterpret_steal<py::object>(PyObject_GetAttr(logger.ptr(), QV_ID("_logLevel").ptr()));
  if (!current || !PyLong_CheckExact(current.ptr())) {
    PyErr_Clear();
    return false;
  }
  int overflow = 0;
  long long n = PyLong_AsLongLongAndOverflow(current.ptr(), &overflow);
  if (overflow < 0 || (overflow == 0 && n < l->level)) return true;
  return l->level >= kFirstDebugLevel && !loggerDebugOpen(loggerClass);
}

namespace {
py::handle timeModule() {
  PYBIND11_CONSTINIT static Once<py::object> time;
  return once(time, [] { return py::object(py::module_::import("time")); });
}
}  // namespace

double now() {
  PyObject* r = PyObject_CallNoArgs(timeModule().attr(QV_ID("time")).ptr());
  if (!r) throw py::error_already_set();
  double t = PyFloat_AsDouble(r);
  Py_DECREF(r);
  if (t == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return t;
}

void sleep(double seconds) {
  timeModule().attr(QV_ID("sleep"))(seconds);
}

bool mayHaveInput(py::handle sock) {
  PyObject* fileno = PyObject_GetAttr(sock.ptr(), QV_ID("fileno").ptr());
  if (!fileno) {
    PyErr_Clear();
    return true;
  }
  PyObject* r = PyObject_CallNoArgs(fileno);
  Py_DECREF(fileno);
  long fd = r && PyLong_Check(r) ? PyLong_AsLong(r) : -1;
  Py_XDECREF(r);
  if (PyErr_Occurred()) PyErr_Clear();
  if (fd < 0) return true;
  struct pollfd p{static_cast<int>(fd), POLLIN, 0};
  return ::poll(&p, 1, 0) != 0;  // a failed poll (-1) says nothing: read
}

namespace {

// The parts of threading that waitEvent relies on, taken once; a short cut holds only while the
// event's and its condition's classes still have these members.
struct EventParts {
  PyObject* eventType;
  PyObject* eventWait;
  PyObject* conditionType;
  PyObject* conditionWait;
  PyObject* lockType;
  PyObject* dequeType;
  PyObject* allocateLock;
};

const EventParts& eventParts() {
  PYBIND11_CONSTINIT static Once<EventParts> parts;
  return once(parts, [] {
    py::module_ threading = py::module_::import("threading");
    py::module_ thread = py::module_::import("_thread");
    auto keep = [](py::object o) { return o.release().ptr(); };
    py::object event = threading.attr(QV_ID("Event"));
    py::object condition = threading.attr(QV_ID("Condition"));
    return EventParts{keep(event),
                      keep(event.attr(QV_ID("__dict__"))["wait"]),
                      keep(condition),
                      keep(condition.attr(QV_ID("__dict__"))["wait"]),
                      keep(py::type::of(thread.attr(QV_ID("allocate_lock"))())),
                      keep(py::module_::import("collections").attr(QV_ID("deque"))),
                      keep(thread.attr(QV_ID("allocate_lock")))};
  });
}

bool classHas(PyObject* type, const char* name, PyObject* member) {
  return _PyType_Lookup(reinterpret_cast<PyTypeObject*>(type), interned(name).ptr()) == member;
}

// Lock.acquire takes microseconds: a wait left with less still blocks, for the shortest time it can.
constexpr double kShortestWait = 1e-6;

// Condition.wait(timeout) of the event's condition, entered and left as Event.wait does.
bool waitOnCondition(py::handle event, py::handle lock, py::handle waiters, double timeout) {
  // The time spent getting ready counts against the timeout, as the caller's deadline runs from the call.
  auto entered = std::chrono::steady_clock::now();
  py::object waiter = py::reinterpret_steal<py::object>(PyObject_CallNoArgs(eventParts().allocateLock));
  if (!waiter) throw py::error_already_set();
  waiter.attr(QV_ID("acquire"))();
  lock.attr(QV_ID("acquire"))();
  if (ownAttr(event, "_flag") == Py_True) {
    lock.attr(QV_ID("release"))();
    return true;
  }
  waiters.attr(QV_ID("append"))(waiter);
  lock.attr(QV_ID("release"))();
  bool gotit = false;
  std::exception_ptr failure;
  try {
    auto left = [&] {
      return timeout - std::chrono::duration<double>(std::chrono::steady_clock::now() - entered).count();
    };
    gotit = truthy(waiter.attr(QV_ID("acquire"))(true, std::max(left(), kShortestWait)));
  } catch (...) {
    failure = std::current_exception();
  }
  // A notify removes the waiter it wakes; one that timed out (or failed) takes itself out.
  lock.attr(QV_ID("acquire"))();
  if (!gotit && PySequence_Contains(waiters.ptr(), waiter.ptr()) == 1) waiters.attr(QV_ID("remove"))(waiter);
  PyErr_Clear();
  lock.attr(QV_ID("release"))();
  if (failure) std::rethrow_exception(failure);
  return gotit;
}

bool isType(PyObject* obj, PyObject* type) {
  return obj && Py_TYPE(obj) == reinterpret_cast<PyTypeObject*>(type);
}

}  // namespace

bool waitEvent(py::handle event, py::handle timeout) {
  const EventParts& parts = eventParts();
  bool plain = isType(event.ptr(), parts.eventType) && classHas(parts.eventType, "wait", parts.eventWait) &&
               !ownAttr(event, "wait") && classHas(parts.conditionType, "wait", parts.conditionWait) &&
               PyFloat_CheckExact(timeout.ptr()) && PyFloat_AS_DOUBLE(timeout.ptr()) > 0;
  PyObject* cond = plain ? ownAttr(event, "_cond") : nullptr;
  PyObject* lock = isType(cond, parts.conditionType) && !ownAttr(cond, "wait") ? ownAttr(cond, "_lock") : nullptr;
  PyObject* waiters = isType(lock, parts.lockType) ? ownAttr(cond, "_waiters") : nullptr;
  if (!isType(waiters, parts.dequeType)) return truthy(event.attr(QV_ID("wait"))(timeout));
  // Held across the wait: set() on another thread may drop the event's own references.
  py::object keep[] = {py::reinterpret_borrow<py::object>(lock), py::reinterpret_borrow<py::object>(waiters)};
  return waitOnCondition(event, keep[0], keep[1], PyFloat_AS_DOUBLE(timeout.ptr()));
}

namespace detail {

py::object owned(py::object fn) {
  setModule(fn, thisModule().attr(QV_ID("__name__")));
  return fn;
}

}  // namespace detail

namespace {

// The body of an abstract or not yet written operation: takes any arguments its signature binds.
class RaisingBody final : public Body {
 public:
  RaisingBody(const char* exception, size_t arity, int varArgs, int varKwargs)
      : exception_(exception), arity_(arity), varArgs_(varArgs), varKwargs_(varKwargs) {}
  size_t arity() const override { return arity_; }
  int varArgsAt() const override { return varArgs_; }
  int varKwargsAt() const override { return varKwargs_; }
  PyObject* call(PyObject* const*) override {
    try {
      raiseT(exception_);
    } catch (...) {
      return detail::translateCurrent();
    }
  }

 private:
  const char* exception_;
  size_t arity_;
  int varArgs_;
  int varKwargs_;
};

}  // namespace

py::object raisingFunction(const std::string& name, const char* exception, const ParamList& plist,
                           const char* varArgs, const char* varKwargs) {
  ParamList full = plist;
  const size_t named = plist.named.size();
  // *args stands after the positional parameters (keyword-only ones follow it); **kwargs last.
  const size_t positional = plist.kwOnlyFrom >= 0 ? static_cast<size_t>(plist.kwOnlyFrom) : named;
  int argsAt = -1;
  int kwargsAt = -1;
  size_t arity = named;
  if (varArgs || varKwargs) {
    // Every parameter is named then, *args and **kwargs included, in their places.
    full.named.clear();
    for (size_t i = 0; i < positional; ++i) full.named.push_back(plist.named[i]);
    if (varArgs) {
      argsAt = static_cast<int>(full.named.size());
      full.named.emplace_back(varArgs, py::object());
    }
    for (size_t i = positional; i < named; ++i) full.named.push_back(plist.named[i]);
    if (varKwargs) {
      kwargsAt = static_cast<int>(full.named.size());
      full.named.emplace_back(varKwargs, py::object());
    }
    if (varArgs) full.kwOnlyFrom = -1;  // everything after *args is keyword-only anyway
    arity = full.named.size();
  }
  return makeFunction(name, std::make_unique<RaisingBody>(exception, arity, argsAt, kwargsAt),
                      full);
}

ClassDef::ClassDef(std::string name, std::initializer_list<py::handle> bases, const char* doc)
    : name_(name), qualname_(std::move(name)), doc_(doc ? py::object(py::str(doc)) : py::none()) {
  py::tuple t(bases.size());
  size_t i = 0;
  for (py::handle b : bases) t[i++] = py::reinterpret_borrow<py::object>(b);
  bases_ = t;
}

ClassDef::ClassDef(std::string name, py::tuple bases, const char* doc)
    : name_(name),
      qualname_(std::move(name)),
      bases_(std::move(bases)),
      doc_(doc ? py::object(py::str(doc)) : py::none()) {}

ClassDef& ClassDef::order(std::vector<const char*> names) {
  order_.assign(names.begin(), names.end());
  ordered_ = true;
  return *this;
}

py::object ClassDef::method(py::object fn) {
  return detail::owned(fn);
}

ClassDef& ClassDef::add(const char* name, py::object value) {
  if (made_) {
    requalify(value);
    py::setattr(made_, name, value);
  } else {
    members_.emplace_back(name, std::move(value));
  }
  return *this;
}

ClassDef& ClassDef::attr(const char* name, py::object value) {
  return add(name, std::move(value));
}

ClassDef& ClassDef::keyword(const char* name, py::object value) {
  keywords_[name] = std::move(value);
  return *this;
}

py::object ClassDef::makeProperty(py::object getter, py::object setter, const char* doc) {
  return builtin("property")(getter, setter, py::none(), doc ? py::object(py::str(doc)) : py::none());
}

py::object ClassDef::build() {
  if (made_) throw std::logic_error("class " + qualname_ + " was made already");
  py::object moduleName = thisModule().attr(QV_ID("__name__"));
  if (!ordered_ && !members_.empty())
    throw std::logic_error("class " + qualname_ + ": members bound without a declared order (order())");
  sortMembers();
  for (auto& m : members_) requalify(m.second);
  auto members = members_;
  py::object qualname = py::str(qualname_);
  py::object doc = doc_;
  py::cpp_function body([moduleName, qualname, doc, members](py::object ns) {
    ns["__module__"] = moduleName;
    ns["__qualname__"] = qualname;
    if (!doc.is_none()) ns["__doc__"] = doc;
    for (const auto& kv : members) ns[py::str(kv.first)] = kv.second;
  });
  made_ = import("types").attr(QV_ID("new_class"))(name_, bases_, keywords_, body);
  members_.clear();
  state().classes[qualname_] = made_.inc_ref().ptr();
  return made_;
}

void ClassDef::requalify(py::handle member) {
  auto set = [&](py::handle fn) {
    if (fn && isFunction(fn)) setQualname(fn, qualname_ + "." + py::str(fn.attr(QV_ID("__name__"))).cast<std::string>());
  };
  if (isFunction(member)) {
    set(member);
  } else if (PyObject_TypeCheck(member.ptr(), &PyStaticMethod_Type) ||
             PyObject_TypeCheck(member.ptr(), &PyClassMethod_Type)) {
    set(member.attr(QV_ID("__func__")));
  } else if (PyObject_TypeCheck(member.ptr(), &PyProperty_Type)) {
    set(member.attr(QV_ID("fget")));
    set(member.attr(QV_ID("fset")));
  }
}

void ClassDef::sortMembers() {
  std::unordered_map<std::string, size_t> at;
  for (size_t i = 0; i < order_.size(); ++i) at.emplace(order_[i], i);
  std::vector<std::pair<std::string, py::object>*> slots(order_.size(), nullptr);
  std::string extra;
  for (auto& m : members_) {
    auto it = at.find(m.first);
    if (it == at.end() || slots[it->second]) {
      extra += " " + m.first;
    } else {
      slots[it->second] = &m;
    }
  }
  std::string missing;
  for (size_t i = 0; i < slots.size(); ++i)
    if (!slots[i]) missing += " " + order_[i];
  if (!extra.empty() || !missing.empty())
    throw std::logic_error("class " + qualname_ + ": members not declared or bound twice:" + extra +
                           "; declared but not bound:" + missing);
  std::vector<std::pair<std::string, py::object>> sorted;
  sorted.reserve(slots.size());
  for (auto* m : slots) sorted.push_back(std::move(*m));
  members_ = std::move(sorted);
}

py::object ClassDef::nested(ClassDef& inner) {
  inner.qualname_ = qualname_ + "." + inner.name_;

  py::object c = inner.build();
  add(inner.name_.c_str(), c);
  return c;
}

py::object ClassDef::create() {
  py::object c = build();
  py::setattr(thisModule(), name_.c_str(), c);
  return c;
}

py::object cls(const std::string& qualname) {
  auto& classes = state().classes;
  auto it = classes.find(qualname);
  if (it == classes.end()) throw std::logic_error("no class " + qualname + " was made here");
  return py::reinterpret_borrow<py::object>(it->second);
}

std::vector<std::uint8_t> bytesOf(py::handle data) {
  if (!PyObject_CheckBuffer(data.ptr())) {
    raiseBuiltin("TypeError", py::str("a bytes-like object is required, not '{}'")
                                  .format(py::type::of(data).attr(QV_ID("__name__"))));
  }
  Py_buffer view;
  if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  const auto* p = static_cast<const std::uint8_t*>(view.buf);
  std::vector<std::uint8_t> out(p, p + view.len);
  PyBuffer_Release(&view);
  return out;
}

py::bytes toBytes(const std::uint8_t* data, std::size_t size) {
  return py::bytes(reinterpret_cast<const char*>(data), size);
}

std::uint32_t unsignedField(py::handle value, int bits) {
  long long v = index(value);
  if (v < 0) raiseBuiltin("OverflowError", "can't convert negative int to unsigned");
  if (v > (1LL << bits) - 1) raiseBuiltin("OverflowError", pformat("%s does not fit %s bits", value, bits));
  return static_cast<std::uint32_t>(v);
}

}  // namespace qv
