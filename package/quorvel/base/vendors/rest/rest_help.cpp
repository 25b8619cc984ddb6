// rest_help.cpp — RestMasterDriver.RestMasterCommands: the help on a master's REST API (`helpTree`), the
// walk over the document's paths behind it (`_rawGetTree`) and the text blocks that describe a
// parameter, request body or response (`_getTypeInfo`, `_getPropInfo`, `_getSimpleInfo`,
// `_getExampInfo`). The document is shared by every master of the process and is only read here.
// Tests: tests/vendors/test_rest_help.py.
#include <algorithm>
#include <string>
#include <vector>

#include "vendors/rest/rest.hpp"
#include "vendors/rest/rest_text.hpp"

namespace vend::rest::help {

using namespace pybind11::literals;

namespace {

// Renders by Python's str(), so the number 5 becomes "5" and None becomes "None"; callers test for
// None or for truth first where that word must not appear.
std::string text(py::handle o) {
  return py::str(o).cast<std::string>();
}

// A negative count gives no blanks; cast to size_t unchecked, it would ask for a huge string.
std::string blanks(long long n) {
  return std::string(n > 0 ? static_cast<std::size_t>(n) : 0, ' ');
}

// Compares by Python equality instead of casting, so a type of None is simply unequal to the text
// and raises nothing.
bool isText(py::handle o, const char* value) {
  return qv::compare(o, py::str(value), Py_EQ);
}

// Drops the last character of UTF-8 text (its continuation bytes with it).
void dropLastChar(std::string& s) {
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  if (!s.empty()) s.pop_back();
}

// The document the commands answer from; a master without one gets a clear refusal rather than an
// error about indexing None.
py::object documentOf(py::handle self) {
  py::object yaml = self.attr(QV_ID("_getTree"))();
  if (!PyDict_Check(yaml.ptr())) qv::raiseT("DriverException", "REST: no API document to answer from");
  return yaml;
}

// Schemas whose properties, items or combinator members are being rendered in this thread, outermost
// first. Recursive schemas exist (a node whose children are nodes of its own kind): one met again
// among these is shown once and cut with a line saying so. Other nesting is followed to its leaves;
// each level counts against the interpreter's recursion limit and takes room on the C stack, so a
// document nested without end (a master may serve its own) ends in RecursionError, also where the
// limit was raised past what the stack holds.
thread_local std::vector<PyObject*> tOpen;
constexpr std::size_t kMaxLevels = 500;  // about 1 MB of stack

// Guard for one level of schema nesting. A constructed guard has either entered (schema on tOpen,
// interpreter recursion count raised) or is stopped because the schema is already open, so the
// caller asks stopped() before it renders children. Guards are locals of nested render calls and
// end in reverse order, which is why the last entry of tOpen is the one to remove.
class Descent {
 public:
  explicit Descent(py::handle schema) : schema_(schema.ptr()) {
    // Compared by identity, not by content: two equal schemas written out twice are no cycle. The
    // pointer is borrowed, so the caller has to keep the schema alive as long as the guard.
    if (std::find(tOpen.begin(), tOpen.end(), schema_) != tOpen.end()) {
      stop_ = Stop::Cycle;
      return;
    }
    // Both refusals come before the push. No destructor runs for an object whose constructor
    // threw, so an entry made earlier would stay in tOpen and make later renderings in this thread
    // report a recursion that is not there.
    if (tOpen.size() >= kMaxLevels)
      qv::raiseBuiltin("RecursionError", "maximum recursion depth exceeded while rendering a schema of the REST API document");
    if (Py_EnterRecursiveCall(" while rendering a schema of the REST API document")) throw py::error_already_set();
    tOpen.push_back(schema_);
  }
  Descent(const Descent&) = delete;
  Descent& operator=(const Descent&) = delete;
  ~Descent() {
    // A stopped guard entered nothing; popping here regardless would remove an outer guard's entry
    // and unbalance the interpreter's recursion count.
    if (stop_ == Stop::None) {
      tOpen.pop_back();
      Py_LeaveRecursiveCall();
    }
  }
  bool stopped() const { return stop_ != Stop::None; }

  // The line that stands where the children would have been.
  std::string stopLine(py::handle yaml, const std::string& ind) const {
    // For a component called Node at indent 4 this gives four blanks and "... recursive: `Node`
    // again, not shown".
    return ind + "... recursive: " + nameIn(yaml) + " again, not shown\n";
  }

