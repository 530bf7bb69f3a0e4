#pragma once
// Reading a command's arguments from the object the caller sent, key by key in
// the command's order. The first key that cannot be read is the call's only
// error: "invalid args `<key>` for command `<cmd>`: <reason>". Keys the command
// does not declare are ignored; an argument value that is not an object has no
// keys at all.
//
//   auto read = args::read(command, json, args::Text{"transformId"}, args::Boolean{"enabled"});
//   if (!read) return Answer::error(read.error());
//   auto& [id, enabled] = *read;
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "formats/source_value.h"

namespace varnel::commands::args {

// A JSON string; null or anything else is an error.
struct Text {
    std::string_view key;
    using Value = std::string;
};
// A JSON string, or null or absent for none.
struct OptionalText {
    std::string_view key;
    using Value = std::optional<std::string>;
};
struct Boolean {
    std::string_view key;
    using Value = bool;
};
// Any JSON value, null included; it stays in the argument object.
struct AnyValue {
    std::string_view key;
    using Value = const nlohmann::json*;
};
// A record read by its own reader, whose error text becomes the reason.
template <typename T>
struct Record {
    std::string_view key;
    std::function<std::expected<T, std::string>(const nlohmann::json&)> read;
    using Value = T;
};

template <typename T>
using Read = std::expected<T, std::string>;

// The argument error of one key.
std::string error_text(std::string_view command, std::string_view key, std::string_view reason);
// The value as a wrong-type reason shows it: null, boolean `true`, integer `5`,
// floating point `1.5`, string "abc" (long texts cut), sequence, map.
std::string found_value(const nlohmann::json& value);

Read<std::string> read_one(std::string_view command, const nlohmann::json& args, const Text& kind);
Read<std::optional<std::string>> read_one(std::string_view command, const nlohmann::json& args,
                                          const OptionalText& kind);
Read<bool> read_one(std::string_view command, const nlohmann::json& args, const Boolean& kind);
Read<const nlohmann::json*> read_one(std::string_view command, const nlohmann::json& args, const AnyValue& kind);

// A record reader's error as the reason of an argument error: its message, then
// the field it arose in ("..., for key `providers.openai.name`").
std::string record_reason(const formats::ReadError& error);

// The member under `key`, or null when it is absent or `args` is not an object.
const nlohmann::json* find_key(const nlohmann::json& args, std::string_view key);
std::string missing_key_reason(std::string_view command, std::string_view key);

template <typename T>
Read<T> read_one(std::string_view command, const nlohmann::json& args, const Record<T>& kind) {
    const nlohmann::json* value = find_key(args, kind.key);
    if (value == nullptr) return std::unexpected(error_text(command, kind.key, missing_key_reason(command, kind.key)));
    auto record = kind.read(*value);
    if (!record) return std::unexpected(error_text(command, kind.key, record.error()));
    return std::move(*record);
}

// Every key in order; stops at the first failure.
template <typename... Kinds>
Read<std::tuple<typename Kinds::Value...>> read(std::string_view command, const nlohmann::json& args,
                                                const Kinds&... kinds) {
    std::tuple<std::optional<typename Kinds::Value>...> slots;
    std::string error;
    auto step = [&](const auto& kind, auto& slot) {
        auto value = read_one(command, args, kind);
        if (!value) {
            error = std::move(value.error());
            return false;
        }
        slot = std::move(*value);
        return true;
    };
    auto all = [&]<std::size_t... I>(std::index_sequence<I...>) {
        auto kind_list = std::tie(kinds...);
        return (step(std::get<I>(kind_list), std::get<I>(slots)) && ...);
    };
    if (!all(std::index_sequence_for<Kinds...>{})) return std::unexpected(std::move(error));
    return std::apply([](auto&... slot) { return std::tuple<typename Kinds::Value...>(std::move(*slot)...); },
                      slots);
}

}  // namespace varnel::commands::args
