// plot_title.cpp — the title of a live-plot axes from the name of the value it shows.
#include "framework/streaming/plot_title.hpp"

namespace pdstream {

namespace {
constexpr size_t kMaxTitle = 57;
constexpr size_t kTailSource = 20;
const std::u32string kEllipsis = U"...";
}  // namespace

std::u32string plotTitle(const std::u32string& name) {
  if (name.size() <= kMaxTitle) return name;
  std::u32string last = name.substr(name.size() - kTailSource);
  size_t cut = last.find(U' ');
  if (cut == std::u32string::npos) cut = last.find(U'_');
  std::u32string tail = (cut == std::u32string::npos || cut == 0) ? last : last.substr(cut + 1);
  return name.substr(0, kMaxTitle - kEllipsis.size() - tail.size()) + kEllipsis + tail;
}

}  // namespace pdstream
