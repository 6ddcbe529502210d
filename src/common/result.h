#pragma once
// A small expected-style result: a value or a typed error, no exceptions,
// and TRY to pass an error up to the caller.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace common {

template <class E>
struct Err {
  E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class G>
  Result(Err<G> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // The value, or `fallback` when this holds an error.
  T value_or(T fallback) && { return ok() ? std::get<0>(std::move(v_)) : std::move(fallback); }

  E& error() & { assert(!ok()); return std::get<1>(v_); }
  const E& error() const& { assert(!ok()); return std::get<1>(v_); }
  E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

struct Unit {
  friend bool operator==(Unit, Unit) { return true; }
};

// Success without a value.
template <class E>
using Status = Result<Unit, E>;

}  // namespace common

// TRY(expr): the value of the Result `expr`; when it holds an error, the
// enclosing function returns that error at once (as common::err, so it
// becomes the caller's own Result type). A statement expression, which GCC
// and Clang both accept.
#define TRY(...)                                                                   \
  ({                                                                               \
    auto&& try_result_ = (__VA_ARGS__);                                            \
    if (!try_result_.ok()) return ::common::err(std::move(try_result_).error());   \
    std::move(try_result_).value();                                                \
  })
