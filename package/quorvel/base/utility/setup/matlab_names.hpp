// matlab_names.hpp — text rules that turn names into MATLAB structure field names (UTF-8 in and out).
#pragma once

#include <string>
#include <string_view>

namespace tessaly {

// German umlauts, the sharp s and é è á à replaced by ASCII letters ("Größe" -> "Groesse");
// everything else, decomposed marks included, is kept.
std::string convertToAscii(std::string_view utf8);

// Every backslash replaced by an underscore.
std::string backslashesToUnderscores(std::string_view text);

// The field name of an already ASCII-converted text: every character other than an ASCII letter,
// digit or underscore (or point, with `dot`) becomes "_", runs of "_" shrink to one, leading and
// trailing "_" go, and a name of digits only gets the prefix "index_" (with `index`) or "subIdx_".
std::string matlabFieldName(std::string_view utf8, bool index, bool dot);

}  // namespace tessaly