 private:
  enum class Stop { None, Cycle };

  // The schema's name among the document's components, found by identity, as the look-ups name
  // references.
  std::string nameIn(py::handle yaml) const {
    // A schema written inline is not in this table and gets the general words at the end, as does
    // any schema when the table is no dict.
    py::object schemas = docEntry(docEntry(yaml, "components"), "schemas");
    if (PyDict_Check(schemas.ptr()))
      for (auto item : py::reinterpret_borrow<py::dict>(schemas))
        if (item.second.ptr() == schema_) return "`" + text(item.first) + "`";
    return "the enclosing schema";
  }

  PyObject* schema_;
  Stop stop_ = Stop::None;
};

// The five values are type name, schema, description, examples and the flag for several examples,
// in the order _getSchema returns them.
py::tuple fiveValues(py::handle tinfo) {
  return qv::unpackExactly(tinfo, 5);
}

// Same five-value shape for a schema without a surrounding item: description and examples are
// None, so _getTypeInfo adds neither an item description nor item examples.
py::tuple untyped(py::handle aType, py::handle schema) {
  py::object none = py::none();
  return py::make_tuple(aType, schema, none, none, none);
}

// Summary and description of an operation, each stripped, as "  # " lines.
std::string commentLines(py::handle summ) {
  std::string out;
  if (summ.is_none()) return out;
  // Goes through Python's tuple(), so a list serves as well; an entry that is None or empty leaves
  // no line.
  py::tuple pair = qv::builtin("tuple")(summ);
  for (py::handle s : pair)
    if (qv::truthy(s)) out += "  # " + text(py::str(s).attr(QV_ID("strip"))()) + "\n";
  return out;
}

}  // namespace

// ------------------------------------------------------------------------------ item renderers

py::object getSimpleInfo(py::object ind, py::object name, py::object aType, py::object req, py::object allOf,
                         py::object vals, py::object adef) {
  // Builds one head line from indent, name, type and optional mark and, when vals asks for it, the
  // enum values or number limits below. An integer `len` missing from a non-empty required list
  // gives "  len: integer *" at indent 2.
  std::string out = text(ind);
  if (qv::truthy(name)) out += text(name) + ": ";
  std::string type = qv::truthy(aType) ? text(aType) : "";
  out += type;
  // The mark needs a non-empty required list; without one nothing is marked. The object False,
  // which _getPropInfo hands to members of combinators other than allOf, holds the mark back,
  // while None, the ordinary case, lets it through. Hence the identity test instead of a test for
  // truth.
  if (qv::truthy(req) && allOf.ptr() != Py_False && !qv::contains(req, name)) out += " *";
  out += "\n";
  if (!qv::truthy(vals)) return py::str(out);
  std::string vind = text(ind) + "  ";
  // _getTypeName turns a string type with an enum into "enum_string", so the prefix picks out
  // these schemas.
  if (type.rfind("enum", 0) == 0) {
    py::object dflt = docEntry(adef, "default");
    py::object enums = docEntry(adef, "enum");
    // The mark is written into the list itself: a later rendering finds no entry equal to the
    // default any more and shows the marked one as it is. A default is present by its truth: an
    // empty text, 0, false or null marks nothing.
    if (qv::truthy(dflt)) {
      // Counts along with the iteration because the entry is replaced by position: with values
      // "auto" and "off" and default "off", position 1 becomes "off (default)".
      py::ssize_t at = 0;
      for (py::handle value : enums) {
        if (qv::compare(value, dflt, Py_EQ)) {
          enums[py::int_(at)] = qv::add(value, py::str(" (default)"));
          break;
        }
        ++at;
      }
    }
    py::str dash(vind + "- ");
    for (py::handle value : enums) out += text(qv::add(dash, value)) + "\n";
  } else if (type == "number" || type == "integer") {
    py::object amin = docEntry(adef, "minimum");
    py::object amax = docEntry(adef, "maximum");
    // Tested against None because 0 is a real limit: minimum 0 and maximum 255 print "min: 0, max:
    // 255", and a lone maximum prints without the comma.
    if (!amin.is_none() || !amax.is_none()) {
      out += vind;
      if (!amin.is_none()) out += "min: " + text(amin);
      if (!amin.is_none() && !amax.is_none()) out += ", ";
      if (!amax.is_none()) out += "max: " + text(amax);
      out += "\n";
    }
  }
  return py::str(out);
}

// With multiEx the examples are a mapping from name to example and each gets a "  * name:" line
// with its value two columns further in; otherwise the argument is itself the one example.
py::object getExampInfo(py::object ind, py::object examples, py::object multiEx) {
  std::string i = text(ind);
  bool multi = qv::truthy(multiEx);
  std::string out = i + (multi ? "*Examples*:\n" : "*Example*:\n");
  py::object pformat = qv::import("pprint").attr(QV_ID("pformat"));
  py::object indentFn = qv::import("textwrap").attr(QV_ID("indent"));
  auto pretty = [&](py::handle value, const std::string& prefix) {
    // sort_dicts off keeps the keys in the order of the document; the prefix is applied after
    // formatting so that the later lines of a long value are indented too.
    return text(indentFn(pformat(value, "indent"_a = 2, "sort_dicts"_a = false), prefix)) + "\n";
  };
  if (multi) {
    for (py::handle item : examples.attr(QV_ID("items"))()) {
      py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
      out += i + "  * " + text(pair[0]) + ":\n" + pretty(pair[1], i + "    ");
    }
  } else {
    out += pretty(examples, i + "  ");
  }
  return py::str(out);
}

// Renders a typed item: its own line by _getSimpleInfo, then its description, its properties or
// array items, and its examples last. Properties go to _getPropInfo, which comes back here for
// nested objects and arrays, so the two recurse into each other until they reach leaves or a
// Descent stops them.
py::object getTypeInfo(py::object yaml, py::object name, py::object tinfo, py::object addExample, py::object descr,
                       py::object vals, py::object indent, py::object allOf, py::object treq) {
  py::tuple t = fiveValues(tinfo);
  py::object aType = t[0], schema = t[1], description = t[2], examples = t[3], multiEx = t[4];
  if (!qv::truthy(schema)) return py::str("");
  py::object cls = commandsCls();
  const long long given = qv::index(indent);
  long long level = given;
  py::object context = allOf;
  std::string out;
  // Children are placed at level + 2. At indent 4 an object with a line of its own has its
  // properties at 6; an allOf member or an item without a type has them at 4. Once a line is
  // written the context is reset to None, so the properties below get their optional marks again.
  if (qv::truthy(context) || !qv::truthy(aType)) {
    level -= 2;  // no line of its own: its properties stand where the line would have been
  } else {
    out = text(cls.attr(QV_ID("_getSimpleInfo"))(blanks(given), name, aType, treq, context, vals, schema));
    context = py::none();
  }
  const std::string ind = blanks(given + 2);
  if (qv::truthy(descr) && qv::truthy(description)) out += ind + "# " + text(description) + "\n";
  // Examples brought by the item win over the schema's own, and over those of nested schemas, so
  // that one rendering does not show competing examples.
  const bool ownExamples = qv::truthy(examples);
  py::object example = py::none();
  // The schema's own example, shown after its properties or items when the item brings none.
  auto schemaExample = [&]() {
    if (!qv::truthy(addExample) || !qv::truthy(example) || ownExamples) return std::string();
    return text(cls.attr(QV_ID("_getExampInfo"))(ind, example, false));
  };
  // A context that is still set means that no line was written for a combinator member. It takes
  // this branch whatever its type, so an inline member of type string reaches _getPropInfo as an
  // unnamed property and shows its type there.
  if (isText(aType, "object") || !context.is_none()) {
    example = docEntry(schema, "example");
    py::object req = docEntry(schema, "required");
    py::object props = docEntry(schema, "properties");
    // Unlike an array, an object lets its children show examples even when it has one of its own;
    // only the item's examples silence them.
    py::bool_ childExamples(qv::truthy(addExample) && !ownExamples);
    if (qv::truthy(props)) {
      // The guard covers only the branch with properties. The other branch hands this same schema
      // to _getPropInfo, which opens its own guard for it; a guard held around both would take
      // that second visit for a cycle.
      Descent descent(schema);
      if (descent.stopped()) {
        out += descent.stopLine(yaml, blanks(level + 2));
      } else {
        for (py::handle item : props.attr(QV_ID("items"))()) {
          py::tuple prop = py::reinterpret_borrow<py::tuple>(item);
          out += text(cls.attr(QV_ID("_getPropInfo"))(yaml, prop[0], prop[1], req, childExamples, descr, vals,
                                                       level + 2, context));
        }
      }
    } else {
      // An object made of combinators: the schema itself is shown as an unnamed property.
      out += text(cls.attr(QV_ID("_getPropInfo"))(yaml, "", schema, req, childExamples, descr, vals, level + 2));
    }
    out += schemaExample();
  } else if (isText(aType, "array")) {
    example = docEntry(schema, "example");
    Descent descent(schema);
    if (descent.stopped()) {
      out += descent.stopLine(yaml, blanks(level + 2));
    } else {
      // For an array schema _getSchema follows "items" and returns the five values for the
      // element, ready to be rendered as an unnamed item.
      py::object items = cls.attr(QV_ID("_getSchema"))(yaml, schema);
      // An array that has an example already shows complete elements, so the elements bring none
      // of their own then.
      py::bool_ itemExamples(qv::truthy(addExample) && !ownExamples && !qv::truthy(example));
      out += text(cls.attr(QV_ID("_getTypeInfo"))(yaml, "", items, itemExamples, descr, vals, level + 2));
    }
    out += schemaExample();
  }
  if (qv::truthy(addExample) && ownExamples) out += text(cls.attr(QV_ID("_getExampInfo"))(ind, examples, multiEx));
  return py::str(out);
}

// Renders one property or combinator member. References are resolved first; then a schema with
// combinators is written out here, an object with properties or an array with items goes to
// _getTypeInfo, and the rest gets a single line.
py::object getPropInfo(py::object yaml, py::object pname, py::object pdef, py::object req, py::object addExample,
                       py::object descr, py::object vals, py::object indent, py::object isAllOf) {
  py::object cls = commandsCls();
  py::tuple resolved = cls.attr(QV_ID("_getDef"))(yaml, pdef);
  py::object node = resolved[0];
  py::object name = pname;
  // An unnamed schema reached by reference takes the name of its component as label. Members of
  // allOf stay unnamed, since their properties are shown as those of the enclosing object.
  if (!qv::truthy(isAllOf) && !qv::truthy(name) && qv::truthy(resolved[1])) name = resolved[1];
  const long long level = qv::index(indent);
  const std::string ind = blanks(level);
  std::string out;
  if (qv::truthy(cls.attr(QV_ID("_isAnnot"))(node))) {
    // For level 4 and a named property the name stands at 4, "anyOf:" at 6 and the members at 8;
    // without a name the heading stands at 4 and the members at 6.
    long long headerLevel = level, memberLevel = level + 2;
    if (qv::truthy(name)) {
      out = text(cls.attr(QV_ID("_getSimpleInfo"))(ind, name, "object", req, isAllOf));
      headerLevel = level + 2;
      memberLevel = level + 4;
    }
    Descent descent(node);
    if (descent.stopped()) {
      out += descent.stopLine(yaml, blanks(memberLevel));
    } else {
      // Goes by the order of _annots, not by that of the document, so the combinators of a schema
      // appear in a fixed order.
      for (py::handle key : cls.attr(QV_ID("_annots"))) {
        if (!qv::contains(node, key)) continue;
        const bool all = isText(key, "allOf");
        // True tells the renderers below to merge the member into its parent, False that it is one
        // of several alternatives; None is kept for plain properties.
        py::bool_ context(all);
        if (!all) out += blanks(headerLevel) + text(key) + ":\n";
        // allOf has no heading, so its members move two columns left into the place where the
        // heading would have been.
        const long long m = memberLevel + (all ? -2 : 0);
        for (py::handle member : node[key]) {
          py::tuple def = cls.attr(QV_ID("_getDef"))(yaml, member);
          py::object andef = def[0], refName = def[1];
          // A member that is made of combinators itself goes through this method again, without
          // the name of its reference.
          if (qv::truthy(cls.attr(QV_ID("_isAnnot"))(andef))) {
            out += text(cls.attr(QV_ID("_getPropInfo"))(yaml, "", andef, req, addExample, descr, vals, m, context));
            continue;
          }
          py::object antype = cls.attr(QV_ID("_getTypeName"))(andef);
          py::object anreq = docEntry(andef, "required");
          py::object anprop = docEntry(andef, "properties");
          // An inline member gets a line only when it is an object that leaves some properties optional.
          bool lined = qv::truthy(refName) || (isText(antype, "object") && qv::truthy(anreq) && qv::truthy(anprop) &&
                                               py::len(anreq) != py::len(anprop));
          // Without a type _getTypeInfo writes no line, and the context False suppresses the
          // optional marks. Nothing is lost by that: for an object with properties, either no
          // required list exists or it is as long as the list of properties.
          if (!lined) antype = py::none();
          out += text(cls.attr(QV_ID("_getTypeInfo"))(yaml, refName, untyped(antype, andef), addExample, descr, vals, m,
                                                       context));
        }
      }
    }
  } else {
    py::object ptype = cls.attr(QV_ID("_getTypeName"))(node);
    // Returns at once, because _getTypeInfo writes both the line and the children. It also opens
    // the guard for this node; one opened here would stop it as a cycle.
    if ((isText(ptype, "object") && qv::truthy(docEntry(node, "properties"))) ||
        (isText(ptype, "array") && qv::truthy(docEntry(node, "items"))))
      return cls.attr(QV_ID("_getTypeInfo"))(yaml, name, untyped(ptype, node), addExample, descr, vals, level, isAllOf,
                                             req);
    out = text(cls.attr(QV_ID("_getSimpleInfo"))(ind, name, ptype, req, isAllOf, vals, node));
  }
  py::object description = docEntry(node, "description");
  if (qv::truthy(descr) && qv::truthy(description)) out += ind + "  # " + text(description) + "\n";
  return py::str(out);
}

// ------------------------------------------------------------------------------ the walk and the help

py::object rawGetTree(py::object self, py::object adr, py::object port, py::object masterNumber, py::object device,
                      py::object typeFilter, py::object tag, py::object mode, py::object descr) {
  py::object cls = commandsCls();
  py::tuple split = cls.attr(QV_ID("_isAdrSpec"))(cls.attr(QV_ID("_getHelpAdr"))(adr, port, masterNumber, device));
  // An operation of None makes the first part a prefix to search for; otherwise it has to equal
  // the path.
  py::object pattern = split[0], operation = split[1];
  py::object yaml = documentOf(self);
  py::object tree = yaml[py::str("paths")];
  const long long level = qv::index(mode);
  const bool addressesOnly = 0 <= level && level <= 1;
  const bool withDescr = qv::truthy(descr);
  const bool filtered = qv::truthy(typeFilter);
  const bool byTag = qv::truthy(tag);
  py::object none = py::none();
  py::list addresses, summaries, params, reqs, rets;
  for (py::handle item : tree.attr(QV_ID("items"))()) {
    py::tuple pathItem = py::reinterpret_borrow<py::tuple>(item);
    py::object path = pathItem[0], ops = pathItem[1];
    // The prefix "/masters" takes "/masters" and "/masters/{id}/ports" alike. With an operation,
    // paths that lack it are passed over.
    bool taken = operation.is_none()
                     ? qv::truthy(path.attr(QV_ID("startswith"))(pattern))
                     : qv::compare(path, pattern, Py_EQ) && qv::contains(ops, operation);
    if (!taken) continue;
    py::list specs;
    if (operation.is_none()) specs = qv::builtin("list")(ops);
    else specs.append(operation);
    // Below mode 2 the bare path is listed, so a path with get and post would appear twice; its
    // first operation stands for it, also in the filters that follow.
    if (level < 2 && specs.size() >= 2) specs = py::list(specs[py::slice(0, 1, 1)]);
    for (py::handle aspec : specs) {
      if (byTag && !qv::contains(ops[aspec][py::str("tags")], tag)) continue;
      py::object withSpec = path + py::str("/") + py::str(aspec);
      py::tuple info;
      // Resolving an operation is skipped when nobody needs the result. info is then an empty
      // tuple, and each later use of it stands under one of these three conditions.
      if (filtered || !addressesOnly || withDescr)
        info = cls.attr(QV_ID("_getTreeInfo"))(yaml, tree, withSpec, false);
      if (filtered) {
        // The filter compares the type name of the 200 response; an operation without such a
        // response is dropped.
        py::object ret = info[4];
        if (!qv::truthy(ret) || !qv::compare(ret[py::int_(0)], typeFilter, Py_EQ)) continue;
      }
      // Appended only after both filters have passed, so that entry i of each list belongs to
      // address i.
      if (withDescr) summaries.append(py::make_tuple(info[0], info[1]));
      addresses.append(level >= 2 ? withSpec : path);
      if (!addressesOnly) {
        params.append(info[2]);
        reqs.append(info[3]);
        rets.append(info[4]);
      }
    }
  }
  // None says that the list was not asked for, an empty list that nothing was found.
  auto listOrNone = [&](py::list& l, bool exists) { return exists ? py::object(l) : none; };
  return py::make_tuple(addresses, listOrNone(summaries, withDescr), listOrNone(params, !addressesOnly),
                        listOrNone(reqs, !addressesOnly), listOrNone(rets, !addressesOnly));
}

namespace {

py::object at(py::handle seq, std::size_t i) {
  return seq.is_none() ? py::object(py::none()) : py::object(seq[py::int_(i)]);
}

// Mode 2: "path/method(request type, name: type, ...): return type", path parameters only.
std::string operationLine(py::handle yaml, py::handle address, py::handle parami, py::handle reqp, py::handle retp) {
  py::object cls = commandsCls();
  std::vector<std::string> pathParams;
  if (qv::truthy(parami))
    for (py::handle p : parami)
      if (isText(p[py::str("in")], "path"))
        pathParams.push_back(text(p[py::str("name")]) + ": " +
                             text(py::tuple(cls.attr(QV_ID("_getSchema"))(yaml, p))[0]));
  // An address "/ports/{p}/post" with an object as request, an integer p in the path and an array
  // as answer gives "/ports/{p}/post(object, p: integer): array". Without request and path
  // parameters the parentheses are left out.
  std::string line = text(address);
  const bool hasReq = qv::truthy(reqp);
  if (hasReq || !pathParams.empty()) {
    line += "(";
    if (hasReq) line += text(reqp[py::int_(0)]);
    if (hasReq && !pathParams.empty()) line += ", ";
    for (std::size_t i = 0; i < pathParams.size(); ++i) line += (i ? ", " : "") + pathParams[i];
    line += ")";
  }
  if (qv::truthy(retp)) line += ": " + text(retp[py::int_(0)]);
  return line + "\n";
}

// Mode 3: a block per operation, its parameters, request body and response as the renderers show them.
std::string operationBlock(py::handle yaml, py::handle parami, py::handle reqp, py::handle retp, bool addExamples,
                           bool descr, bool vals) {
  py::object cls = commandsCls();
  py::object typeInfo = cls.attr(QV_ID("_getTypeInfo"));
  std::string out;
  if (qv::truthy(parami)) {
    out += "  Parameters:\n";
    for (py::handle p : parami)
      out += text(typeInfo(yaml, p[py::str("name")], cls.attr(QV_ID("_getSchema"))(yaml, p), addExamples, descr, vals, 4));
  }
  if (qv::truthy(reqp)) out += text(typeInfo(yaml, "Arguments", reqp, addExamples, descr, vals, 2));
  if (qv::truthy(retp)) out += text(typeInfo(yaml, "Returns", retp, addExamples, descr, vals, 2));
  return out;
}

}  // namespace

py::object helpTree(py::object self, py::object adr, py::object port, py::object masterNumber, py::object device,
                    py::object typeFilter, py::object tag, py::object doPrint) {
  self.attr(QV_ID("_chkDlTree"))();
  // text() would turn any object into text, and None would be searched for as the address "None".
  if (!PyUnicode_Check(adr.ptr())) qv::raiseBuiltin("TypeError", "the help request is text");
  const ::rest::HelpRequest request = ::rest::parseHelpRequest(text(adr));
  py::object yaml = documentOf(self);
  std::string out;
  // The version and tag header goes with a request for the whole document in more than mode 1; a
  // plain address list stays free of it.
  if (request.address.empty() && request.mode > 1) {
    out += text(qv::add(py::str("# REST API Version: "), yaml[py::str("info")][py::str("version")])) + "\n";
    out += "# * = optional\n# tags:\n";
    for (py::handle t : yaml[py::str("tags")])
      out += "#   " + text(t[py::str("name")]) + ": " + text(t[py::str("description")]) + "\n";
  }
  py::tuple found = self.attr(QV_ID("_rawGetTree"))(py::str(request.address), port, masterNumber, device, typeFilter,
                                                     tag, request.mode, request.descr);
  py::object adrs = found[0], summaries = found[1], params = found[2], reqs = found[3], rets = found[4];
  const std::size_t n = py::len(adrs);
  // The newline goes between the addresses, so this form ends without one and needs no trimming;
  // the form with descriptions keeps its last newline.
  if (request.mode == 1 && !request.descr) {
    for (std::size_t i = 0; i < n; ++i) out += (i ? "\n" : "") + text(adrs[py::int_(i)]);
  } else if (request.mode == 1) {
    for (std::size_t i = 0; i < n; ++i) {
      py::tuple pair = qv::builtin("tuple")(summaries[py::int_(i)]);
      out += text(adrs[py::int_(i)]);
      if (qv::truthy(pair[0])) out += " # " + text(pair[0]);
      out += "\n";
      if (qv::truthy(pair[1])) out += "  # " + text(pair[1]) + "\n";
    }
  } else {
    // Examples are long, so they are shown only when the address selects exactly one operation.
    const bool addExamples = request.mode >= 3 && n == 1;
    for (std::size_t i = 0; i < n; ++i) {
      py::object address = adrs[py::int_(i)];
      py::object summ = request.descr ? at(summaries, i) : py::object(py::none());
      py::object parami = at(params, i), reqp = at(reqs, i), retp = at(rets, i);
      if (request.mode == 2) {
        out += operationLine(yaml, address, parami, reqp, retp) + commentLines(summ);
      } else {
        out += text(address) + "\n" + commentLines(summ);
        out += operationBlock(yaml, parami, reqp, retp, addExamples, request.descr, request.vals);
      }
    }
    // Removes the newline that ends the last operation's text, since print adds its own.
    dropLastChar(out);
  }
  // Reached also when the address exists but typeFilter or tag left nothing over; a header written
  // above counts as output and prevents it.
  if (out.empty()) out = "Error: Address \"" + request.address + "\" not found";
  if (qv::truthy(doPrint)) {
    qv::builtin("print")(out);
    return py::none();
  }
  return py::str(out);
}

}  // namespace vend::rest::help

