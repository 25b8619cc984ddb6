// abstract.cpp — the streaming hooks of IoddMasterDriver: every concrete family supplies them.
#include "framework/streaming/streaming.hpp"

namespace fw::streaming {

// Tests: tests/framework/test_streaming_state.py, tests/framework/test_class_tree.py (abstract operations).
void bindIoddMasterDriverStreamingAbstract(qv::ClassDef& c) {
  py::object none = py::none();
  c.def_abstract("getStreamingSpec")
      .def_abstract("clearStreamBuffer")
      .def_abstract("getStreamBuffer")
      .def_abstract("streamProcessDataStartCmd", py::arg("port"), py::arg("sampleTimeMs") = 100,
                    py::arg("timedSampling") = none)
      .def_abstract("parseStreamProcessDataCmd", py::arg("data"), py::arg("finish"))
      .def_abstract("streamProcessDataStopCmd")
      .def_abstract("_hasData");
}

}  // namespace fw::streaming
