/*
 * Reads single arguments out of a command's JSON and words the errors for those that do not fit.
 * Each read_one overload looks its key up with find_key, checks the JSON type and returns either
 * the value or a finished message. That message is built in layers: found_value describes what was
 * there, type_reason adds what was expected, and error_text puts the key and command in front.
 */
#include "commands/args.h"

#include <fmt/format.h>

#include <cmath>

#include "base/debug_text.h"
#include "formats/float_text.h"

namespace varnel::commands::args {

namespace {

constexpr std::size_t kQuotedTextLimit = 60;

std::string type_reason(const nlohmann::json& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found_value(found), expected);
}

}  // namespace

std::string error_text(std::string_view command, std::string_view key, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
    return fmt::format("command {} missing required key {}", command, key);
}

// Strings are quoted through debug_quote_cut with a limit, while arrays and objects are named by
// kind alone, so large input does not flood the message. The number 7 where text is due ends up as
// "invalid type: integer `7`, expected a string".
std::string found_value(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null: return "null";
        case Type::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case Type::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        // The parser stores non-negative integers as unsigned and negative ones as signed, so 5
        // lands here and -5 in the case above.
        case Type::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Type::number_float: {
            double number = value.get<double>();
            // A parsed document holds only finite numbers; a value built in code may not.
            return fmt::format("floating point `{}`", std::isfinite(number) ? formats::format_float(number)
                                                                           : fmt::format("{}", number));
        }
        case Type::string:
            return "string " + base::debug_quote_cut(value.get_ref<const std::string&>(), kQuotedTextLimit);
        case Type::array: return "sequence";
        case Type::object: return "map";
        case Type::binary: return "byte array";
        case Type::discarded: break;
    }
    return "value";
}

// An empty path means the error concerns the record as a whole. Message "bad" at path "model"
// gives "bad, for key `model`".
std::string record_reason(const formats::ReadError& error) {
    if (error.path.empty()) return error.message;
    return fmt::format("{}, for key `{}`", error.message, error.path);
}

const nlohmann::json* find_key(const nlohmann::json& args, std::string_view key) {
    // Arguments that are not an object hold no keys, so required ones are then reported as missing
    // and optional ones read as absent.
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

Read<std::string> read_one(std::string_view command, const nlohmann::json& args, const Text& kind) {
    const nlohmann::json* value = find_key(args, kind.key);
    if (value == nullptr) return std::unexpected(error_text(command, kind.key, missing_key_reason(command, kind.key)));
    if (!value->is_string()) return std::unexpected(error_text(command, kind.key, type_reason(*value, "a string")));
    return value->get<std::string>();
}

Read<std::optional<std::string>> read_one(std::string_view command, const nlohmann::json& args,
                                          const OptionalText& kind) {
    const nlohmann::json* value = find_key(args, kind.key);
    // An absent key and an explicit null mean the same here; an empty string is still a value.
    if (value == nullptr || value->is_null()) return std::optional<std::string>();
    if (!value->is_string()) return std::unexpected(error_text(command, kind.key, type_reason(*value, "a string")));
    return std::optional(value->get<std::string>());
}

Read<bool> read_one(std::string_view command, const nlohmann::json& args, const Boolean& kind) {
    const nlohmann::json* value = find_key(args, kind.key);
    if (value == nullptr) return std::unexpected(error_text(command, kind.key, missing_key_reason(command, kind.key)));
    // Nothing is converted: 0, 1 and "true" are refused.
    if (!value->is_boolean()) return std::unexpected(error_text(command, kind.key, type_reason(*value, "a boolean")));
    return value->get<bool>();
}

// An explicit null counts as present. The pointer refers into `args`, so it is valid only while
// that document lives unchanged.
Read<const nlohmann::json*> read_one(std::string_view command, const nlohmann::json& args, const AnyValue& kind) {
    const nlohmann::json* value = find_key(args, kind.key);
    if (value == nullptr) return std::unexpected(error_text(command, kind.key, missing_key_reason(command, kind.key)));
    return value;
}

}  // namespace varnel::commands::args
