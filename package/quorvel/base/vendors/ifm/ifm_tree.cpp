// ifm_tree.cpp — IfmCommDriver's look-ups in a master's data tree: the node of an address, the value
// list and type of a value, the service lists. Tests: tests/vendors/test_ifm_tree.py.
#include "vendors/ifm/ifm_tree.hpp"

#include <string>
#include <vector>

namespace vend::ifm::lookup {

using namespace pybind11::literals;

py::object member(py::handle node, const char* name) {
  if (!qv::isDict(node)) return py::none();
  return qv::getOr(node, py::str(name), py::none());
}

py::object hasSubs(py::handle node) {
  return py::bool_(qv::isDict(node) && qv::contains(node, py::str("subs")));
}

// The identifiers of an address: one leading and one trailing "/" ignored. Empty: the root.
std::vector<py::str> identifiers(const std::string& adr, bool& root) {
  std::string s = adr;
  if (startsWith(s, "/")) s.erase(0, 1);
  root = s.empty();
  std::vector<py::str> ids;
  if (root) return ids;
  if (endsWith(s, "/")) s.pop_back();
  std::size_t from = 0;
  while (true) {
    std::size_t at = s.find('/', from);
    ids.emplace_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return ids;
}

// A walk down the tree, one level per identifier (no recursion, however deep the address).
py::object getTreeSub(py::object tree, py::object sub, py::object retData, py::object name, py::object raiseException) {
  std::vector<py::object> ids;
  if (isStr(sub)) {
    bool root = false;
    for (py::str& p : identifiers(text(sub), root)) ids.push_back(p);
    if (root && qv::truthy(hasSubs(tree))) return tree[py::str("subs")];
  } else if (!sub.is_none()) {
    for (py::handle p : sub) ids.push_back(py::reinterpret_borrow<py::object>(p));
  }
  py::object node = tree;
  bool found = !ids.empty();
  for (std::size_t i = 0; found && i < ids.size(); ++i) {
    py::object subs = member(node, "subs");
    found = false;
    if (!PyList_Check(subs.ptr())) break;
    for (py::handle child : subs) {
      if (qv::compare(member(child, "identifier"), ids[i], Py_EQ)) {
        node = py::reinterpret_borrow<py::object>(child);
        found = true;
        break;
      }
    }
  }
  if (!found) {
    if (qv::truthy(raiseException)) qv::raise(qv::T("NotSupportedError"), "name"_a = name);
    return py::none();
  }
  if (qv::truthy(retData) || !qv::truthy(hasSubs(node))) return node;
  return node[py::str("subs")];
}

py::tuple getTreeValueInfo(py::object tree, py::object adr, py::object name, py::object raiseException) {
  std::string a = withoutGetSetData(text(adr));
  py::object node = comm().attr(QV_ID("_getTreeSub"))(tree, py::str(a), true, name);
  py::object type = member(node, "type");
  py::object valuation = py::none();
  if (qv::compare(type, py::str("data"), Py_EQ)) {
    py::object format = member(node, "format");
    type = member(format, "type");
    valuation = member(format, "valuation");
  }
  py::object values = py::none();
  if (qv::compare(type, py::str("enum"), Py_EQ)) {
    // a tree without the list, or with a list of another shape, fails as looking it up does
    if (!qv::isDict(valuation)) qv::raiseBuiltin("TypeError", py::str("ifm: enum without valuation: " + a));
    if (!qv::contains(valuation, py::str("valuelist"))) qv::raiseBuiltin("KeyError", py::str("ifm: enum without value list: " + a));
    py::object list = valuation[py::str("valuelist")];
    if (!qv::isDict(list)) qv::raiseBuiltin("TypeError", py::str("ifm: enum value list is no object: " + a));
    py::dict map;
    for (auto item : py::reinterpret_borrow<py::dict>(list)) {
      try {
        map[PyLong_Check(item.first.ptr()) ? item.first : qv::builtin("int")(item.first)] = item.second;
      } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError)) throw;
        qv::whileHandling(e, [&] { qv::raiseBuiltin("ValueError", py::str("ifm: enum value that is no number: " + a)); });
      }
    }
    values = map;
  } else if (qv::truthy(raiseException)) {
    qv::raiseBuiltin("TypeError", py::str("ifm: cannot get enum list: " + a + " is not an enum"));
  }
  return py::make_tuple(values, type, valuation);
}

