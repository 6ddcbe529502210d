#pragma once
// Reading a command's arguments from its JSON object, with the texts the
// page receives when a key is missing or holds the wrong kind of value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/result.h"

namespace framework::args {

template <class T>
using Read = common::Result<T, std::string>;

// The JSON reader's description of one value ("invalid type: …, expected …").
Read<std::string> as_string(const nlohmann::json& v);
Read<std::vector<std::string>> as_string_list(const nlohmann::json& v);
Read<std::int32_t> as_i32(const nlohmann::json& v);
Read<std::uint32_t> as_u32(const nlohmann::json& v);
Read<std::uint64_t> as_u64(const nlohmann::json& v);
Read<bool> as_bool(const nlohmann::json& v);

std::string missing_key(std::string_view command, std::string_view key);
std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail);

// Reads the value under key with reader (a function of the JSON value that
// answers Read<T>); a failure comes back in the framework's wording.
template <class Reader>
auto read(const nlohmann::json& args, std::string_view key, std::string_view command, Reader reader)
    -> decltype(reader(args)) {
  if (!args.is_object()) return common::err(invalid_args(command, key, missing_key(command, key)));
  auto it = args.find(key);
  if (it == args.end()) return common::err(invalid_args(command, key, missing_key(command, key)));
  auto value = reader(*it);
  if (!value) return common::err(invalid_args(command, key, value.error()));
  return value;
}

}  // namespace framework::args
