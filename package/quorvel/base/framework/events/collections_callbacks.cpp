// collections_callbacks.cpp — per-port event collections with their bounds and FIFO read positions,
// the master's own event order, event callbacks and the combined settings.
#include "framework/events/internal.hpp"

namespace fw::events {

namespace collections_callbacks {

py::tuple noEntry() {
  return py::make_tuple(py::none(), py::none(), py::none());
}

// One bound: Python's int conversion, and no negative count of events.
py::object convertBound(py::handle size) {
  py::object bound = qv::builtin("int")(size);
  if (qv::compare(bound, py::int_(0), Py_LT)) {
    qv::raiseBuiltin("ValueError", qv::pformat("Event collection size must not be negative: %s", size));
  }
  return bound;
}

// `count` leftmost occurrences of `port` removed from a deque of ports, in place.
void removeLeftmost(py::handle order, py::handle port, long long count) {
  for (long long i = 0; i < count; ++i) order.attr(QV_ID("remove"))(port);
}

// Drops the oldest entries of the ports concerned until each holds at most its new bound.
void trimCollections(py::handle self, py::handle port, py::handle newSize) {
  py::object colls = self.attr(QV_ID("_eventCollections"));
  if (!qv::isPyList(colls) || py::len(colls) == 0) return;
  py::object ports =
      port.is_none() ? qv::builtin("range")(self.attr(QV_ID("numPorts"))) : py::object(py::make_tuple(port));
  py::object fifo = self.attr(QV_ID("eventCollectionFifo"));
  size_t i = 0;
  for (py::handle p : ports) {
    py::object bound = qv::isPyList(newSize) ? py::object(newSize[py::int_(i)])
                                             : py::reinterpret_borrow<py::object>(newSize);
    ++i;
    // collections made before the port existed
    if (!qv::compare(p, py::int_(py::len(colls)), Py_LT)) continue;
    py::object coll = colls[p];
    if (coll.is_none()) continue;
    py::int_ length(py::len(coll));
    if (!qv::compare(length, bound, Py_GT)) continue;
    long long excess = (length - bound).cast<long long>();
    coll.attr(QV_ID("__delitem__"))(py::slice(0, static_cast<py::ssize_t>(excess), 1));
    removeLeftmost(self.attr(QV_ID("eventCollectionOrder")), p, excess);
    if (qv::truthy(fifo)) {
      py::object pos = py::object(fifo[p]) - py::int_(excess);
      fifo[p] = qv::compare(pos, py::int_(0), Py_LT) ? py::int_(0) : pos;
    }
  }
}

// The entry at `port`'s read position as (port, event, dioEvent), moving the position on.
py::tuple popFrom(py::handle colls, py::handle fifo, py::handle port) {
  if (!qv::truthy(colls)) return py::make_tuple(port, py::none(), py::none());
  detail::checkPortIndex(port, py::int_(py::len(colls)));
  py::object coll = colls[port];
  py::object pos = fifo[port];
  if (coll.is_none() || !qv::compare(pos, py::int_(py::len(coll)), Py_LT)) {
    return py::make_tuple(port, py::none(), py::none());
  }
  py::tuple entry = detail::unpack(coll[pos], 2);
  fifo[port] = pos + py::int_(1);
  return py::make_tuple(port, entry[0], entry[1]);
}

py::object callbackOf(py::handle entry) {
  return qv::truthy(entry) ? py::object(entry[py::int_(0)]) : py::object(py::none());
}

}  // namespace collections_callbacks

namespace detail {

py::object checkedCollectionSize(py::handle self, py::handle port, py::handle size) {
  py::object numPorts = self.attr(QV_ID("numPorts"));
  if (!port.is_none()) {
    checkPortIndex(port, numPorts);
    return collections_callbacks::convertBound(size);
  }
  if (!qv::isListLike(size)) return collections_callbacks::convertBound(size);
  py::list bounds;
  for (py::handle s : size) bounds.append(collections_callbacks::convertBound(s));
  if (!qv::compare(py::int_(py::len(bounds)), numPorts, Py_EQ)) {
    qv::raiseBuiltin("ValueError",
                     qv::pformat("Event collection sizes: %d given for %s ports", py::len(bounds), numPorts));
  }
  return std::move(bounds);
}

void checkEventCallback(py::handle self, py::handle port, py::handle callback) {
  if (port.is_none()) return;  // any value is kept as the callback for all ports
  checkPortIndex(port, self.attr(QV_ID("numPorts")));
  if (qv::truthy(callback) && !PyCallable_Check(callback.ptr()))
    qv::raiseBuiltin("TypeError", "Not a callable");
}

}  // namespace detail

namespace collections_callbacks {

py::object getEventCollectionSize(py::object self, py::object port) {
  return qv::withThreadLock(self, [&] {
    py::object size = self.attr(QV_ID("_getEventCollectionSize"))(port);
    return qv::isPyList(size) ? py::object(qv::copyList(size)) : size;
  });
}

py::object _getEventCollectionSize(py::object self, py::object port) {
  py::object sizes = self.attr(QV_ID("_eventCollectionSizes"));
  if (!port.is_none() && qv::isPyList(sizes)) return sizes[port];
  return sizes;
}

py::object setEventCollectionSize(py::object self, py::object port, py::object size) {
  return qv::withThreadLock(self, [&] {
    self.attr(QV_ID("_setEventCollectionSize"))(port, size);
    self.attr(QV_ID("_setupEventTimer"))();
    return py::none();
  });
}

py::object _setEventCollectionSize(py::object self, py::object port, py::object size) {
  py::object newSize = detail::checkedCollectionSize(self, port, size);
  py::object curSize = self.attr(QV_ID("_getEventCollectionSize"))(port);
  if (port.is_none()) {
    self.attr(QV_ID("_eventCollectionSizes")) = newSize;
  } else if (!curSize.equal(newSize)) {
    py::object sizes = self.attr(QV_ID("_eventCollectionSizes"));
    if (!qv::isPyList(sizes)) {
      sizes = py::list(py::make_tuple(sizes)) * self.attr(QV_ID("numPorts"));
      self.attr(QV_ID("_eventCollectionSizes")) = sizes;
    }
    sizes[port] = newSize;
  }
  trimCollections(self, port, newSize);
  return py::none();
}

py::object popEventFifo(py::object self, py::object port) {
  return qv::withThreadLock(self, [&]() -> py::object {
    py::object fifo = self.attr(QV_ID("eventCollectionFifo"));
    if (!qv::truthy(fifo)) return noEntry();
    py::object colls = self.attr(QV_ID("_eventCollections"));
    if (!port.is_none()) return popFrom(colls, fifo, port);
    // Oldest entry not handed out yet, across ports: the k-th occurrence of a port in the order
    // belongs to its k-th entry, and each port hands its entries out in order.
    py::dict seen;
    for (py::handle p : self.attr(QV_ID("eventCollectionOrder"))) {
      py::object k = qv::getOr(seen, p, py::int_(0));
      seen[p] = k + py::int_(1);
      if (!qv::compare(k, fifo[p], Py_LT)) return popFrom(colls, fifo, p);
    }
    return noEntry();
  });
}

py::object getEventCollection(py::object self, py::object port) {
  return qv::withThreadLock(self, [&]() -> py::object {
    py::object colls = self.attr(QV_ID("_eventCollections"));
    if (!qv::truthy(colls)) return py::list();
    if (!port.is_none()) {
      detail::checkPortIndex(port, py::int_(py::len(colls)));
      py::object coll = colls[port];
      return coll.is_none() ? py::object(py::list()) : py::object(qv::copyList(coll));
    }
    py::list all;
    py::dict next;
    for (py::handle p : self.attr(QV_ID("eventCollectionOrder"))) {
      py::object k = qv::getOr(next, p, py::int_(0));
      next[p] = k + py::int_(1);
      py::tuple entry = detail::unpack(colls[p][k], 2);
      all.append(py::make_tuple(p, entry[0], entry[1]));
    }
    return std::move(all);
  });
}

py::object clearEventCollection(py::object self, py::object port) {
  return qv::withThreadLock(self, [&] {
    py::object fifo = self.attr(QV_ID("eventCollectionFifo"));
    py::object colls = self.attr(QV_ID("_eventCollections"));
    py::object order = self.attr(QV_ID("eventCollectionOrder"));
    if (port.is_none()) {
      if (!fifo.is_none()) self.attr(QV_ID("eventCollectionFifo")) = py::none();
      if (!colls.is_none()) {
        self.attr(QV_ID("_eventCollections")) = py::none();
        order.attr(QV_ID("clear"))();
      }
      return py::none();
    }
    if (qv::truthy(colls)) detail::checkPortIndex(port, py::int_(py::len(colls)));
    if (qv::truthy(fifo)) fifo[port] = py::int_(0);
    if (qv::truthy(colls)) {
      py::object coll = colls[port];
      if (!coll.is_none() && py::len(coll) > 0) {
        removeLeftmost(order, port, static_cast<long long>(py::len(coll)));
        coll.attr(QV_ID("clear"))();
      }
    }
    return py::none();
  });
}

py::object _addEventOrder(py::object self, py::object port) {
  self.attr(QV_ID("eventOrder")).attr(QV_ID("append"))(port);
  return py::none();
}

py::object _removeEventOrder(py::object self, py::object port) {
  py::object order = self.attr(QV_ID("eventOrder"));
  if (port.is_none()) return order.attr(QV_ID("popleft"))();
  order.attr(QV_ID("remove"))(port);
  return port;
}

py::object getEventCallback(py::object self, py::object port) {
  return qv::withThreadLock(self, [&]() -> py::object {
    if (port.is_none()) return callbackOf(self.attr(QV_ID("_eventCallback")));
    py::object callbacks = self.attr(QV_ID("_eventCallbacks"));
    if (!qv::truthy(callbacks)) return py::none();
    detail::checkPortIndex(port, py::int_(py::len(callbacks)));
    return callbackOf(callbacks[port]);
  });
}

py::object setEventCallback(py::object self, py::object port, py::object callback, py::object iodd) {
  return detail::changingCallbacks(self, [&] {
    self.attr(QV_ID("_setEventCallback"))(port, callback, iodd);
    self.attr(QV_ID("_setupEventTimer"))();
    return py::none();
  });
}

py::object _setEventCallback(py::object self, py::object port, py::object callback, py::object iodd) {
  detail::checkEventCallback(self, port, callback);
  py::object entry =
      qv::truthy(callback) ? py::object(py::make_tuple(callback, iodd)) : py::object(py::none());
  if (port.is_none()) {
    self.attr(QV_ID("_eventCallback")) = entry;
    return py::none();
  }
  py::object callbacks = self.attr(QV_ID("_eventCallbacks"));
  if (callbacks.is_none()) {
    callbacks = py::list(py::make_tuple(py::none())) * self.attr(QV_ID("numPorts"));
    self.attr(QV_ID("_eventCallbacks")) = callbacks;
  }
  callbacks[port] = entry;
  return py::none();
}

py::object updateEventSettings(py::object self, py::object port, py::object period, py::object collectionSize,
                               py::object callback, py::object iodd) {
  if (period.is_none() && collectionSize.is_none() && callback.is_none()) return py::none();
  // The steps run in order; one that fails leaves the earlier ones done and the timer as they left it.
  return detail::changingCallbacks(self, [&] {
    if (!period.is_none()) {
      py::object newPeriod = self.attr(QV_ID("_setEventCheckPeriod"))(period);
      self.attr(QV_ID("_stopEventTimer"))();
      self.attr(QV_ID("_eventCheckPeriod")) = newPeriod;
    }
    if (!collectionSize.is_none()) self.attr(QV_ID("_setEventCollectionSize"))(port, collectionSize);
    if (!callback.is_none()) self.attr(QV_ID("_setEventCallback"))(port, callback, iodd);
    self.attr(QV_ID("_setupEventTimer"))();
    return py::none();
  });
}

}  // namespace collections_callbacks

// Tests: tests/framework/test_events_collections.py.
void bindIoddMasterDriverCollections(qv::ClassDef& c) {
  namespace op = collections_callbacks;
  py::object none = py::none();
  c.def("getEventCallback", op::getEventCallback, py::arg("port") = none,
        "Returns the event callback of port (None: the one for all ports), or None when none is set.\n"
        "Raises IndexError for a port outside the per-port list. Takes the master's lock.")
      .def("setEventCallback", op::setEventCallback, py::arg("port") = none, py::arg("callback") = none,
           py::arg("iodd") = none,
           "Sets callback (None: removes it) for port (None: all ports), kept with "
           "iodd; then starts or stops the\n"
           "event timer. Returns None. Raises IndexError for a bad port, TypeError for a "
           "non-callable. Takes the master's lock; a callback removed or replaced is no longer running\n"
           "when it returns (unless called from that callback).")
      .def("getEventCollectionSize", op::getEventCollectionSize, py::arg("port") = none,
           "Returns the event collection bound of port, or for None the common "
           "bound or a copy of the list of\n"
           "per-port bounds. Raises IndexError for a port outside that list. Takes the master's lock.")
      .def("_getEventCollectionSize", op::_getEventCollectionSize, py::arg("port") = none)
      .def("setEventCollectionSize", op::setEventCollectionSize, py::arg("port"), py::arg("size"),
           "Sets the event collection bound of port (None: all ports; also a list "
           "of bounds), trims the collected\n"
           "events, then starts or stops the event timer. Returns None. Raises IndexError or "
           "ValueError. Takes the master's lock.")
      .def("popEventFifo", op::popEventFifo, py::arg("port") = none,
           "Hands out the next collected event not yet handed out, of port or "
           "(None) of all ports oldest first;\n"
           "returns (port, event, description), or (None, None, None). Takes the master's lock.")
      .def("getEventCollection", op::getEventCollection, py::arg("port") = none,
           "Returns a new list of the collected events of port, or for None of "
           "(port, event, description) of all\n"
           "ports oldest first. Raises IndexError for a bad port while events are "
           "collected. Takes the master's lock.")
      .def("clearEventCollection", op::clearEventCollection, py::arg("port") = none,
           "Empties the collected events of port (None: all ports); bounds, "
           "callbacks and timer stay. Returns None.\n"
           "Raises IndexError for a bad port while events are collected. Takes the master's lock.")
      .def("_setEventCallback", op::_setEventCallback, py::arg("port") = none, py::arg("callback") = none,
           py::arg("iodd") = none)
      .def("_setEventCollectionSize", op::_setEventCollectionSize, py::arg("port"), py::arg("size"))
      .def("updateEventSettings", op::updateEventSettings, py::arg("port"), py::arg("period"),
           py::arg("collectionSize"), py::arg("callback"), py::arg("iodd"),
           "Sets the check period, collection bound and callback of port in one "
           "step (None leaves each as it is),\n"
           "then sets up the event timer once. Returns None. Raises NotSupportedError, "
           "IndexError, ValueError, TypeError.")
      .def("_addEventOrder", op::_addEventOrder, py::arg("port"))
      .def("_removeEventOrder", op::_removeEventOrder, py::arg("port") = none);
}

}  // namespace fw::events
