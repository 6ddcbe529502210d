/*
 * Simple arithmetic, varargs formatting and a throwing parser, with results that show how the
 * arguments arrived: both sums weight them 1, 2, 3 and so on, so swapping two unequal ones changes
 * the total.
 */
#include "lazy_link/fixture.h"

#include <cstdarg>
#include <cstdio>

int lazy_fixture_counter = 0;

long lazy_fixture_sum(long a, long b, long c, long d, long e, long f, long g, long h) {
  return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}

double lazy_fixture_weigh(double a, double b, double c, double d, double e, double f, double g, double h,
                          double i, double j, int scale) {
  return (a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h + 9 * i + 10 * j) * scale;
}

int lazy_fixture_print(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The result is the full formatted length, which can reach or exceed `size` when the text was
  // cut.
  const int n = std::vsnprintf(out, size, format, args);
  va_end(args);
  return n;
}

namespace lazy_fixture {

int parse(const std::string& text) {
  // Digits only: a sign or a blank throws Error before std::stoi runs.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    throw Error("not a number: " + text);
  return std::stoi(text);
}

}  // namespace lazy_fixture
