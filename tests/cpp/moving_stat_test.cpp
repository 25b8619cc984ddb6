// moving_stat_test.cpp — Python-exact arithmetic of the moving statistics.
#include "utility/statistics/moving_stat.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tessaly {
namespace {

Number I(int64_t v) {
  return Number::ofInt(v);
}
Number F(double v) {
  return Number::ofFloat(v);
}

void expectSame(const Number& got, const Number& want) {
  ASSERT_EQ(got.isInt, want.isInt);
  if (want.isInt) {
    EXPECT_EQ(got.i, want.i);
  } else if (std::isnan(want.d)) {
    EXPECT_TRUE(std::isnan(got.d));
  } else {
    EXPECT_EQ(got.d, want.d);
  }
}

struct LessCase {
  Number a, b;
  bool less;
};

class LessThanTable : public ::testing::TestWithParam<LessCase> {};

TEST_P(LessThanTable, MatchesPythonComparison) {
  const auto& c = GetParam();
  EXPECT_EQ(lessThan(c.a, c.b), c.less);
}

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kBig = (int64_t{1} << 53) + 1;  // not representable as a double

INSTANTIATE_TEST_SUITE_P(
    Numbers, LessThanTable,
    ::testing::Values(
        LessCase{I(1), I(2), true}, LessCase{I(2), I(2), false}, LessCase{F(1.5), F(2.5), true},
        LessCase{I(1), F(1.5), true}, LessCase{I(2), F(1.5), false}, LessCase{I(2), F(2.0), false},
        LessCase{F(2.0), I(2), false}, LessCase{F(1.5), I(2), true}, LessCase{F(-1.5), I(-1), true},
        LessCase{I(-2), F(-1.5), true}, LessCase{I(-1), F(-1.5), false},
        // Rounding the int to a double would call these equal; Python does not.
        LessCase{F(9007199254740992.0), I(kBig), true}, LessCase{I(kBig), F(9007199254740992.0), false},
        LessCase{I(kBig - 2), F(9007199254740992.0), true},
        LessCase{I(std::numeric_limits<int64_t>::max()), F(9223372036854775808.0), true},
        LessCase{I(std::numeric_limits<int64_t>::min()), F(-9223372036854775808.0), false},
        LessCase{F(-9223372036854775808.0), I(std::numeric_limits<int64_t>::min()), false},
        LessCase{F(-1e300), I(std::numeric_limits<int64_t>::min()), true}, LessCase{I(5), F(kInf), true},
        LessCase{F(-kInf), I(5), true}, LessCase{I(5), F(kNan), false}, LessCase{F(kNan), I(5), false},
        LessCase{F(kNan), F(1.0), false}, LessCase{F(1.0), F(kNan), false}));

TEST(Plus, KeepsIntsAndTurnsFloatOnMixing) {
  expectSame(plus(I(2), I(3)), I(5));
  expectSame(plus(I(2), F(0.5)), F(2.5));
  expectSame(plus(F(0.1), F(0.2)), F(0.30000000000000004));
  expectSame(plus(F(0.5), I(-1)), F(-0.5));
  EXPECT_THROW(plus(I(std::numeric_limits<int64_t>::max()), I(1)), std::overflow_error);
}

TEST(MovingStat, StartsWithFiniteExtremesAndAnIntSum) {
  MovingStat s;
  EXPECT_EQ(s.count, 0);
  expectSame(s.sum, I(0));
  expectSame(s.min, F(1000000.0));
  expectSame(s.max, F(-1000000.0));
}

TEST(MovingStat, FirstValueSetsBothExtremesAndKeepsItsType) {
  MovingStat s;
  s.add(I(5));
  EXPECT_EQ(s.count, 1);
  expectSame(s.sum, I(5));
  expectSame(s.min, I(5));
  expectSame(s.max, I(5));
  s.add(F(7.5));
  s.add(I(-2));
  EXPECT_EQ(s.count, 3);
  expectSame(s.sum, F(10.5));
  expectSame(s.min, I(-2));
  expectSame(s.max, F(7.5));
}

TEST(MovingStat, ValuesBeyondTheStartBoundNeverReachMin) {
  MovingStat s;
  s.add(I(2000000));
  s.add(I(3000000));
  expectSame(s.min, F(1000000.0));
  expectSame(s.max, I(3000000));
}

TEST(MovingStat, EqualValueDoesNotReplaceAnExtreme) {
  MovingStat s;
  s.add(F(2.0));
  s.add(I(2));  // 2 == 2.0: the float stays
  expectSame(s.min, F(2.0));
  expectSame(s.max, F(2.0));
}

TEST(MovingStat, NanCountsButNeverBecomesAnExtreme) {
  MovingStat s;
  s.add(F(kNan));
  EXPECT_EQ(s.count, 1);
  EXPECT_TRUE(std::isnan(s.sum.d));
  expectSame(s.min, F(1000000.0));
  expectSame(s.max, F(-1000000.0));
}

TEST(MovingStat, OverflowChangesNothing) {
  MovingStat s;
  s.add(I(std::numeric_limits<int64_t>::max()));
  EXPECT_THROW(s.add(I(1)), std::overflow_error);
  EXPECT_EQ(s.count, 1);
  expectSame(s.sum, I(std::numeric_limits<int64_t>::max()));
}

TEST(MovingStat, MergeAddsCountsAndSumsAndIgnoresStartExtremesOfEmptyParts) {
  MovingStat a;
  a.add(F(0.5));
  a.add(F(0.25));
  MovingStat empty;
  MovingStat m;
  m.merge(a.count, a.sum, a.min, a.max);
  m.merge(empty.count, empty.sum, empty.min, empty.max);
  EXPECT_EQ(m.count, 2);
  expectSame(m.sum, F(0.75));
  expectSame(m.min, F(0.25));
  expectSame(m.max, F(0.5));
}

TEST(MovingStat, ClearReturnsToTheStartState) {
  MovingStat s;
  s.add(F(3.5));
  s.clear();
  EXPECT_EQ(s.count, 0);
  expectSame(s.sum, I(0));
  expectSame(s.min, F(1000000.0));
  expectSame(s.max, F(-1000000.0));
}

}  // namespace
}  // namespace tessaly
