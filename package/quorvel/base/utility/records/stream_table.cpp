// stream_table.cpp — ProcessDataStreamTable: a prettytable of stream samples with typed views.
#include "utility/records/records.hpp"
#include "utility/setup/pyutil.hpp"

namespace tessaly::records {

namespace stream_table {

// A header is "<name> (<type>)": only its last parenthesised part is the type.
const char* const kTypePattern = R"(.*\((.*)\))";
const char* const kNamePattern = R"((.*) \(.*\))";

py::object matchGroup(const char* pattern, py::handle header) {
  py::object m = qv::global("re").attr(QV_ID("match"))(pattern, header);
  if (m.is_none()) {
    qv::raiseT("VarnixException",
               qv::pformat("Invalid stream table header %r: expected \"name (type)\"", header));
  }
  return m.attr(QV_ID("group"))(1);
}

void tableInit(py::object self, py::object fieldNames) {
  qv::super(qv::cls("ProcessDataStreamTable"), self).attr(QV_ID("__init__"))(fieldNames);
  py::list types, names;
  bool first = true;
  for (py::handle header : fieldNames) {
    if (first) {  // the time column
      first = false;
      continue;
    }
    types.append(matchGroup(kTypePattern, header));
    names.append(matchGroup(kNamePattern, header));
  }
  self.attr(QV_ID("_types")) = types;
  self.attr(QV_ID("_names")) = names;
}

bool isDict(py::handle self) {
  return py::len(self.attr(QV_ID("_names"))) > 1;
}

py::object isRaw(py::object self) {
  if (isDict(self)) return py::bool_(false);
  py::object types = self.attr(QV_ID("_types"));
  // A table of the time column alone has no value column that could be raw.
  if (py::len(types) == 0) return py::bool_(false);
  return qv::richCompare(types[py::int_(0)], py::str("bytes"), Py_EQ);
}

// Cell 0 of every row, each passed through `convert`.
template <typename F>
py::list timeColumn(py::handle self, F convert) {
  py::list out;
  for (py::handle row : self.attr(QV_ID("rows")))
    out.append(convert(py::reinterpret_borrow<py::object>(row[py::int_(0)])));
  return out;
}

py::list times(py::object self) {
  py::object datetimeType = qv::global("datetime").attr(QV_ID("datetime"));
  return timeColumn(self, [&](py::object cell) {
    return py::isinstance(cell, datetimeType) ? cell.attr(QV_ID("time"))() : cell;
  });
}

py::list values(py::object self) {
  py::list out;
  py::object rows = self.attr(QV_ID("rows"));
  if (isDict(self)) {
    py::object names = self.attr(QV_ID("_names"));
    py::object zip = qv::builtin("zip");
    for (py::handle row : rows) out.append(py::dict(zip(names, row[py::slice(1, {}, {})])));
  } else {
    for (py::handle row : rows) out.append(row[py::int_(1)]);
  }
  return out;
}

}  // namespace stream_table

// Exercised by tests/tessaly/test_stream_table.py.
void bindProcessDataStreamTable(qv::ClassDef& c) {
  using namespace stream_table;
  c.def("__init__", tableInit, py::arg("fieldNames"))
      .def_property_readonly("types", [](py::object self) { return self.attr(QV_ID("_types")); },
                             "List of the value columns' type names, from the headers \"name (type)\".")
      .def_property_readonly("names", [](py::object self) { return self.attr(QV_ID("_names")); },
                             "List of the value columns' names, from the headers \"name (type)\".")
      .def_property_readonly("isDict", [](py::object self) { return isDict(self); },
                             "True when the table has more than one value column (values are dicts).")
      .def_property_readonly("isRaw", isRaw,
                             "True when the single value column holds bytes; False for several or no "
                             "value columns.")
      .def_property_readonly("headerNames", [](py::object self) { return self.attr(QV_ID("field_names")); },
                             "List of all column headers, the time column first.")
      .def_property_readonly("datetimes",
                             [](py::object self) { return timeColumn(self, [](py::object c) { return c; }); },
                             "List of the time column's cells as stored (datetime objects).")
      .def_property_readonly("times", times,
                             "List of the time column's times of day (datetime cells reduced to their "
                             "time).")
      .def_property_readonly(
          "timesStr",
          [](py::object self) { return timeColumn(self, [](py::object c) { return py::str(c); }); },
          "List of the time column's cells as text.")
      .def_property_readonly(
          "count", [](py::object self) { return py::len(self.attr(QV_ID("rows"))); },
          "Number of rows (deprecated: use len())")
      .def_property_readonly("values", values,
                             "List of the rows' values: a dict of name to value per row when isDict, "
                             "else each row's single value.")
      .def("__len__", [](py::object self) { return py::len(self.attr(QV_ID("rows"))); });
}

}  // namespace tessaly::records
