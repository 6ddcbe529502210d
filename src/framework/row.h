#pragma once
// How a command's parameters are read before its function is called: the
// typed parameters of the dispatcher's rows (dispatch/row.h) and of the
// framework's own window commands (plugins.cpp).
//
//   bind(commands::reorder_stash_item, state<AppState>(), key<std::string>("id"),
//        key<std::int32_t>("delta"))

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "framework/app.h"
#include "framework/args.h"
#include "framework/ipc.h"

namespace framework::rows {

// One call of a command: the application, the command's name as the
// texts of its errors give it, its JSON arguments and, for the window
// commands of the framework, the window that called.
struct Call {
  framework::App* app = nullptr;
  std::string command;
  nlohmann::json args;
  framework::Window* window = nullptr;
};


template <class T>
using Read = framework::args::Read<T>;

// A JSON argument read with reader (a function of the value answering Read<T>).
template <class T, class Reader>
struct KeyParam {
  std::string_view name;
  Reader reader;
  Read<T> read(const Call& c) const { return framework::args::read(c.args, name, c.command, reader); }
};

template <class T>
auto default_reader() {
  if constexpr (std::is_same_v<T, std::string>) return framework::args::as_string;
  else if constexpr (std::is_same_v<T, std::vector<std::string>>) return framework::args::as_string_list;
  else if constexpr (std::is_same_v<T, std::int32_t>) return framework::args::as_i32;
  else if constexpr (std::is_same_v<T, std::uint32_t>) return framework::args::as_u32;
  else if constexpr (std::is_same_v<T, std::uint64_t>) return framework::args::as_u64;
  else if constexpr (std::is_same_v<T, bool>) return framework::args::as_bool;
  else static_assert(!sizeof(T), "give this argument type a reader: key_with");
}

template <class T>
auto key(std::string_view name) {
  auto reader = default_reader<T>();
  return KeyParam<T, decltype(reader)>{name, reader};
}

// A JSON argument of a type with its own reader, e.g. Preferences.
template <class Reader>
auto key_with(std::string_view name, Reader reader) {
  using T = std::decay_t<decltype(std::declval<Reader>()(std::declval<const nlohmann::json&>()).value())>;
  return KeyParam<T, Reader>{name, reader};
}

// The window that called (the framework's own commands only).
struct WindowParam {
  Read<framework::Window*> read(const Call& c) const {
    if (!c.window) return common::err(fmt::format("command {} needs the calling window", c.command));
    return c.window;
  }
};
inline WindowParam window() { return {}; }

// The application handle.
struct AppParam {
  Read<framework::App*> read(const Call& c) const { return c.app; }
};
inline AppParam app() { return {}; }

std::string state_not_managed(std::string_view command);

// A shared value registered with App::manage.
template <class S>
struct StateParam {
  Read<std::shared_ptr<S>> read(const Call& c) const {
    auto value = c.app ? c.app->state<S>() : nullptr;
    if (!value) return common::err(state_not_managed(c.command));
    return value;
  }
};
template <class S>
StateParam<S> state() {
  return {};
}

namespace detail {

// A command's result as the page receives it.
template <class R>
framework::Answer to_answer(R&& result) {
  using T = std::decay_t<R>;
  if constexpr (std::is_same_v<T, framework::Answer>) {
    return std::forward<R>(result);
  } else if constexpr (requires { result.ok(); result.error(); }) {
    if (!result.ok()) return common::err(std::string(std::forward<R>(result).error()));
    if constexpr (std::is_same_v<std::decay_t<decltype(result.value())>, common::Unit>) {
      return nlohmann::ordered_json(nullptr);
    } else {
      return nlohmann::ordered_json(std::forward<R>(result).value());
    }
  } else {
    return nlohmann::ordered_json(std::forward<R>(result));
  }
}

template <class Fn, class Tuple>
framework::Answer call_with(Fn& fn, Tuple&& values) {
  using R = decltype(std::apply(fn, std::forward<Tuple>(values)));
  if constexpr (std::is_void_v<R>) {
    std::apply(fn, std::forward<Tuple>(values));
    return nlohmann::ordered_json(nullptr);
  } else {
    return to_answer(std::apply(fn, std::forward<Tuple>(values)));
  }
}

// Reads the parameters in order; the first that fails answers the call.
template <class Fn, class Tuple>
framework::Answer read_in_order(const Call&, Fn& fn, Tuple&& done) {
  return call_with(fn, std::forward<Tuple>(done));
}

template <class Fn, class Tuple, class P, class... Rest>
framework::Answer read_in_order(const Call& c, Fn& fn, Tuple&& done, const P& param, const Rest&... rest) {
  auto value = TRY(param.read(c));
  return read_in_order(c, fn, std::tuple_cat(std::forward<Tuple>(done), std::make_tuple(std::move(value))), rest...);
}

}  // namespace detail

// The command function with its parameters read in order: the first that
// fails answers the call.
template <class Fn, class... Params>
std::function<framework::Answer(const Call&)> bind(Fn fn, Params... params) {
  return [fn, params...](const Call& c) mutable -> framework::Answer {
    return detail::read_in_order(c, fn, std::tuple<>{}, params...);
  };
}

}  // namespace framework::rows
