// pending.cpp — the REST classes' operations, declared with their signatures and defaults;
// each raises NotImplementedYet naming itself until the family's bodies replace it.
// Exercised by tests/vendors/test_vendor_classes.py.
#include "vendors/rest/rest.hpp"

namespace vend::rest {

using py::arg;

void bindRestMasterCommands(qv::ClassDef& c) {
  py::object none = py::none();
  vend::Pending(c, "RestMasterDriver.RestMasterCommands")
      .method("helpTree", arg("adr") = "", arg("port") = false, arg("masterNumber") = false,
              arg("device") = false, arg("typeFilter") = none, arg("tag") = none, arg("doPrint") = true)
      .method("_rawGetTree", arg("adr"), arg("port"), arg("masterNumber"), arg("device"), arg("typeFilter"),
              arg("tag"), arg("mode"), arg("descr"))
      .staticmethod("_getTypeInfo", arg("yaml"), arg("name"), arg("tinfo"), arg("addExample"), arg("descr"),
                    arg("vals"), arg("indent") = 2, arg("allOf") = none, arg("treq") = none)
      .staticmethod("_getExampInfo", arg("ind"), arg("examples"), arg("multiEx") = true)
      .staticmethod("_getPropInfo", arg("yaml"), arg("pname"), arg("pdef"), arg("req"), arg("addExample"),
                    arg("descr"), arg("vals"), arg("indent"), arg("isAllOf") = none)
      .staticmethod("_getSimpleInfo", arg("ind"), arg("name"), arg("aType"), arg("req"), arg("allOf"),
                    arg("vals") = false, arg("adef") = none);
}

}  // namespace vend::rest