namespace vend::rest {

void bindRestMasterCommandsHelp(qv::ClassDef& c) {
  namespace op = help;
  using py::arg;
  py::object none = py::none();
  // The renderers rely on the defaults set here: _getPropInfo calls _getSimpleInfo without vals
  // and adef for the name line of a combinator, and _getTypeInfo calls itself without allOf and
  // treq for array items.
  c.def("helpTree", op::helpTree, arg("adr") = "", arg("port") = false, arg("masterNumber") = false,
        arg("device") = false, arg("typeFilter") = none, arg("tag") = none, arg("doPrint") = true,
        "Builds help on the addresses of the REST API document that `adr` selects (marks: \"?\" repeated "
        "for detail, \"=\" for values, \"#\" for descriptions), filtered by `typeFilter` and `tag`; prints "
        "it and returns None, or returns the text when `doPrint` is false.")
      .def("_rawGetTree", op::rawGetTree, arg("adr"), arg("port"), arg("masterNumber"), arg("device"),
           arg("typeFilter"), arg("tag"), arg("mode"), arg("descr"))
      .def_static("_getTypeInfo", op::getTypeInfo, arg("yaml"), arg("name"), arg("tinfo"), arg("addExample"),
                  arg("descr"), arg("vals"), arg("indent") = 2, arg("allOf") = none, arg("treq") = none)
      .def_static("_getExampInfo", op::getExampInfo, arg("ind"), arg("examples"), arg("multiEx") = true)
      .def_static("_getPropInfo", op::getPropInfo, arg("yaml"), arg("pname"), arg("pdef"), arg("req"),
                  arg("addExample"), arg("descr"), arg("vals"), arg("indent"), arg("isAllOf") = none)
      .def_static("_getSimpleInfo", op::getSimpleInfo, arg("ind"), arg("name"), arg("aType"), arg("req"),
                  arg("allOf"), arg("vals") = false, arg("adef") = none);
}

}  // namespace vend::rest
