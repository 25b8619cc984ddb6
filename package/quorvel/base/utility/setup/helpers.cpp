// helpers.cpp — module functions on values: hex text, comparison, list tests, dictionary depth and
// key renaming, M-sequence capability parsing.
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "utility/init.hpp"
#include "utility/setup/hex_text.hpp"
#include "utility/setup/mseq_capability.hpp"
#include "utility/setup/pyutil.hpp"

namespace tessaly {

namespace helpers {

// ---- Hex text

// Appends format(item, "02X"); plain ints and bools are written here, anything else by Python.
void appendHexItem(std::string& out, py::handle item) {
  if (PyLong_CheckExact(item.ptr()) || PyBool_Check(item.ptr())) {
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(item.ptr(), &overflow);
    if (overflow == 0) {
      appendHex02X(out, v);
      return;
    }
  }
  out += qv::utf8Of(qv::formatValue(item, "02X"));
}

// The bytes of a bytes or bytearray object, or a null view for anything else.
std::string_view exactBytes(py::handle arr) {
  if (PyBytes_CheckExact(arr.ptr())) {
    return {PyBytes_AS_STRING(arr.ptr()), static_cast<size_t>(PyBytes_GET_SIZE(arr.ptr()))};
  }
  if (PyByteArray_CheckExact(arr.ptr())) {
    return {PyByteArray_AS_STRING(arr.ptr()), static_cast<size_t>(PyByteArray_GET_SIZE(arr.ptr()))};
  }
  return {};
}

// format(item, "02X") of every element of arr, joined by delim; iterates arr once.
std::string hexJoin(py::handle arr, std::string_view delim) {
  std::string_view bytes = exactBytes(arr);
  if (bytes.data()) return hexBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), delim);
  std::string out;
  bool first = true;
  for (py::handle item : py::iter(arr)) {
    if (!first) out.append(delim);
    first = false;
    appendHexItem(out, item);
  }
  return out;
}

py::object toHex(py::object arr, py::object pre) {
  return qv::add(pre, qv::strOfUtf8(hexJoin(arr, "")));
}

py::object toHexDelim(py::object arr, py::object delim) {
  if (PyUnicode_Check(delim.ptr())) return qv::strOfUtf8(hexJoin(arr, qv::utf8Of(delim)));
  // Not a str: Python's own join decides (and raises).
  py::list texts;
  for (py::handle item : py::iter(arr)) texts.append(qv::formatValue(item, "02X"));
  return delim.attr(QV_ID("join"))(texts);
}

// ---- Comparison, undefined

py::object undefIfNone(py::object obj) {
  return obj.is_none() ? py::object(py::str("undefined")) : obj;
}

// ---- Dictionary depth

py::int_ dictDepth(py::object d) {
  if (!PyDict_Check(d.ptr())) return py::int_(0);
  qv::RecursionLevel level(" in dict_depth");
  py::dict dict = py::reinterpret_borrow<py::dict>(d);
  long long deepest = 0;
  py::object self = qv::global("dict_depth");
  for (auto item : dict) deepest = std::max(deepest, self(item.second).cast<long long>());
  return py::int_(1 + deepest);
}

// ---- List tests

py::object isList(py::object obj) {
  for (PyTypeObject* t : {&PyList_Type, &PyTuple_Type, &PySet_Type, &PyRange_Type, &PyMemoryView_Type}) {
    if (PyObject_TypeCheck(obj.ptr(), t)) return py::bool_(true);
  }
  if (py::isinstance(obj, qv::global("array").attr(QV_ID("array")))) return py::bool_(true);
  py::object np = qv::global("np");
  if (np.is_none()) return py::none();
  return py::bool_(py::isinstance(obj, np.attr(QV_ID("ndarray"))));
}

template <typename Pass>
bool isTypedList(py::object obj, Pass pass) {
  if (!qv::isListLike(obj)) return false;
  for (py::handle item : py::iter(obj)) {
    if (!pass(item.ptr())) return false;
  }
  return true;
}

