/*
 * Walks a YAML tree recursively and sends each node to a JSON writer as it is met. Mapping keys
 * take a path of their own, because JSON allows only texts there; they are the one thing that can
 * fail. A failure leaves its message in the caller's `error` and passes up as false through every
 * level.
 */
#include "formats/yaml_json.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "formats/float_text.h"

namespace varnel::formats::yaml {
namespace {

// Worded for the keys that `key_text` turns down, which is why a float is called non-finite here.
std::string_view kind_text(const Node& node) {
    switch (node.kind) {
        case Node::Kind::Null: return "a null";
        case Node::Kind::Float: return "a non-finite float";
        case Node::Kind::Sequence: return "a sequence";
        case Node::Kind::Mapping: return "a mapping";
        case Node::Kind::Tagged: return "a tagged node";
        default: return "a";
    }
}

std::optional<std::string> key_text(const Node& key) {
    switch (key.kind) {
        case Node::Kind::String: return key.text;
        case Node::Kind::Boolean: return key.boolean ? "true" : "false";
        case Node::Kind::Integer: return std::to_string(key.integer);
        case Node::Kind::Unsigned: return std::to_string(key.unsigned_integer);
        case Node::Kind::Float:
            // An infinite or NaN key is refused, though the same float as a value is written as
            // null.
            if (std::isfinite(key.number)) return format_float(key.number);
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace

std::string json_tag(std::string_view tag) {
    // Drops all leading "!" and puts one back: "!!point" and "point" both give "!point". For a tag
    // of nothing but "!" the search finds no position, and the minimum turns that into the end of
    // the text, where `substr` is still valid.
    std::size_t start = std::min(tag.find_first_not_of('!'), tag.size());
    std::string key = "!";
    key.append(tag.substr(start));
    return key;
}

std::optional<std::string> json_key(const Node& key, std::string& error) {
    auto name = key_text(key);
    // `error` is set only on failure and otherwise left as it was.
    if (!name) {
        error = fmt::format("line {}, column {}: {} mapping key has no JSON form", key.line, key.column, kind_text(key));
    }
    return name;
}

bool write_json(json::Writer& out, const Node& node, std::string& error) {
    switch (node.kind) {
        case Node::Kind::Null: out.null(); return true;
        case Node::Kind::Boolean: out.boolean(node.boolean); return true;
        case Node::Kind::Integer: out.integer(node.integer); return true;
        case Node::Kind::Unsigned: out.unsigned_integer(node.unsigned_integer); return true;
        case Node::Kind::Float: out.number(node.number); return true;  // non-finite gives null
        case Node::Kind::String: out.string(node.text); return true;
        case Node::Kind::Sequence:
            out.begin_array();
            for (const auto& item : node.items) {
                if (!write_json(out, item, error)) return false;
            }
            out.end_array();
            return true;
        case Node::Kind::Mapping:
            out.begin_object();
            for (const auto& member : node.members) {
                // Converted before anything of the member is written, so a refused key leaves no
                // trace of itself in the output.
                auto name = json_key(member.key, error);
                if (!name) return false;
                out.key(*name);
                if (!write_json(out, member.value, error)) return false;
            }
            out.end_object();
            return true;
        case Node::Kind::Tagged:
            // Relies on a tagged node having its value as the first item. The tag !point on [1, 2]
            // gives {"!point": [1, 2]}.
            out.begin_object();
            out.key(json_tag(node.text));
            if (!write_json(out, node.items.front(), error)) return false;
            out.end_object();
            return true;
    }
    return true;
}

std::expected<std::string, std::string> to_json(const Node& node, json::Layout layout) {
    json::Writer out(layout);
    std::string error;
    // On failure the writer still has open arrays or objects; its partial text is dropped with it.
    if (!write_json(out, node, error)) return std::unexpected(error);
    return out.take();
}

}  // namespace varnel::formats::yaml
