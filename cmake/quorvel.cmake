# Helpers that let each subsystem directory list its own sources.
#   qv_logic(a.cpp ...)               plain C++ (no Python headers) -> static library qv_logic
#   qv_binding(<module> b.cpp ...)    binding code of one of the four modules

function(qv_logic)
  foreach(_f ${ARGN})
    get_filename_component(_abs ${_f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY QV_LOGIC_SOURCES ${_abs})
  endforeach()
endfunction()

function(qv_binding module)
  foreach(_f ${ARGN})
    get_filename_component(_abs ${_f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY QV_SOURCES_${module} ${_abs})
  endforeach()
endfunction()

# Adds the directory itself and every sub-directory that has a CMakeLists.txt.
function(qv_add_subdirs root)
  if(EXISTS ${root}/CMakeLists.txt)
    add_subdirectory(${root})
  endif()
  file(GLOB _children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${root}/*)
  list(SORT _children)
  foreach(_c ${_children})
    if(IS_DIRECTORY ${_c} AND EXISTS ${_c}/CMakeLists.txt)
      add_subdirectory(${_c})
    endif()
  endforeach()
endfunction()

function(qv_make_logic_library)
  get_property(_srcs GLOBAL PROPERTY QV_LOGIC_SOURCES)
  if(_srcs)
    add_library(qv_logic STATIC ${_srcs})
    target_include_directories(qv_logic PUBLIC ${QV_PKG})
  else()
    add_library(qv_logic INTERFACE)
    target_include_directories(qv_logic INTERFACE ${QV_PKG})
  endif()
endfunction()

# The shared precompiled header for a Python-binding target made outside qv_make_module (test modules).
function(qv_use_pch name)
  target_compile_options(${name} PRIVATE ${QV_BIND_OPT} -Winvalid-pch)
  target_precompile_headers(${name} REUSE_FROM qv_pch)
endfunction()

function(qv_make_module name)
  get_property(_srcs GLOBAL PROPERTY QV_SOURCES_${name})
  pybind11_add_module(${name} MODULE NO_EXTRAS ${_srcs})
  if(QV_UNITY)
    # Every pybind11 translation unit costs seconds of code generation before its own code: compile
    # each source directory's binding files as one unit.
    foreach(_f ${_srcs})
      get_filename_component(_dir ${_f} DIRECTORY)
      file(RELATIVE_PATH _group ${QV_PKG} ${_dir})
      set_source_files_properties(${_f} PROPERTIES UNITY_GROUP "${_group}")
    endforeach()
    # Names at namespace scope (anonymous namespaces and static functions included) must therefore be
    # unique across the binding files of one directory.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
  target_compile_options(${name} PRIVATE ${QV_BIND_OPT} -Winvalid-pch)
  target_precompile_headers(${name} REUSE_FROM qv_pch)
  target_link_libraries(${name} PRIVATE qv_bindkit qv_logic)
  if(CMAKE_BUILD_TYPE STREQUAL "Release" OR SKBUILD)
    # Strip symbols: keeps the modules small and the link quick.
    target_link_options(${name} PRIVATE -s)
  endif()
  if(QV_INPLACE)
    set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${QV_PKG})
  endif()
  install(TARGETS ${name} LIBRARY DESTINATION quorvel/base)
endfunction()
