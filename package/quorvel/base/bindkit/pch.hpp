// pch.hpp — headers precompiled once for every binding translation unit.
#pragma once
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bindkit/bindkit.hpp"
