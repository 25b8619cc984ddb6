// abstract.cpp — the streaming hooks of IoddMasterDriver: every concrete family supplies them.
#include "framework/streaming/streaming.hpp"

namespace fw::streaming {

// Tests: tests/framework/test_streaming_state.py, tests/framework/test_class_tree.py (abstract operations).
void bindIoddMasterDriverStreamingAbstract(qv::ClassDef& c) {
  py::object none = py::none();
  c.def_abstract("getStreamingSpec",
                 "Returns the master's streaming limits (minDt, scale in ms, maxDt, "
                 "minDtTimedMs); maxDt below 0: no\n"
                 "hardware streaming.\n"
                 "IoddMasterDriver itself raises NotImplementedAbstract; "
                 "each master family implements it.")
      .def_abstract("clearStreamBuffer",
                    "Empties the master's stream buffer, creating it when absent. Returns None.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("getStreamBuffer",
                    "Returns the master's stream buffer, a queue.Queue of received stream data.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("streamProcessDataStartCmd", py::arg("port"), py::arg("sampleTimeMs") = 100,
                    py::arg("timedSampling") = none,
                    "Starts master-side streaming of port at sampleTimeMs; returns "
                    "(code, granted sample time in ms):\n"
                    "code 0 hardware-timed, below 0 use timer reading, above 0 an error code.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("parseStreamProcessDataCmd", py::arg("data"), py::arg("finish"),
                    "Parses received stream data into the process-data bytes of one "
                    "sample; None when no sample could\n"
                    "be taken. finish is true while the stream ends.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("streamProcessDataStopCmd",
                    "Stops master-side streaming.\n"
                    "IoddMasterDriver itself raises NotImplementedAbstract; "
                    "each master family implements it.")
      .def_abstract("_hasData");
}

}  // namespace fw::streaming
