// event_core.cpp — CommDriver's event core: its state, the RIR telegram intake, the shared step that
// parses, judges and buffers one raw event, and the hooks each transport's driver supplies.
#include "framework/comm/binders.hpp"
#include "codec/rir_event.hpp"

namespace fw::comm::event_core {

namespace {

// `event, instance, sourceIsMaster, port = result`, with the interpreter's unpacking errors.
py::tuple unpackParserResult(py::object result) {
  py::tuple items(result);
  if (items.size() != 4) {
    if (items.size() < 4)
      qv::raiseBuiltin("ValueError",
                       qv::pformat("not enough values to unpack (expected 4, got %d)", items.size()));
    qv::raiseBuiltin("ValueError", "too many values to unpack (expected 4)");
  }
  return items;
}

bool isFull(py::handle buffer) {
  py::object maxlen = py::getattr(buffer, QV_ID("maxlen"), py::none());
  return !maxlen.is_none() && py::int_(py::len(buffer)) >= maxlen;
}

// A full port buffer drops its oldest entry; that entry's place in the order goes with it, so the
// order holds exactly one element per buffered entry: it stays bounded and a reader never runs into
// an order element whose entry is gone while other ports' entries wait behind it. An order that can
// only append (all that taking events in needs of it) keeps the element.
void forgetOneOrderEntry(py::handle eventOrder, py::handle port) {
  py::object remove = py::getattr(eventOrder, QV_ID("remove"), py::none());
  if (remove.is_none()) return;
  try {
    remove(port);
  } catch (py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError)) throw;
  }
}

void storeEvent(py::handle events, py::handle eventOrder, py::handle eventBufferSize, py::handle port,
                py::handle event) {
  if (!events.contains(port)) events[port] = qv::global("deque")(py::arg("maxlen") = eventBufferSize);
  py::object buffer = events[port];
  bool full = isFull(buffer);
  // Entry first, then its order element: a reader that finds the port in the order finds the entry.
  buffer.attr(QV_ID("append"))(event);
  if (full) forgetOneOrderEntry(eventOrder, port);
  eventOrder.attr(QV_ID("append"))(port);
}

}  // namespace

py::object init(py::object self) {
  self.attr(QV_ID("events")) = py::dict();
  self.attr(QV_ID("eventCounters")) = py::dict();
  self.attr(QV_ID("eventOrder")) = py::none();
  self.attr(QV_ID("_eventBufferSize")) = 10;
  self.attr(QV_ID("_wrongDevice")) = py::dict();
  self.attr(QV_ID("_lostDevice")) = py::dict();
  return py::none();
}

// The port byte and the event data behind it, both as the telegram gives them (a list gives a list).
py::object _processEventRir(py::object self, py::object ret, py::object address) {
  const size_t size = py::len(ret);
  if (size < codec::kRirEventDataOffset)
    qv::raiseT("DriverIndexError", qv::pformat("RIR event telegram too short (%d of at least %d bytes): %r", size,
                                               codec::kRirEventDataOffset, ret));
  py::object port = ret[py::int_(codec::kRirEventPortOffset)];
  py::int_ dataStart(codec::kRirEventDataOffset);
  py::object data = ret[py::reinterpret_steal<py::object>(PySlice_New(dataStart.ptr(), nullptr, nullptr))];
  self.attr(QV_ID("_processEvent"))(port, data, address, qv::cls("CommDriver").attr(QV_ID("_parseRirRawEvent")));
  return py::none();
}

py::object _processEventEx(py::object port, py::object ret, py::object address, py::object events,
                           py::object eventOrder, py::object eventCounters, py::object eventBufferSize,
                           py::object parseRawEvent, py::object processMasterEventsState, py::object store) {
  py::tuple parsed = unpackParserResult(parseRawEvent(ret, port, address, eventCounters));
  py::object event = parsed[0];
  py::object instance = parsed[1];
  port = parsed[3];
  // Flags first, so a master event updates them also when it is not buffered.
  if (qv::truthy(parsed[2]))
    processMasterEventsState(event[py::int_(2)], event[py::int_(0)], instance, address, port);
  if (qv::truthy(store)) storeEvent(events, eventOrder, eventBufferSize, port, event);
  return event;
}

}  // namespace fw::comm::event_core

namespace fw::comm {

// Tests: tests/framework/test_comm_event_core.py; the hooks: tests/framework/test_transport_classes.py.
void bindCommDriverEvents(qv::ClassDef& c) {
  namespace op = event_core;
  using py::arg;
  c.def("__init__", op::init)
      .def("_processEventRir", op::_processEventRir, arg("ret"), arg("address") = py::none())
      // Hooks: how a family files an event, applies a master event to its flags, polls for new ones.
      .def_abstract("_processEvent", arg("port"), arg("ret"), arg("address"), arg("parseRawEvent"),
                    arg("processMasterEvents") = py::none(), arg("store") = true)
      .def_abstract("_processMasterEventsState", arg("mode"), arg("code"), arg("instance"), arg("address"),
                    arg("port"))
      .def_abstract("_checkUpdateEvents", arg("address") = py::none())
      .def_static("_processEventEx", op::_processEventEx, arg("port"), arg("ret"), arg("address"),
                  arg("events"), arg("eventOrder"), arg("eventCounters"), arg("eventBufferSize"),
                  arg("parseRawEvent"), arg("processMasterEventsState"), arg("store"));
}

}  // namespace fw::comm
