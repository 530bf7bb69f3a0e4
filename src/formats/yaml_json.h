#pragma once
// A YAML tree as JSON text, in the document's order. Null, booleans, integers and
// texts map to themselves; a float that is infinite or not a number becomes null;
// a Tagged node becomes an object with one member whose key is the tag with one
// leading "!" ("!point"). Mapping keys that are texts stay as they are; boolean,
// integer and finite float keys become their text ("true", "42", "1.5"); any other
// key has no JSON form and fails the conversion.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "formats/json_writer.h"
#include "formats/yaml_reader.h"

namespace varnel::formats::yaml {

std::expected<std::string, std::string> to_json(const Node& node, json::Layout layout);

// A mapping key's JSON text; nothing for a key with no JSON form, with `error`
// saying which.
std::optional<std::string> json_key(const Node& key, std::string& error);
// The key of the one-member object that stands for a tagged node.
std::string json_tag(std::string_view tag);

// The same, streamed as the next value of `out`. On a key with no JSON form, false,
// with `error` saying which; what was written by then stays in `out`.
bool write_json(json::Writer& out, const Node& node, std::string& error);

// A fault of `read_as_json`: in the reading (the text is not valid YAML), in the
// conversion (a key with no JSON form), worded as `read` and `to_json` word them,
// or the parser's helper program could not be started.
struct JsonFault {
    enum class Stage { Read, Convert, Unavailable };
    Stage stage;
    std::string message;
};

// `to_json(read(text))` without the tree in between: the text is written as it is
// read, and only what must be kept (mapping keys, anchored nodes) is held. A read
// fault anywhere wins over a conversion fault, as it does with the two steps.
// (It lives with the reader, whose caps and checks it shares.)
std::expected<std::string, JsonFault> read_as_json(std::string_view text, json::Layout layout);

}  // namespace varnel::formats::yaml
