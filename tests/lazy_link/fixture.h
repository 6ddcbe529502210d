// A small shared library the lazy-loading stubs are tested on.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

extern "C" {
long lazy_fixture_sum(long a, long b, long c, long d, long e, long f, long g, long h);
double lazy_fixture_weigh(double a, double b, double c, double d, double e, double f, double g, double h,
                          double i, double j, int scale);
int lazy_fixture_print(char* out, size_t size, const char* format, ...);
extern int lazy_fixture_counter;
}

namespace lazy_fixture {

// Like vips::VError: every member inline, so each side has its own copy.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

int parse(const std::string& text);

}  // namespace lazy_fixture
