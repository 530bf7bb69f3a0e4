#pragma once
// Reading one YAML document into a tree that keeps the document's order.
//
// Scalars are resolved by the YAML 1.2 core schema: plain "null", "Null", "NULL",
// "~" and the empty node are null; "true"/"false" in three letter cases are
// booleans; decimal, "0o" and "0x" integers; decimal floats with ".inf" and
// ".nan"; everything else, and every quoted scalar, is a text ("yes" and "on"
// stay texts). The standard tags !!str, !!int, !!float, !!bool, !!null, !!seq and
// !!map type their node; any other tag gives a Tagged node whose scalar content
// is kept as a text.
//
// The reader refuses what would let a clipboard text exhaust memory or the stack:
// nesting deeper than `kMaxDepth`; aliases whose copies, counted in bytes as they
// come, would pass the output cap or `kMaxAliasGrowth` times the text's size (a
// billion laughs is refused after its first megabyte); and aliases to a node that
// contains them. The
// parsing itself (libfyaml's event parser, whose error paths have memory faults)
// runs in the helper program `kHelperProgram` beside the running program, under
// caps on its memory and processor time; the reader applies its caps to the events
// the helper sends, and a helper that crashes or passes a cap is a refusal of the
// text. It also refuses a repeated mapping key, more than one document, a byte
// order mark inside the document and the C0 control characters YAML allows nowhere
// (NUL, ESC, ...). Its descriptions of faults say what is wrong and where, and
// never quote the text.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::formats::yaml {

inline constexpr std::size_t kMaxDepth = 128;
inline constexpr std::size_t kMaxAliasGrowth = 64;
inline constexpr const char* kHelperProgram = "varnel-yaml";

struct Member;

struct Node {
    enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Sequence, Mapping, Tagged };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    std::uint64_t unsigned_integer = 0;  // Unsigned: integers above the signed 64-bit range
    double number = 0;
    std::string text;             // String: the text; Tagged: the tag as read ("!point", "tag:yaml.org,2002:set")
    std::vector<Node> items;      // Sequence: the elements; Tagged: exactly one, the tagged value
    std::vector<Member> members;  // Mapping, in document order
    std::size_t line = 0;         // where the node starts, from 1
    std::size_t column = 0;
};

struct Member {
    Node key;
    Node value;
};

// An empty text (no document at all) reads as null. On a fault, a description such
// as "line 2, column 1: duplicate mapping key".
std::expected<Node, std::string> read(std::string_view text);

namespace detail {

// The same reading without the shortcut JSON texts take past the YAML parser.
std::expected<Node, std::string> read_as_yaml(std::string_view text);

}  // namespace detail

}  // namespace varnel::formats::yaml
