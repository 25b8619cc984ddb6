// rest_lookups.cpp — RestMasterDriver.RestMasterCommands: the static look-ups in the OpenAPI document
// ($ref pointers, an operation's parameters, request body and 200 response, a schema's type name).
// They only read the document. Tests: tests/vendors/test_rest_lookups.py.
#include "vendors/rest/rest.hpp"

namespace vend::rest::lookups {

using namespace pybind11::literals;

// Walks a pointer such as "#/components/schemas/Port": the piece before the first slash is
// skipped, the others are looked up one below the other, and the result is the node with the label
// "`Port`". A piece that does not exist raises the error of that look-up.
py::object getTreeRef(py::object yaml, py::object ref) {
  py::list pieces = py::str(ref).attr(QV_ID("split"))("/");
  py::object node = yaml;
  for (size_t i = 1; i < pieces.size(); ++i) node = node[pieces[i]];
  py::str last = pieces.size() > 1 ? py::str(pieces[pieces.size() - 1]) : py::str("");
  return py::make_tuple(node, py::str("`") + last + py::str("`"));
}

// A chain of references is followed to its end; a chain that comes back to a pointer it passed is
// refused, since it has no end.
py::object getDef(py::object yaml, py::object adef) {
  py::object ref = PyDict_Check(adef.ptr()) ? docEntry(adef, "$ref") : py::object(py::none());
  // Anything that is no dict, or has no reference, comes back unchanged with an empty name, so
  // callers can pass every definition through here.
  if (!qv::truthy(ref)) return py::make_tuple(adef, "");
  py::object name;
  py::set seen;
  py::object node = adef;
  while (PyDict_Check(node.ptr()) && qv::truthy(ref = docEntry(node, "$ref"))) {
    // With A pointing to B and B back to A, the third round meets A again and raises; without the
    // set the loop would not end.
    if (seen.contains(ref)) qv::raiseT("DriverException", qv::pformat("Reference cycle in the API document at %s", ref));
    seen.add(ref);
    py::tuple found = commandsCls().attr(QV_ID("_getTreeRef"))(yaml, ref);
    // Only the first reference gives the name: when A refers to B and B to the schema itself, the
    // result is labelled `A`, the name used at the place that refers.
    if (name.is(py::object())) name = found[1];
    node = found[0];
  }
  return py::make_tuple(node, name);
}

py::object getParameters(py::object yaml, py::object adef) {
  // No parameters at all come back as None, whether the entry is missing or an empty list.
  if (adef.is_none() || (PyList_Check(adef.ptr()) && py::len(adef) == 0)) return py::none();
  py::list out;
  py::object getDefFn = commandsCls().attr(QV_ID("_getDef"));
  for (py::handle p : adef) out.append(py::tuple(getDefFn(yaml, p))[0]);
  return std::move(out);
}

py::object getTypeName(py::object adef) {
  // Indexes directly, so a schema without "type" raises KeyError. Callers ask _isAnnot first,
  // because a schema made of combinators need not have a type.
  py::object aType = adef[py::str("type")];
  if (qv::compare(aType, py::str("string"), Py_EQ) && qv::truthy(docEntry(adef, "enum"))) return py::str("enum_") + py::str(aType);
  return aType;
}

py::object isAnnot(py::object adef) {
  for (py::handle key : commandsCls().attr(QV_ID("_annots")))
    if (qv::contains(adef, key)) return py::bool_(true);
  return py::bool_(false);
}

// Serves a parameter or a media type, whose schema stands under "schema", and an array schema,
// whose element stands under "items". Description and examples are taken from the outer
// definition, not from the schema it leads to.
py::object getSchema(py::object yaml, py::object tdef) {
  py::object description = docEntry(tdef, "description");
  const char* key = qv::compare(docEntry(tdef, "type"), py::str("array"), Py_EQ) ? "items" : "schema";
  py::object examples = docEntry(tdef, "examples");
  // A non-empty "examples" wins and sets the flag for several; otherwise the single "example" is
  // used, which may be None.
  bool multiEx = qv::truthy(examples);
  if (!multiEx) examples = docEntry(tdef, "example");
  py::object cls = commandsCls();
  py::object schema = py::tuple(cls.attr(QV_ID("_getDef"))(yaml, tdef[py::str(key)]))[0];
  py::object aType = qv::truthy(cls.attr(QV_ID("_isAnnot"))(schema)) ? py::object(py::str("object"))
                                                                     : cls.attr(QV_ID("_getTypeName"))(schema);
  return py::make_tuple(aType, schema, description, examples, multiEx);
}

py::object getType(py::object yaml, py::object res) {
  if (!qv::truthy(res)) return py::none();
  py::object content = res[py::str("content")];
  // Only the first content type is looked at, in the order of the document. The default None keeps
  // next() from raising StopIteration; an empty content is reported as IndexError instead.
  py::object first = qv::builtin("next")(qv::builtin("iter")(content.attr(QV_ID("values"))()), py::none());
  if (first.is_none() && py::len(content) == 0) qv::raiseBuiltin("IndexError", "list index out of range");
  return commandsCls().attr(QV_ID("_getSchema"))(yaml, first);
}

py::object getTreeInfo(py::object yaml, py::object tree, py::object adr, py::object) {
  py::object cls = commandsCls();
  py::tuple split = cls.attr(QV_ID("_isAdrSpec"))(adr);
  py::object item = tree[split[0]];
  py::list methods;
  // _rawGetTree asks for one operation at a time. For a path without an operation the loop below
  // runs over all its methods and the values of the last one remain.
  if (split[1].is_none()) methods = qv::builtin("list")(item);
  else methods.append(split[1]);
  if (methods.size() == 0) qv::raiseT("DriverException", qv::pformat("No operation at %s", split[0]));
  py::object none = py::none();
  py::object summary = none, description = none, param = none, req = none, ret = none;
  for (py::handle method : methods) {
    py::object op = item[method];
    summary = docEntry(op, "summary");
    description = docEntry(op, "description");
    param = cls.attr(QV_ID("_getParameters"))(yaml, docEntry(op, "parameters"));
    req = cls.attr(QV_ID("_getType"))(yaml, docEntry(op, "requestBody"));
    py::object responses = docEntry(op, "responses");
    // The answer described is that of status 200; an operation without responses or without that
    // status gives None, which _getType also returns for an empty entry.
    ret = qv::contains(op, py::str("responses")) ? cls.attr(QV_ID("_getType"))(yaml, qv::getOr(responses, py::str("200"), none))
                                                  : none;
  }
  return py::make_tuple(summary, description, param, req, ret);
}

}  // namespace vend::rest::lookups

namespace vend::rest {

void bindRestMasterCommandsLookups(qv::ClassDef& c) {
  namespace op = lookups;
  using py::arg;
  // raiseException is accepted for callers that pass it, but getTreeInfo leaves its fourth
  // argument unused.
  c.def_static("_getTreeInfo", op::getTreeInfo, arg("yaml"), arg("tree"), arg("adr"), arg("raiseException") = true)
      .def_static("_getType", op::getType, arg("yaml"), arg("res"))
      .def_static("_getSchema", op::getSchema, arg("yaml"), arg("tdef"))
      .def_static("_getTypeName", op::getTypeName, arg("adef"))
      .def_static("_isAnnot", op::isAnnot, arg("adef"))
      .def_static("_getParameters", op::getParameters, arg("yaml"), arg("adef"))
      .def_static("_getDef", op::getDef, arg("yaml"), arg("adef"))
      .def_static("_getTreeRef", op::getTreeRef, arg("yaml"), arg("ref"));
}

}  // namespace vend::rest
