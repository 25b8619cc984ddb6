// rest_multi_data.cpp — RestMasterDriver: batches of parameter reads or writes of one port, sent as one
// block-parameterization request.
#include "vendors/rest/rest.hpp"

namespace vend::rest::multi {

using namespace pybind11::literals;

namespace {

py::object mdf(const char* member) {
  return qv::global("MultiDataFunc").attr(member);
}

long flags(py::handle func) {
  return static_cast<long>(qv::index(func));
}

long flag(const char* member) {
  return flags(mdf(member));
}

long rw(py::handle func) {
  return flags(func) & flag("RW_MASK");
}

// The port a stored or new call addresses.
py::object portOf(py::object self, py::handle func, py::handle args) {
  py::tuple portAndDev = qv::global("IoddMasterDriver").attr(QV_ID("_getMultiDataPort"))(func, args);
  py::list ports = qv::callMethod(self, QV_ID("_parsePorts"), portAndDev[0]);
  return ports[0];
}

// A sub-index of None means the whole parameter, as 0 does.
py::object subOrZero(py::handle sub) {
  return sub.is_none() ? py::object(py::int_(0)) : py::reinterpret_borrow<py::object>(sub);
}

py::object identOf(py::handle ident, py::object* sub) {
  *sub = subOrZero(qv::getOr(ident, py::str("subIndex"), py::none()));
  return ident[py::str("index")];
}

py::object callKey(py::handle index, py::handle sub) {
  if (qv::compare(sub, py::int_(0), Py_EQ)) return py::reinterpret_borrow<py::object>(index);
  return py::make_tuple(index, sub);
}

// `first, second = coll`, with the interpreter's errors for anything else.
std::pair<py::object, py::object> unpackPair(py::handle coll) {
  PyObject* it = PyObject_GetIter(coll.ptr());
  if (it == nullptr) {
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
    PyErr_Clear();
    qv::raiseBuiltin("TypeError", qv::pformat("cannot unpack non-iterable %s object",
                                              py::type::of(coll).attr(QV_ID("__name__"))));
  }
  py::object iter = py::reinterpret_steal<py::object>(it);
  py::object items[3];
  int count = 0;
  while (count < 3) {
    PyObject* item = PyIter_Next(it);
    if (item == nullptr) {
      if (PyErr_Occurred()) throw py::error_already_set();
      break;
    }
    items[count++] = py::reinterpret_steal<py::object>(item);
  }
  if (count < 2) qv::raiseBuiltin("ValueError", qv::pformat("not enough values to unpack (expected 2, got %s)", count));
  if (count > 2) qv::raiseBuiltin("ValueError", "too many values to unpack (expected 2)");
  return {items[0], items[1]};
}

}  // namespace

py::object prepareMultiData(py::object self, py::object func, py::object globalColl, py::args args) {
  py::tuple portAndDev = qv::global("IoddMasterDriver").attr(QV_ID("_getMultiDataPort"))(func, args);
  py::object iodd = portAndDev[1];
  py::list checkports = qv::callMethod(self, QV_ID("_parsePorts"), portAndDev[0]);
  if (checkports.size() > 1) qv::raiseT("DriverException", "Multi port access not supported");
  for (py::handle port : checkports) {
    long funcRw = rw(func);
    if (funcRw != flag("READ") && funcRw != flag("WRITE"))
      qv::raiseT("DriverException", "Function not supported for multi data by this master");
    py::object index = args[1];
    py::object subIdx = args[2];
    // The published API writes the direction in upper case.
    py::str fdir(funcRw == flag("READ") ? "READ" : "WRITE");
    py::list funcs;
    py::list params;
    py::object coll = globalColl;
    if (!qv::truthy(globalColl)) {
      py::dict data;
      data["direction"] = fdir;
      data["parameters"] = params;
      py::list fresh;
      fresh.append(funcs);
      fresh.append(data);
      coll = fresh;
    } else {
      auto [storedFuncs, data] = unpackPair(globalColl);
      funcs = storedFuncs;
      if (!qv::compare(data[py::str("direction")], fdir, Py_EQ)) qv::raiseT("DriverException", "Mixing methods not allowed");
      params = data[py::str("parameters")];
      for (py::handle fdef : funcs) {
        py::tuple call = py::reinterpret_borrow<py::tuple>(fdef);
        if (!qv::compare(portOf(self, call[0], call[1]), port, Py_EQ))
          qv::raiseT("DriverException", "Multi port access not supported");
      }
    }
    if (!iodd.is_none() && PyUnicode_Check(index.ptr())) {
      py::object var = iodd.attr(QV_ID("_getVarEx"))(index, subIdx);
      index = var[py::int_(0)][py::str("index")];
      subIdx = var[py::int_(1)];
    }
    py::dict ident;
    ident["index"] = index;
    if (!subIdx.is_none() && !qv::compare(subIdx, py::int_(0), Py_EQ)) ident["subIndex"] = subIdx;
    py::dict param;
    param["identifier"] = ident;
    // A write entry's content is filled by writeMultiData.
    if (funcRw == flag("WRITE")) param["content"] = py::none();
    params.append(param);
    funcs.append(py::make_tuple(func, args));
    globalColl = coll;
  }
  return py::make_tuple(py::list(), globalColl);
}

py::object multiDataCapabilities() {
  py::object caps = qv::global("IoddMasterDriver").attr(QV_ID("MultiDataCapabilities"));
  return py::make_tuple(caps.attr(QV_ID("READ")), caps.attr(QV_ID("WRITE")));
}

namespace {

// The answer to a block request: what the master sent, which the caller walks item by item.
py::object blockAnswer(py::object self, py::object answer) {
  if (answer.is_none())
    qv::raiseBuiltin("TypeError", qv::pformat("%s: the block request was answered without a list of results",
                                              self.attr(QV_ID("address"))));
  return answer;
}

py::object blockAdr(py::object self, py::handle funcs) {
  py::tuple first = py::reinterpret_borrow<py::tuple>(funcs[py::int_(0)]);
  return qv::cls("RestMasterDriver").attr(QV_ID("_getBlockAdr"))(portOf(self, first[0], first[1])) +
         qv::cls("RestCommDriver").attr(QV_ID("FORMAT"));
}

}  // namespace

py::object readMultiData(py::object self, py::object, py::object globalColl) {
  py::object st = qv::callMethod(self, QV_ID("_getStat"), -1);
  auto [funcs, data] = unpackPair(globalColl);
  if (!qv::compare(data[py::str("direction")], py::str("READ"), Py_EQ))
    qv::raiseT("DriverException", "Is not a read multi data collection");
  py::list params = data[py::str("parameters")];
  py::object multi = blockAnswer(self, qv::callMethod(self, QV_ID("_getTlg"), blockAdr(self, funcs), st, data));
  py::dict ret;
  for (py::handle mdata : multi) {
    py::object subIdx;
    py::object index = identOf(mdata[py::str("identifier")], &subIdx);
    py::object result = mdata[py::str("result")];
    py::object val;
    if (qv::compare(result[py::str("parameterExchangeResult")], py::str("READ_SUCCESS"), Py_EQ)) {
      val = result[py::str("content")];
    } else {
      py::object iolErr = result[py::str("iolinkError")];
      py::object code = iolErr[py::str("code")];
      // The published API names the text "message"; older masters sent "text".
      py::object msg = qv::contains(iolErr, py::str("message")) ? iolErr[py::str("message")] : iolErr[py::str("text")];
      if (!qv::truthy(msg)) msg = py::str(code);
      val = qv::T("IOLinkException")(msg, code);
    }
    for (size_t i = 0; i < params.size() && i < py::len(funcs); ++i) {
      py::tuple call = py::reinterpret_borrow<py::tuple>(funcs[py::int_(i)]);
      py::object func = call[0];
      py::tuple args = call[1];
      if (rw(func) != flag("READ")) qv::raiseBuiltin("NotImplementedError");
      py::object psub;
      py::object pindex = identOf(params[i][py::str("identifier")], &psub);
      if (!qv::compare(index, pindex, Py_EQ) || !qv::compare(subIdx, psub, Py_EQ)) continue;
      py::object key = callKey(args[1], args[2]);
      if (!py::isinstance(val, qv::T("IOLinkException"))) {
        long f = flags(func);
        if ((f & flag("DEVICE")) && !(f & flag("RAW")))
          val = args[0].attr(QV_ID("_readEx"))(index, subIdx, "data"_a = val);
        else
          val = qv::builtin("bytearray")(val);
      }
      if (!ret.contains("variable")) ret["variable"] = py::dict();
      ret["variable"][key] = val;
      break;
    }
  }
  return std::move(ret);
}

py::object writeMultiData(py::object self, py::object, py::object globalColl, py::object values, py::object) {
  py::object st = qv::callMethod(self, QV_ID("_getStat"), -1);
  auto [funcs, data] = unpackPair(globalColl);
  if (!qv::compare(data[py::str("direction")], py::str("WRITE"), Py_EQ))
    qv::raiseT("DriverException", "Is not a write multi data collection");
  py::list params = data[py::str("parameters")];
  py::object adr = blockAdr(self, funcs);
  py::object vvals = values[py::str("variable")];
  for (size_t i = 0; i < params.size() && i < py::len(funcs); ++i) {
    py::tuple call = py::reinterpret_borrow<py::tuple>(funcs[py::int_(i)]);
    py::object func = call[0];
    py::tuple args = call[1];
    if (rw(func) != flag("WRITE")) continue;
    py::object mdata = params[i];
    py::object msub;
    py::object mindex = identOf(mdata[py::str("identifier")], &msub);
    py::object cindex = args[1];
    py::object csub = subOrZero(args[2]);
    bool numeric = PyLong_Check(cindex.ptr()) && PyLong_Check(csub.ptr());
    if (numeric && (!qv::compare(cindex, mindex, Py_EQ) || !qv::compare(csub, msub, Py_EQ)))
      qv::raiseT("DriverException", "Write index mismatch. Please contact support!");
    py::object val = vvals[callKey(args[1], args[2])];
    long f = flags(func);
    if ((f & flag("DEVICE")) && !(f & flag("RAW")))
      val = args[0].attr(QV_ID("_getWriteData"))(mindex, msub, val, "doLog"_a = false)[py::int_(0)];
    // The published API takes the bytes as a bare array.
    mdata[py::str("content")] = qv::builtin("list")(qv::builtin("bytes")(val));
  }
  py::object wrets = blockAnswer(self, qv::callMethod(self, QV_ID("_getTlg"), adr, st, data));
  py::dict vret;
  for (py::handle wret : wrets) {
    py::object subIdx;
    py::object index = identOf(wret[py::str("identifier")], &subIdx);
    py::object wres = wret[py::str("result")];
    py::object res = py::int_(0);
    if (!qv::compare(wres[py::str("parameterExchangeResult")], py::str("WRITE_SUCCESS"), Py_EQ))
      res = wres[py::str("iolinkError")][py::str("code")];
    vret[callKey(index, subIdx)] = res;
  }
  py::dict ret;
  ret["variable"] = vret;
  return std::move(ret);
}

}  // namespace vend::rest::multi

namespace vend::rest {

void bindRestMasterMultiData(qv::ClassDef& c) {
  namespace op = multi;
  using py::arg;
  c.def("prepareMultiData", op::prepareMultiData, arg("func"), arg("globalColl"),
        "Adds one parameter read or write of a single port to the block request `globalColl` (made when "
        "None); returns ([], globalColl).\n"
        "Raises DriverException for several ports, another function or mixed reads and writes.")
      .def("readMultiData", op::readMultiData, arg("coll"), arg("globalColl"),
           "Sends the block read of `globalColl`; returns {\"variable\": {key: value}} with the bytes (or "
           "decoded value) of each parameter, an IOLinkException object where the device refused.\n"
           "Raises DriverException for a collection that is no read.")
      .def("writeMultiData", op::writeMultiData, arg("coll"), arg("globalColl"), arg("values"), arg("mode"),
           "Sends the block write of `globalColl` with `values`; returns {\"variable\": {key: 0 or IO-Link "
           "error code}}.\n"
           "Raises DriverException for a collection that is no write or an index mismatch.")
      .def_static("multiDataCapabilities", op::multiDataCapabilities,
                  "Returns the multi-data capabilities of REST masters: READ and WRITE.");
}

}  // namespace vend::rest
