// plot_title.hpp — the title of a live-plot axes from the name of the value it shows.
#pragma once

#include <string>

namespace pdstream {

// Names of up to 57 characters stay as they are. Longer ones become 57 characters: the start of the
// name, "...", and a tail from the last 20 characters that begins after their first blank (else
// after their first "_"), or all 20 when there is neither or it stands first.
std::u32string plotTitle(const std::u32string& name);

}  // namespace pdstream
