// textio.cpp — module functions on text and files: traceback text, line search, file hash, XML root
// namespace and schema.
#include "utility/init.hpp"
#include "utility/setup/pyutil.hpp"

// After Python.h (through bindkit), which it needs.
#include <frameobject.h>

namespace tessaly {

namespace textio {

// ---- Traceback text

// The stack entries above the caller's frame, outermost first: the frame that calls this function is
// left out, as a Python helper would leave out its caller's frame with its own. A handled exception's
// traceback begins with the frame that handles it, which is on the stack, unless a C++ body made an
// exception it caught the handled one (qv::formatException): then there is no handling Python frame,
// and the caller's frame is the one the C++ body was called from, which is kept.
py::list stackEntries(py::handle traceback, py::handle tb) {
  PyFrameObject* top = PyEval_GetFrame();
  if (!top) return py::list();
  py::object caller = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(top));
  py::object frame = caller.attr(QV_ID("f_back"));
  if (!tb.is_none()) {
    py::object start = tb.attr(QV_ID("tb_frame"));
    bool onStack = false;
    for (py::object f = caller; !f.is_none(); f = f.attr(QV_ID("f_back"))) {
      if (f.is(start)) {
        onStack = true;
        break;
      }
    }
    if (!onStack) frame = caller;
  }
  if (frame.is_none()) return py::list();  // format_stack(None) would start at the current frame
  return traceback.attr(QV_ID("format_stack"))(frame);
}

// The traceback of the exception the calling thread handles; `e` is not read. A C++ body that caught
// an exception makes it the handled one first (qv::formatException).
py::str formatException(py::object) {
  py::object traceback = qv::global("traceback");
  py::tuple info = qv::global("sys").attr(QV_ID("exc_info"))();
  py::object type = info[0];
  py::object value = info[1];
  py::object tb = info[2];
  py::list entries = stackEntries(traceback, tb);
  for (py::handle entry : traceback.attr(QV_ID("format_tb"))(tb)) entries.append(entry);
  for (py::handle entry : traceback.attr(QV_ID("format_exception_only"))(type, value)) entries.append(entry);
  py::str text = qv::add(py::str("Traceback (most recent call last):\n"), py::str("").attr(QV_ID("join"))(entries));
  return text[py::slice(0, py::len(text) - 1, 1)];
}

// ---- Line search

// lines[i] with Python's indexing (negative indices count from the end; IndexError past it).
py::object lineAt(py::handle lines, long long i) {
  return lines[py::int_(i)];
}

// The value after `prefix` in the block that starts at `first`, or a null object. The value may
// run over the following lines, which are appended until `suffix` shows.
py::object valueInBlock(py::handle lines, long long first, py::handle prefix, py::handle suffix,
                        long long maxLines) {
  for (long long k = 0; k < maxLines; ++k) {
    py::object line = lineAt(lines, first + k);
    long long pos = line.attr(QV_ID("find"))(prefix).cast<long long>();
    if (pos < 0) continue;
    long long start = pos + static_cast<long long>(py::len(prefix));
    py::object work = line;
    for (long long j = 0; j < maxLines; ++j) {
      long long end = work.attr(QV_ID("find"))(suffix, start).cast<long long>();
      if (end >= 0) return work[py::slice(start, end, 1)].attr(QV_ID("strip"))();
      work = qv::add(work, lineAt(lines, first + k + j + 1));
    }
  }
  return py::object();
}

py::object findLineData(py::object lines, py::object name, py::object addLines, py::object prefix,
                        py::object suffix, py::object maxLines) {
  long long add = qv::index(addLines);
  long long maxL = qv::index(maxLines);
  long long count = static_cast<long long>(py::len(lines)) - add;
  for (long long i = 0; i < count; ++i) {
    if (!qv::contains(lineAt(lines, i), name)) continue;
    py::object value = valueInBlock(lines, i + add, prefix, suffix, maxL);
    if (value) return value;
  }
  return py::none();
}

// ---- File hash

py::object filesha256(py::object filename, py::object blockSize) {
  py::object file = qv::builtin("open")(filename, "rb");
  try {
    py::object hash = qv::global("hashlib").attr(QV_ID("sha256"))();
    py::object read = file.attr(QV_ID("read"));
    py::object update = hash.attr(QV_ID("update"));
    for (py::object block = read(blockSize); qv::truthy(block); block = read(blockSize)) update(block);
    py::object digest = hash.attr(QV_ID("digest"))();
    file.attr(QV_ID("close"))();
    return digest;
  } catch (...) {
    try {
      file.attr(QV_ID("close"))();
    } catch (py::error_already_set&) {
      // the first failure is the one to report
    }
    throw;
  }
}

// ---- XML root

// The braced namespace at the start of `text` ("{ns}tag" -> "{ns}"), or "".
py::object bracedNamespace(py::handle text) {
  py::object match = qv::global("re").attr(QV_ID("match"))("\\{.*\\}", text);
  return match.is_none() ? py::object(py::str("")) : match.attr(QV_ID("group"))(0);
}

py::object getRootNamespace(py::object element) {
  return bracedNamespace(element.attr(QV_ID("tag")));
}

py::object getRootSchema(py::object element) {
  for (py::handle name : element.attr(QV_ID("attrib"))) {
    py::object ns = bracedNamespace(name);
    if (py::reinterpret_borrow<py::object>(name).equal(qv::add(ns, py::str("schemaLocation")))) return ns;
  }
  return py::str("");
}

}  // namespace textio

// Exercised by tests/tessaly/test_text_helpers.py.
void addTextHelpers(FunctionTable& t) {
  using namespace textio;
  addFunction(t, "format_exception", "Return formated traceback", formatException, py::arg("e"));
  addFunction(t, "find_line_data", "Find data in string line.", findLineData, py::arg("lines"),
              py::arg("name"), py::arg("addLines"), py::arg("prefix"), py::arg("suffix"),
              py::arg("maxLines") = 3);
  addFunction(t, "filesha256", "Get sha256 of file.", filesha256, py::arg("filename"),
              py::arg("blockSize") = 1048576);
  addFunction(t, "getRootNamespace", "Get name space of a root node", getRootNamespace, py::arg("element"));
  addFunction(t, "getRootSchema", "Get schema of a root node", getRootSchema, py::arg("element"));
}

}  // namespace tessaly