bool isIntList(py::object obj) {
  return isTypedList(obj, [](PyObject* o) { return PyLong_Check(o) || PyFloat_Check(o); });
}

bool isStrList(py::object obj) {
  return isTypedList(obj, [](PyObject* o) { return PyUnicode_Check(o) != 0; });
}

py::object isListNone(py::object obj) {
  return obj.is_none() ? py::object(py::bool_(true)) : qv::global("is_list")(obj);
}

// ---- Dictionary key renaming

py::dict dictRename(py::object adict, py::object old, py::object newKeys) {
  py::dict result;
  for (py::handle kv : adict.attr(QV_ID("items"))()) {
    py::object key = kv[py::int_(0)];
    try {
      py::object pos = old.attr(QV_ID("index"))(key);
      key = newKeys[pos];
    } catch (py::error_already_set& e) {
      if (!e.matches(PyExc_ValueError)) throw;  // an unknown key stays as it is
    }
    result[key] = kv[py::int_(1)];
  }
  return result;
}

py::dict dictRenameCapitals(py::object adict) {
  py::dict result;
  py::object pattern = qv::global("re").attr(QV_ID("compile"))("(.)([A-Z])");
  py::slice rest(1, PY_SSIZE_T_MAX, 1);
  for (py::handle kv : adict.attr(QV_ID("items"))()) {
    py::object key = kv[py::int_(0)];
    py::object first = key[py::int_(0)].attr(QV_ID("upper"))();
    result[qv::add(first, pattern.attr(QV_ID("sub"))("\\1 \\2", key[rest]))] = kv[py::int_(1)];
  }
  return result;
}

py::dict dictReplace(py::object adict, py::object old, py::object newText, py::object strip) {
  py::dict result;
  bool trim = qv::truthy(strip);
  for (py::handle kv : adict.attr(QV_ID("items"))()) {
    py::object key = kv[py::int_(0)];
    if (trim) key = key.attr(QV_ID("strip"))(strip);
    result[key.attr(QV_ID("replace"))(old, newText)] = kv[py::int_(1)];
  }
  return result;
}

// ---- M-sequence capability

void setItem(py::dict& d, py::handle key, py::handle value) {
  if (PyDict_SetItem(d.ptr(), key.ptr(), value.ptr()) < 0) throw py::error_already_set();
}

// The few M-sequence type names, each made once.
py::handle typeName(const std::string& name) {
  static auto* names = new std::unordered_map<std::string, py::object>();
  auto it = names->find(name);
  if (it == names->end()) it = names->emplace(name, py::str(name)).first;
  return it->second;
}

py::dict modeDict(const MseqMode& mode) {
  py::dict d;
  setItem(d, QV_ID("type"), mode.type ? typeName(*mode.type) : py::handle(Py_None));
  setItem(d, QV_ID("IsduByteLength"), py::int_(mode.isduByteLength));
  return d;
}

// v & 0xFF with Python's rules (any int size and sign), without Python arithmetic for a plain int.
long long lowOctet(py::handle v) {
  if (PyLong_CheckExact(v.ptr())) {
    int overflow = 0;
    long long n = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
    if (!overflow && !(n == -1 && PyErr_Occurred())) return n & 0xFF;
    PyErr_Clear();
  }
  return qv::index(qv::bitAnd(v, py::int_(0xFF)));
}

// The OPERATE entry of lengths that are no small ints, in Python's arithmetic: any int size, a float
// (n then written as str writes it), any object with the comparisons and the addition.
py::dict operateOfAnyLengths(long long octet, py::handle pdIn, py::handle pdOut) {
  py::int_ zero(0), two(2);
  if (qv::compare(pdIn, zero, Py_EQ) && qv::compare(pdOut, zero, Py_EQ))
    return modeDict(parseMseqCapability(octet, 0, 0).operate);
  if (qv::compare(pdIn, two, Py_GT) || qv::compare(pdOut, two, Py_GT))
    return modeDict(parseMseqCapability(octet, 3, 0).operate);
  py::int_ a(qv::compare(pdIn, zero, Py_GT) ? 1 : 0);
  py::int_ b(qv::compare(pdOut, zero, Py_GT) ? 1 : 0);
  py::object n = qv::add(pdIn, qv::multiply(qv::add(qv::add(pdOut, two), a), b));
  py::dict d;
  setItem(d, QV_ID("type"), py::str("TYPE_2_") + py::str(n));
  setItem(d, QV_ID("IsduByteLength"), py::int_(1));
  return d;
}

