// moving_stat.cpp — Python-exact int/float arithmetic for the moving statistics.
#include "utility/statistics/moving_stat.hpp"

#include <cmath>
#include <stdexcept>

namespace tessaly {

namespace {

constexpr double kTwo63 = 9223372036854775808.0;  // 2**63, the first double above every int64

// i < d, exactly.
bool intLessFloat(int64_t i, double d) {
  if (std::isnan(d)) return false;
  if (d >= kTwo63) return true;
  if (d < -kTwo63) return false;
  double fl = std::floor(d);
  auto f = static_cast<int64_t>(fl);
  if (i != f) return i < f;
  return fl < d;  // i == floor(d): smaller only when d has a fraction
}

// d < i, exactly.
bool floatLessInt(double d, int64_t i) {
  if (std::isnan(d)) return false;
  if (d >= kTwo63) return false;
  if (d < -kTwo63) return true;
  return static_cast<int64_t>(std::floor(d)) < i;
}

double toDouble(const Number& n) {
  return n.isInt ? static_cast<double>(n.i) : n.d;
}

int64_t checkedAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) throw std::overflow_error("statistic sum outside 64-bit range");
  return r;
}

}  // namespace

bool lessThan(const Number& a, const Number& b) {
  if (a.isInt && b.isInt) return a.i < b.i;
  if (a.isInt) return intLessFloat(a.i, b.d);
  if (b.isInt) return floatLessInt(a.d, b.i);
  return a.d < b.d;
}

Number plus(const Number& a, const Number& b) {
  if (a.isInt && b.isInt) return Number::ofInt(checkedAdd(a.i, b.i));
  return Number::ofFloat(toDouble(a) + toDouble(b));
}

void MovingStat::add(const Number& value) {
  Number newSum = plus(sum, value);
  int64_t newCount = checkedAdd(count, 1);
  count = newCount;
  sum = newSum;
  if (lessThan(value, min)) min = value;
  if (lessThan(max, value)) max = value;
}

void MovingStat::merge(int64_t otherCount, const Number& otherSum, const Number& otherMin,
                       const Number& otherMax) {
  Number newSum = plus(sum, otherSum);
  int64_t newCount = checkedAdd(count, otherCount);
  count = newCount;
  sum = newSum;
  if (lessThan(otherMin, min)) min = otherMin;
  if (lessThan(max, otherMax)) max = otherMax;
}

void MovingStat::clear() {
  *this = MovingStat();
}

}  // namespace tessaly