py::object getTreeValueList(py::object tree, py::object adr, py::object name, py::object raiseException) {
  return comm().attr(QV_ID("_getTreeValueInfo"))(tree, adr, name, raiseException)[py::int_(0)];
}

py::object getTreeType(py::object tree, py::object adr, py::object name, py::object raiseException) {
  return comm().attr(QV_ID("_getTreeValueInfo"))(tree, adr, name, raiseException)[py::int_(1)];
}

// Depth-first over an explicit stack, children in their order: no recursion on the master's nesting.
py::list walkServices(py::list nodes, const std::string& prefix, const std::string& ident, bool stripGetSetData,
                      const std::string& strip) {
  struct Item {
    py::object node;
    std::string prefix;
  };
  std::vector<Item> stack;
  for (std::size_t i = nodes.size(); i-- > 0;) stack.push_back({nodes[i], prefix});
  py::list out;
  const std::string tail = "/" + ident;
  while (!stack.empty()) {
    Item it = std::move(stack.back());
    stack.pop_back();
    std::string adr = it.prefix + "/" + text(member(it.node, "identifier"));
    if (qv::compare(member(it.node, "type"), py::str("service"), Py_EQ)) {
      if (!ident.empty() && !endsWith(adr, tail)) continue;
      if (stripGetSetData) adr = withoutGetSetData(adr);
      if (!strip.empty() && startsWith(adr, strip)) adr = adr.substr(strip.size());
      out.append(py::str(adr));
      continue;
    }
    py::object subs = member(it.node, "subs");
    if (!PyList_Check(subs.ptr())) continue;
    py::list children = py::reinterpret_borrow<py::list>(subs);
    for (std::size_t i = children.size(); i-- > 0;) stack.push_back({children[i], adr});
  }
  return out;
}

py::list getServices(py::object tree, py::object sub, py::object ident, py::object pre, py::object name,
                     py::object stripGetSetData, py::object strip) {
  py::object found = comm().attr(QV_ID("_getTreeSub"))(tree, sub, false, name);
  std::string s = sub.is_none() ? std::string() : text(sub);
  std::string prefix;
  py::list nodes;
  if (qv::isDict(found) && qv::compare(member(found, "type"), py::str("service"), Py_EQ)) {
    std::string parent = endsWith(s, "/") ? s.substr(0, s.size() - 1) : s;
    std::size_t at = parent.rfind('/');
    prefix = at == std::string::npos ? std::string() : parent.substr(0, at);
    nodes.append(found);
  } else {
    if (!s.empty() && s != "/") {
      prefix = startsWith(s, "/") ? s : "/" + s;
      if (endsWith(prefix, "/")) prefix.pop_back();  // the walk puts the "/" before each identifier
    } else {
      prefix = text(pre);
    }
    if (PyList_Check(found.ptr())) nodes = py::reinterpret_borrow<py::list>(found);
  }
  std::string id = qv::truthy(ident) ? text(ident) : std::string();
  std::string cut = qv::truthy(strip) ? text(strip) : std::string();
  return walkServices(nodes, prefix, id, qv::truthy(stripGetSetData), cut);
}

py::list getServicesEnd(py::object tree, py::object sub, py::object ident, py::object pre, py::object name) {
  py::list adrs = comm().attr(QV_ID("_getServices"))(tree, sub, ident, pre, name, "stripGetSetData"_a = true);
  py::list out;
  for (py::handle a : adrs) {
    std::string s = text(a);
    std::size_t at = s.rfind('/');
    out.append(py::str(at == std::string::npos ? s : s.substr(at + 1)));
  }
  return out;
}

py::bool_ hasService(py::object tree, py::object sub, py::object /*ident*/, py::object /*pre*/) {
  if (sub.is_none()) return py::bool_(false);
  py::object found = comm().attr(QV_ID("_getTreeSub"))(tree, sub, false, py::none(), false);
  if (found.is_none()) return py::bool_(false);
  if (qv::isDict(found)) return py::bool_(true);
  return py::bool_(qv::truthy(found));
}

}  // namespace vend::ifm::lookup
