// moving_stat.hpp — count, sum and extremes of one moving statistic, kept with Python's number rules.
#pragma once

#include <cstdint>

namespace tessaly {

// A number as the interpreter holds it: an int or a float. Sums and comparisons follow Python:
// int + int stays an int, anything with a float is a float, and an int compares with a float by
// exact value (no rounding of the int).
struct Number {
  bool isInt = true;
  int64_t i = 0;
  double d = 0.0;

  static Number ofInt(int64_t v) { return Number{true, v, 0.0}; }
  static Number ofFloat(double v) { return Number{false, 0, v}; }
};

// a < b with Python's semantics (false whenever a NaN is involved).
bool lessThan(const Number& a, const Number& b);
// a + b with Python's semantics; an int sum outside 64 bits throws std::overflow_error.
Number plus(const Number& a, const Number& b);

// The arithmetic of a moving statistic. The history of values is kept by the caller.
struct MovingStat {
  // Start extremes: finite, so that the first value added replaces both.
  static constexpr double kMinStart = 1000000.0;
  static constexpr double kMaxStart = -1000000.0;

  int64_t count = 0;
  Number sum = Number::ofInt(0);
  Number min = Number::ofFloat(kMinStart);
  Number max = Number::ofFloat(kMaxStart);

  // Adds one value. Throws std::overflow_error, before changing anything, when the sum or count
  // would leave 64 bits.
  void add(const Number& value);
  // Folds another statistic's figures into this one (count and sum added, extremes compared).
  void merge(int64_t otherCount, const Number& otherSum, const Number& otherMin, const Number& otherMax);
  // Back to the start state.
  void clear();
};

}  // namespace tessaly
