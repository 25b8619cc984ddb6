// prepare.cpp — preparing the recording of a stream: the column titles from the device's process-data
// description, the check of the plotted data names, the stream table and the tab-separated recording
// file with its header row. Tests: tests/framework/test_streaming_recording.py.
#include "framework/streaming/internal.hpp"

namespace fw::streaming {

namespace prepare {

// "name (type)", each part as str writes it.
py::str columnTitle(py::handle name, py::handle type) {
  return qv::pformat("%s (%s)", name, type);
}

// The column titles of a recording and the record item names among them (empty for a plain value).
struct Columns {
  py::list header;
  py::list itemNames;
};

Columns columnsOf(py::object iodd) {
  Columns c;
  c.header.append("time");
  if (!qv::truthy(iodd)) {
    c.header.append("PD (bytes)");
    return c;
  }
  py::object selection = iodd.attr(QV_ID("getProcessDataSelection"))();
  py::object info = iodd.attr(QV_ID("_getProcessDataInfoEx"))(selection, "in");
  if (!qv::truthy(info)) qv::raiseT("VarnixException", "No process data in definition available");
  py::object type = info["type"];
  if (type.equal(py::str("RecordT"))) {
    for (py::handle item : info["record"].attr(QV_ID("items"))()) {
      py::object name = item[py::int_(0)];
      c.header.append(columnTitle(name, item[py::int_(1)]["type"]));
      c.itemNames.append(name);
    }
  } else {
    c.header.append(columnTitle(info["name"], type));
  }
  return c;
}

// Items 1 and 2 of a plot entry, unpacked as Python unpacks two values.
std::pair<py::object, py::object> plotNames(py::handle entry) {
  py::object names = entry[py::slice(1, 3, 1)];
  size_t n = py::len(names);
  if (n != 2) {
    qv::raiseBuiltin("ValueError", qv::pformat("not enough values to unpack (expected 2, got %d)", n));
  }
  return {names[py::int_(0)], names[py::int_(1)]};
}

// Every plot entry must name data the recording has: the sample index, the whole value or (for a
// record of several items) an item; the x side also the sample time in three forms, or a list.
void checkPlotNames(py::handle plot, const Columns& c) {
  py::list yNames;
  yNames.append("index");
  yNames.append("value");
  if (py::len(c.header) > 2) {
    for (py::handle name : c.itemNames) yNames.append(name);
  }
  py::list xNames;
  for (const char* name : {"time", "seconds", "minutes"}) xNames.append(name);
  for (py::handle name : yNames) xNames.append(name);
  for (py::handle entry : plot) {
    auto [xName, yName] = plotNames(entry);
    bool xValid = xName.is_none() || qv::isListLike(xName) || xNames.contains(xName);
    if (!xValid) qv::raiseBuiltin("ValueError", qv::pformat("Invalid x-data name: '%s'", xName));
    if (!yNames.contains(yName))
      qv::raiseBuiltin("ValueError", qv::pformat("Invalid y-data name: '%s'", yName));
  }
}

// Opens the recording file and writes the header row unless appending. A failure after the file is
// open closes it again, so no half-prepared recording stays attached to the master.
void openRecording(py::object self, py::object filename, py::object append, py::object table) {
  bool appending = qv::truthy(append);
  py::object file =
      qv::builtin("open")(filename, appending ? "a" : "w", "newline"_a = "", "encoding"_a = "utf-8");
  self.attr(QV_ID("_pdFile")) = file;
  try {
    py::object writer = qv::global("csv").attr(QV_ID("writer"))(file, "excel-tab");
    self.attr(QV_ID("_pdWriter")) = writer;
    if (!appending) writer.attr(QV_ID("writerow"))(table.attr(QV_ID("field_names")));
  } catch (py::error_already_set&) {
    self.attr(QV_ID("_pdFile")) = py::none();
    self.attr(QV_ID("_pdWriter")) = py::none();
    file.attr(QV_ID("close"))();
    throw;
  }
}

py::object _preparePdStream(py::object self, py::object filename, py::object iodd, py::object format,
                            py::object append, py::object plot) {
  if (qv::truthy(self.attr(QV_ID("_pdTimer"))))
    qv::raiseT("VarnixException", "Process data streaming already running");
  Columns columns = columnsOf(iodd);
  if (qv::truthy(plot)) checkPlotNames(plot, columns);
  py::object table = qv::T("ProcessDataStreamTable")(columns.header);
  self.attr(QV_ID("_pdTable")) = table;
  if (qv::truthy(filename)) openRecording(self, filename, append, table);
  self.attr(QV_ID("_pdTimeFormat")) = format;
  return py::none();
}

}  // namespace prepare

// Tests: tests/framework/test_streaming_recording.py.
void bindIoddMasterDriverStreamPrepare(qv::ClassDef& c) {
  py::object none = py::none();
  c.def("_preparePdStream", prepare::_preparePdStream, py::arg("filename"), py::arg("iodd"),
        py::arg("format"), py::arg("append") = false, py::arg("plot") = none);
}

}  // namespace fw::streaming