py::dict parseMseq(py::object mSeqCap, py::object pdIn, py::object pdOut) {
  // Only the low octet matters; masking in Python keeps any int size and sign.
  long long octet = lowOctet(mSeqCap);
  long long in = 0, out = 0;
  bool small = qv::smallInt(pdIn.ptr(), in) && qv::smallInt(pdOut.ptr(), out);
  MseqCapability cap = parseMseqCapability(octet, small ? in : 1, small ? out : 0);
  py::dict pre = modeDict(cap.preoperate);
  setItem(pre, QV_ID("MinRecoveryBitTime"), py::int_(cap.minRecoveryBitTime));
  py::dict result;
  setItem(result, QV_ID("IsduSupport"), py::bool_(cap.isduSupport));
  setItem(result, QV_ID("Operate"), small ? modeDict(cap.operate) : operateOfAnyLengths(octet, pdIn, pdOut));
  setItem(result, QV_ID("Preoperate"), pre);
  return result;
}

constexpr const char* kMseqDoc =
    "Parse M-Sequence capability.\n"
    "\n"
    "Returns:\n"
    "    dict: {\n"
    "        \"IsduSupport\": bool,\n"
    "        \"Operate\": {\"type\": str, \"IsduByteLength\": int},\n"
    "        \"Preoperate\": {\"type\": str, \"IsduByteLength\": int, \"MinRecoveryBitTime\": int},\n"
    "    }\n";

}  // namespace helpers

// Exercised by tests/tessaly/test_helpers.py.
void addValueHelpers(FunctionTable& t) {
  using namespace helpers;
  addFunction(
      t, "equals", "Equals.", [](py::object a, py::object b) { return qv::richCompare(a, b, Py_EQ); },
      py::arg("obj1"), py::arg("obj2"));
  addFunction(
      t, "notequals", "Not equals.", [](py::object a, py::object b) { return qv::richCompare(a, b, Py_NE); },
      py::arg("obj1"), py::arg("obj2"));
  addFunction(t, "toHex", "Convert byte array to hex string '0x...'", toHex, py::arg("arr"),
              py::arg("pre") = "0x");
  addFunction(t, "toHexDelim", "Format bytes into hex format AB.CD.EF", toHexDelim, py::arg("arr"),
              py::arg("delim") = "");
  addFunction(t, "undefIfNone", "Returns x if not None, else 'undefined'", undefIfNone, py::arg("obj"));
  addFunction(t, "dict_depth", "Get depth of dictionary", dictDepth, py::arg("d"));
  addFunction(t, "is_list", "Is list?", isList, py::arg("obj"));
  addFunction(t, "is_int_list", "Is list of integers or floats?", isIntList, py::arg("obj"));
  addFunction(t, "is_str_list", "Is list of str?", isStrList, py::arg("obj"));
  addFunction(t, "is_list_none", "Is list or None?", isListNone, py::arg("obj"));
  addFunction(t, "dictRename", "Rename matching dict keys", dictRename, py::arg("adict"), py::arg("old"),
              py::arg("new"));
  addFunction(t, "dictRenameCapitals", "Rename \"abcdEfgHij\" to \"Abcd Efg Hij\"", dictRenameCapitals,
              py::arg("adict"));
  addFunction(t, "dictReplace", "Rename dict key sub strings", dictReplace, py::arg("adict"), py::arg("old"),
              py::arg("new"), py::arg("strip") = py::none());
  addFunction(t, "parseMseqCapability", kMseqDoc, parseMseq, py::arg("mSeqCap"), py::arg("pdIn"),
              py::arg("pdOut"));
}

}  // namespace tessaly
