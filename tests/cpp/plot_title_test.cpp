// plot_title_test.cpp — shortening long value names to plot titles.
#include "framework/streaming/plot_title.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using pdstream::plotTitle;

std::u32string repeat(char32_t c, size_t n) {
  return std::u32string(n, c);
}

TEST(PlotTitle, NamesUpTo57CharactersStay) {
  EXPECT_EQ(plotTitle(U""), U"");
  EXPECT_EQ(plotTitle(U"Temperature"), U"Temperature");
  std::u32string name = repeat(U'a', 57);
  EXPECT_EQ(plotTitle(name), name);
}

TEST(PlotTitle, TailWithoutBlankOrUnderscoreIsTheLast20) {
  std::u32string name = repeat(U'a', 40) + repeat(U'b', 20);
  std::u32string title = plotTitle(name);
  EXPECT_EQ(title, repeat(U'a', 34) + U"..." + repeat(U'b', 20));
  EXPECT_EQ(title.size(), 57u);
}

TEST(PlotTitle, TailStartsAfterTheFirstBlankOfTheLast20) {
  // last 20: "xxxx_yyy zzzzzzzzzzz" -> the blank (position 8) wins over the earlier "_"
  std::u32string name = repeat(U'a', 40) + U"xxxx_yyy zzzzzzzzzzz";
  std::u32string tail = repeat(U'z', 11);
  EXPECT_EQ(plotTitle(name), name.substr(0, 54 - tail.size()) + U"..." + tail);
}

TEST(PlotTitle, UnderscoreWhenNoBlank) {
  std::u32string name = repeat(U'a', 38) + U"part_of_the_long_name";  // 59 characters
  // last 20: "art_of_the_long_name" -> after the first "_"
  EXPECT_EQ(plotTitle(name), name.substr(0, 54 - 16) + U"..." + U"of_the_long_name");
  EXPECT_EQ(plotTitle(name).size(), 57u);
}

TEST(PlotTitle, SeparatorInFirstPlaceKeepsAll20) {
  std::u32string last = U" " + repeat(U'q', 19);
  std::u32string name = repeat(U'a', 40) + last;
  EXPECT_EQ(plotTitle(name), repeat(U'a', 34) + U"..." + last);
}

TEST(PlotTitle, CountsCharactersNotBytes) {
  std::u32string name = repeat(U'\u00e4', 58);  // two bytes each in UTF-8
  EXPECT_EQ(plotTitle(name), repeat(U'\u00e4', 34) + U"..." + repeat(U'\u00e4', 20));
}

}  // namespace
