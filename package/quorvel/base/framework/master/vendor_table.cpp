// vendor_table.cpp — the process-wide IO-Link vendor-ID table: loading, choosing the copy, updating.
#include "framework/master/master.hpp"

namespace fw::master::vendor_table {

using namespace pybind11::literals;

// Namespace of DocumentInfo in the published table format.
const char* const kDocumentNs = "{http://www.profibus.com/Document}";

py::object ospath() {
  return qv::import("os").attr(QV_ID("path"));
}

// The last path component of the download location, the file name of every copy of the table.
py::str vendorFileName() {
  py::object url = qv::cls("IoddMasterDriver").attr(QV_ID("_vendorUrl"));
  py::object path = qv::import("urllib.parse").attr(QV_ID("urlsplit"))(url).attr(QV_ID("path"));
  return qv::import("posixpath").attr(QV_ID("basename"))(path);
}

// The directory above the modules' directory, where the package ships its copy.
py::object packageDir() {
  py::object modules = ospath().attr(QV_ID("dirname"))(ospath().attr(QV_ID("abspath"))(qv::thisModule().attr(QV_ID("__file__"))));
  return ospath().attr(QV_ID("dirname"))(modules);
}

py::object userDir() {
  return qv::cls("IoddMasterDriver").attr(QV_ID("_userDir"));
}

// The module's ElementTree: its parser refuses an entity expansion out of proportion to the input (expat's
// amplification limit) with its ParseError, and fetches no external entity.
py::object parseRoot(py::object file) {
  return qv::global("ElementTree").attr(QV_ID("parse"))(file).attr(QV_ID("getroot"))();
}

py::object documentInfo(py::object root) {
  py::object info = root.attr(QV_ID("find"))(py::str(kDocumentNs) + py::str("DocumentInfo"));
  if (!info.is_none()) return info;
  py::list children(py::iter(root));
  if (!children.empty()) {
    py::object tag = children[0].attr(QV_ID("tag"));
    if (py::isinstance<py::str>(tag) && qv::truthy(tag.attr(QV_ID("endswith"))("DocumentInfo")))
      return children[0];
  }
  qv::raiseT("VarnixException", "Could not find DocumentInfo in Vendor ID file");
}

// ID -> name of every Manufacturer; entries without ID or without name element are left out.
py::dict manufacturers(py::object root) {
  py::str ns(qv::T("getRootNamespace")(root));
  py::dict table;
  for (py::handle m : root.attr(QV_ID("findall"))(ns + py::str("Manufacturer"))) {
    py::object id = m.attr(QV_ID("get"))("ID");
    if (id.is_none()) continue;
    py::object vid = qv::builtin("int")(id);
    py::object info = m.attr(QV_ID("find"))(ns + py::str("ManufacturerInfo"));
    py::object name = info.is_none() ? info : py::object(info.attr(QV_ID("find"))(ns + py::str("ManufacturerName")));
    if (name.is_none()) continue;
    table[vid] = name.attr(QV_ID("text"));
  }
  return table;
}

void setCache(py::object table, py::object version) {
  qv::cls("IoddMasterDriver").attr(QV_ID("_vendors")) = table;
  qv::cls("IoddMasterDriver").attr(QV_ID("_vendorsVersion")) = version;
}

[[noreturn]] void downloadFailed(py::object why) {
  qv::raiseT("VarnixException", py::str("Failed to download vendor ID table: ") + py::str(why));
}

// GET the table into the open binary file `out`. The status is not examined: an error page fails
// where it is read as a table.
void download(py::object url, py::object out) {
  try {
    py::object response = qv::T("_http").attr(QV_ID("request"))("GET", url);
    out.attr(QV_ID("write"))(response.attr(QV_ID("data")));
  } catch (py::error_already_set& e) {
    if (!qv::matches(e, qv::global("urllib3").attr(QV_ID("exceptions")).attr(QV_ID("MaxRetryError")))) throw;
    downloadFailed(e.value());
  }
}

py::object clearVendorList() {
  setCache(py::dict(), py::int_(0));
  return py::none();
}

py::object _readVendorListEx(py::object file, py::object path) {
  if (!qv::truthy(file)) {
    if (!qv::truthy(path)) path = packageDir();
    file = ospath().attr(QV_ID("join"))(path, vendorFileName());
    if (!qv::truthy(ospath().attr(QV_ID("exists"))(file))) return py::make_tuple(0, py::none());
  }
  py::object root = parseRoot(file);
  py::object version = qv::builtin("int")(documentInfo(root).attr(QV_ID("get"))("Version"));
  return py::make_tuple(version, manufacturers(root));
}

py::object _readVendorList() {
  py::object cls = qv::cls("IoddMasterDriver");
  if (qv::truthy(cls.attr(QV_ID("_vendors")))) return py::none();
  py::tuple chosen = cls.attr(QV_ID("_readVendorListEx"))();
  if (qv::truthy(userDir())) {
    py::tuple user = cls.attr(QV_ID("_readVendorListEx"))("path"_a = userDir());
    if (user[0] > chosen[0]) chosen = user;  // equal versions keep the shipped table
  }
  setCache(chosen[1], chosen[0]);
  return py::none();
}

py::object deleteUserVendorList() {
  if (!qv::truthy(userDir())) return py::none();  // no user copy without a user directory
  py::object target = ospath().attr(QV_ID("join"))(userDir(), vendorFileName());
  if (qv::truthy(ospath().attr(QV_ID("exists"))(target))) qv::import("os").attr(QV_ID("remove"))(target);
  return py::none();
}

py::object _updateVendorList(py::object checkOnly) {
  py::object cls = qv::cls("IoddMasterDriver");
  py::str name = vendorFileName();
  py::object os = qv::import("os");
  // The download goes to the system's temporary directory under a name of its own: a fixed name in a
  // shared directory could be planted beforehand (a link to another file) by another user.
  py::tuple temp =
      qv::import("tempfile").attr(QV_ID("mkstemp"))("prefix"_a = name + py::str("."), "suffix"_a = ".download");
  py::object tempFile = temp[1];
  auto removeTemp = [&] {
    if (qv::truthy(ospath().attr(QV_ID("exists"))(tempFile))) os.attr(QV_ID("remove"))(tempFile);
  };
  try {
    {
      py::object out = os.attr(QV_ID("fdopen"))(temp[0], "wb");
      qv::With open(out);  // closed before it is read back
      download(cls.attr(QV_ID("_vendorUrl")), out);
    }
    py::object version = py::tuple(cls.attr(QV_ID("_readVendorListEx"))(tempFile))[0];
    cls.attr(QV_ID("_readVendorList"))();
    bool newer = version > cls.attr(QV_ID("_vendorsVersion"));
    if (newer && !qv::truthy(checkOnly)) {
      py::object dir = userDir();
      if (!qv::truthy(dir)) qv::raiseT("VarnixException", "No user directory set for the vendor ID table");
      cls.attr(QV_ID("deleteUserVendorList"))();
      qv::import("shutil").attr(QV_ID("move"))(tempFile, ospath().attr(QV_ID("join"))(dir, name));
      cls.attr(QV_ID("_vendors")) = py::dict();
      cls.attr(QV_ID("_readVendorList"))();
    }
    removeTemp();
    return py::bool_(newer);
  } catch (py::error_already_set&) {
    removeTemp();
    throw;
  }
}

}  // namespace fw::master::vendor_table

namespace fw::master {

// Tests: tests/framework/test_master_vendor_table.py.
void bindIoddMasterDriverVendorTable(qv::ClassDef& c) {
  namespace op = vendor_table;
  py::object none = py::none();
  c.def_static("clearVendorList", op::clearVendorList,
               "Empties the cached IO-Link vendor-ID table and sets its version to 0. Returns None.")
      .def_static("_readVendorList", op::_readVendorList)
      .def_static("_readVendorListEx", op::_readVendorListEx, py::arg("file") = none, py::arg("path") = none)
      .def_static("deleteUserVendorList", op::deleteUserVendorList,
                  "Removes the user's downloaded copy of the vendor-ID "
                  "table when it exists. Returns None.")
      .def_static("_updateVendorList", op::_updateVendorList, py::arg("checkOnly") = false);
}

}  // namespace fw::master
