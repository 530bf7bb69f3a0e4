#include "support/yaml_reader.h"

#include <fmt/format.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/mark.h>
#include <yaml-cpp/parser.h>

#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <map>
#include <optional>
#include <streambuf>
#include <unordered_set>

#include "support/debug_text.h"
#include "support/float_text.h"
#include "support/number_syntax.h"
#include "support/utf8.h"

namespace varnel::support::yaml {
namespace {

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// A fault found by the tree builder; thrown through the parser, caught in `read`.
struct Fault {
    std::string message;
};

std::string at(std::size_t line, std::size_t column) { return fmt::format("line {}, column {}: ", line, column); }

std::string at(const YAML::Mark& mark) {
    if (mark.is_null()) return {};
    return at(static_cast<std::size_t>(mark.line) + 1, static_cast<std::size_t>(mark.column) + 1);
}

// The parser reads from a stream; this one reads the text in place, without a copy.
class ViewBuffer : public std::streambuf {
public:
    explicit ViewBuffer(std::string_view text) {
        char* begin = const_cast<char*>(text.data());
        setg(begin, begin, begin + text.size());
    }
};

// ---- Scalar resolution (YAML 1.2 core schema) ----

bool is_digit(char c) { return c >= '0' && c <= '9'; }

Node make(Node::Kind kind) {
    Node node;
    node.kind = kind;
    return node;
}

Node make_float(double value) {
    Node node = make(Node::Kind::Float);
    node.number = value;
    return node;
}

std::optional<Node> core_null(std::string_view v) {
    if (v.empty() || v == "~" || v == "null" || v == "Null" || v == "NULL") return make(Node::Kind::Null);
    return std::nullopt;
}

std::optional<Node> core_bool(std::string_view v) {
    Node node = make(Node::Kind::Boolean);
    if (v == "true" || v == "True" || v == "TRUE") {
        node.boolean = true;
        return node;
    }
    if (v == "false" || v == "False" || v == "FALSE") return node;
    return std::nullopt;
}

// "0o17" or "0x1F"; a value beyond 64 bits becomes a float.
std::optional<Node> radix_int(std::string_view digits, unsigned radix) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    double approximate = 0;
    bool overflow = false;
    for (char c : digits) {
        unsigned d;
        if (is_digit(c)) d = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
        if (d >= radix) return std::nullopt;
        approximate = approximate * radix + d;
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / radix) overflow = true;
        value = value * radix + d;
    }
    if (overflow) return make_float(approximate);
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        Node node = make(Node::Kind::Integer);
        node.integer = static_cast<std::int64_t>(value);
        return node;
    }
    Node node = make(Node::Kind::Unsigned);
    node.unsigned_integer = value;
    return node;
}

std::optional<Node> core_int(std::string_view v) {
    if (v.starts_with("0o")) return radix_int(v.substr(2), 8);
    if (v.starts_with("0x")) return radix_int(v.substr(2), 16);
    std::string_view digits = v;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (!is_digit(c)) return std::nullopt;
    }
    if (v[0] == '-') {
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
        (void)end;
        if (ec != std::errc()) return make_float(*parse_decimal_float(v));
        Node node = make(Node::Kind::Integer);
        node.integer = value;
        return node;
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    if (ec != std::errc()) return make_float(*parse_decimal_float(digits));
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        Node node = make(Node::Kind::Integer);
        node.integer = static_cast<std::int64_t>(value);
        return node;
    }
    Node node = make(Node::Kind::Unsigned);
    node.unsigned_integer = value;
    return node;
}

// [-+]? ( \.[0-9]+ | [0-9]+ ( \.[0-9]* )? ) ( [eE] [-+]? [0-9]+ )?, [-+]?\.inf, \.nan
std::optional<Node> core_float(std::string_view v) {
    std::string_view body = v;
    bool negative = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF") {
        return make_float(negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity());
    }
    if (v == ".nan" || v == ".NaN" || v == ".NAN") return make_float(std::numeric_limits<double>::quiet_NaN());
    std::size_t i = 0, digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        while (i < body.size() && is_digit(body[i])) ++i, ++fraction;
        if (digits == 0 && fraction == 0) return std::nullopt;
    } else if (digits == 0) {
        return std::nullopt;
    }
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < body.size() && is_digit(body[i])) ++i, ++exponent;
        if (exponent == 0) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    return make_float(*parse_decimal_float(v));
}

Node resolve_plain(std::string_view v) {
    if (auto node = core_null(v)) return *node;
    if (auto node = core_bool(v)) return *node;
    if (auto node = core_int(v)) return *node;
    if (auto node = core_float(v)) return *node;
    Node node = make(Node::Kind::String);
    node.text = std::string(v);
    return node;
}

// ---- Keys ----

void append_canonical(std::string& out, const Node& node) {
    switch (node.kind) {
        case Node::Kind::Null: out += 'n'; break;
        case Node::Kind::Boolean: out += node.boolean ? "b1" : "b0"; break;
        case Node::Kind::Integer: out += 'i' + std::to_string(node.integer); break;
        case Node::Kind::Unsigned: out += 'i' + std::to_string(node.unsigned_integer); break;
        case Node::Kind::Float:
            out += 'f';
            if (std::isfinite(node.number)) append_float(out, node.number);
            else out += std::isnan(node.number) ? "nan" : (node.number < 0 ? "-inf" : "inf");
            break;
        case Node::Kind::String: out += fmt::format("s{}:", node.text.size()) + node.text; break;
        case Node::Kind::Sequence:
            out += '[';
            for (const auto& item : node.items) append_canonical(out, item);
            out += ']';
            break;
        case Node::Kind::Mapping:
            out += '{';
            for (const auto& member : node.members) {
                append_canonical(out, member.key);
                append_canonical(out, member.value);
            }
            out += '}';
            break;
        case Node::Kind::Tagged:
            out += fmt::format("t{}:", node.text.size()) + node.text;
            append_canonical(out, node.items.front());
            break;
    }
}

std::string describe_key(const Node& key) {
    switch (key.kind) {
        case Node::Kind::String: return " " + debug_quote(key.text);
        case Node::Kind::Integer: return " " + std::to_string(key.integer);
        case Node::Kind::Boolean: return key.boolean ? " true" : " false";
        case Node::Kind::Null: return " null";
        default: return {};
    }
}

// ---- Building the tree from parser events ----

class TreeBuilder : public YAML::EventHandler {
public:
    Node take_root() { return documents_ == 0 ? make(Node::Kind::Null) : std::move(root_); }

    void OnDocumentStart(const YAML::Mark& mark) override {
        if (++documents_ > 1) throw Fault{at(mark) + "a second document; only one is allowed"};
    }
    void OnDocumentEnd() override {}

    void OnNull(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        add(positioned(make(Node::Kind::Null), mark), 1, 0, anchor);
    }

    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        auto found = anchors_.find(anchor);
        if (found == anchors_.end()) throw Fault{at(mark) + "an alias to the node that contains it"};
        const Anchored& target = found->second;
        alias_nodes_ += target.nodes;
        if (alias_nodes_ > kMaxAliasNodes) {
            throw Fault{at(mark) + fmt::format("aliases expand to more than {} nodes", kMaxAliasNodes)};
        }
        if (depth_ + target.height > kMaxDepth) throw Fault{at(mark) + too_deep()};
        add(target.node, target.nodes, target.height, 0);
    }

    void OnScalar(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& value) override {
        Node node = positioned(scalar(mark, tag, utf8::is_valid(value) ? value : repaired(mark, value)), mark);
        std::size_t height = node.kind == Node::Kind::Tagged ? 1 : 0;
        add(std::move(node), 1, height, anchor);
    }

    void OnSequenceStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        open(mark, tag, anchor, Node::Kind::Sequence);
    }
    void OnSequenceEnd() override { close(); }

    void OnMapStart(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        open(mark, tag, anchor, Node::Kind::Mapping);
    }
    void OnMapEnd() override { close(); }

private:
    struct Anchored {
        Node node;
        std::size_t nodes;
        std::size_t height;
    };

    struct Frame {
        Node node;
        std::string tag;  // a tag that wraps the collection in a Tagged node
        YAML::anchor_t anchor = 0;
        std::size_t weight = 1;  // levels this frame adds: 2 when tagged
        std::size_t nodes = 1;
        std::size_t height = 1;
        std::optional<Node> key;
        std::unordered_set<std::string> keys;
    };

    static std::string too_deep() { return fmt::format("nesting deeper than {} levels", kMaxDepth); }

    // The parser writes the escapes "\\N" and "\\_" as the single bytes 0x85 and 0xA0
    // instead of the UTF-8 of U+0085 and U+00A0; nothing else can be invalid in a
    // scalar of a valid text.
    static std::string repaired(const YAML::Mark& mark, const std::string& value) {
        std::string out;
        std::size_t pos = 0;
        while (pos < value.size()) {
            std::size_t start = pos;
            char32_t cp = utf8::decode_next(value, pos);
            auto byte = static_cast<unsigned char>(value[start]);
            if (cp == utf8::kReplacement && pos - start == 1 && (byte == 0x85 || byte == 0xA0)) cp = byte;
            else if (cp == utf8::kReplacement && value.compare(start, pos - start, "\xEF\xBF\xBD") != 0)
                throw Fault{at(mark) + "a scalar that is not valid UTF-8"};
            utf8::append(out, cp);
        }
        return out;
    }

    static Node positioned(Node node, const YAML::Mark& mark) {
        node.line = static_cast<std::size_t>(mark.line) + 1;
        node.column = static_cast<std::size_t>(mark.column) + 1;
        return node;
    }

    static Node tagged(std::string tag, Node value) {
        Node node = make(Node::Kind::Tagged);
        node.line = value.line;
        node.column = value.column;
        node.text = std::move(tag);
        node.items.push_back(std::move(value));
        return node;
    }

    static Node scalar(const YAML::Mark& mark, const std::string& tag, const std::string& value) {
        if (tag == "?") return resolve_plain(value);
        if (tag == "!" || tag == std::string(kCoreTagPrefix) + "str") {
            Node node = make(Node::Kind::String);
            node.text = value;
            return node;
        }
        if (tag.starts_with(kCoreTagPrefix)) {
            std::string_view type = std::string_view(tag).substr(kCoreTagPrefix.size());
            std::optional<Node> node;
            if (type == "null") node = core_null(value);
            else if (type == "bool") node = core_bool(value);
            else if (type == "int") node = core_int(value);
            else if (type == "float") {
                node = core_float(value);
                if (!node) {
                    if (auto whole = core_int(value)) {
                        node = make_float(whole->kind == Node::Kind::Integer    ? static_cast<double>(whole->integer)
                                          : whole->kind == Node::Kind::Unsigned ? static_cast<double>(whole->unsigned_integer)
                                                                                : whole->number);
                    }
                }
            } else if (type == "seq" || type == "map") {
                throw Fault{at(mark) + "the tag !!" + std::string(type) + " on a scalar"};
            } else {
                Node text = make(Node::Kind::String);
                text.text = value;
                return tagged(tag, std::move(text));
            }
            if (!node) throw Fault{at(mark) + debug_quote(value) + " is not a valid !!" + std::string(type)};
            return *node;
        }
        Node text = make(Node::Kind::String);
        text.text = value;
        return tagged(tag, std::move(text));
    }

    void open(const YAML::Mark& mark, const std::string& tag, YAML::anchor_t anchor, Node::Kind kind) {
        Frame frame;
        frame.node = positioned(make(kind), mark);
        frame.anchor = anchor;
        std::string_view own = kind == Node::Kind::Sequence ? "seq" : "map";
        if (tag.starts_with(kCoreTagPrefix)) {
            std::string_view type = std::string_view(tag).substr(kCoreTagPrefix.size());
            if (type == "str" || type == "int" || type == "float" || type == "bool" || type == "null" ||
                ((type == "seq" || type == "map") && type != own)) {
                throw Fault{at(mark) + "the tag !!" + std::string(type) + " on a " +
                            (kind == Node::Kind::Sequence ? "sequence" : "mapping")};
            }
            if (type != own) frame.tag = tag;
        } else if (tag != "?" && tag != "!") {
            frame.tag = tag;
        }
        if (!frame.tag.empty()) {
            frame.weight = 2;
            frame.height = 2;
        }
        if (depth_ + frame.weight > kMaxDepth) throw Fault{at(mark) + too_deep()};
        depth_ += frame.weight;
        stack_.push_back(std::move(frame));
    }

    void close() {
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        depth_ -= frame.weight;
        Node node = frame.tag.empty() ? std::move(frame.node) : tagged(std::move(frame.tag), std::move(frame.node));
        add(std::move(node), frame.nodes, frame.height, frame.anchor);
    }

    void add(Node node, std::size_t nodes, std::size_t height, YAML::anchor_t anchor) {
        if (anchor != 0) anchors_[anchor] = Anchored{node, nodes, height};
        if (stack_.empty()) {
            root_ = std::move(node);
            return;
        }
        Frame& parent = stack_.back();
        parent.nodes += nodes;
        parent.height = std::max(parent.height, height + parent.weight);
        if (parent.node.kind == Node::Kind::Sequence) {
            parent.node.items.push_back(std::move(node));
            return;
        }
        if (!parent.key) {
            std::string canonical;
            append_canonical(canonical, node);
            if (!parent.keys.insert(std::move(canonical)).second) {
                throw Fault{at(node.line, node.column) + "duplicate mapping key" + describe_key(node)};
            }
            parent.key = std::move(node);
            return;
        }
        parent.node.members.push_back(Member{std::move(*parent.key), std::move(node)});
        parent.key.reset();
    }

    Node root_;
    int documents_ = 0;
    std::vector<Frame> stack_;
    std::size_t depth_ = 0;
    std::map<YAML::anchor_t, Anchored> anchors_;
    std::size_t alias_nodes_ = 0;
};

// YAML streams hold only printable characters: no C0 controls but tab and line
// breaks, no DEL, no C1 controls but NEL, no U+FFFE or U+FFFF.
std::optional<std::string> check_characters(std::string_view text) {
    if (auto bad = utf8::first_invalid(text)) return fmt::format("invalid UTF-8 at byte {}", *bad);
    std::size_t line = 1, column = 1;
    for (auto [cp, offset, length] : utf8::CodePoints(text)) {
        (void)offset, (void)length;
        bool allowed = cp == '\t' || cp == '\n' || cp == '\r' || (cp >= 0x20 && cp < 0x7F) || cp == 0x85 ||
                       (cp >= 0xA0 && cp != 0xFFFE && cp != 0xFFFF);
        if (!allowed) return at(line, column) + fmt::format("the character U+{:04X} is not allowed", static_cast<unsigned>(cp));
        if (cp == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<Node, std::string> read(std::string_view text) {
    if (auto fault = check_characters(text)) return std::unexpected(*fault);
    ViewBuffer buffer(text);
    std::istream stream(&buffer);
    TreeBuilder builder;
    try {
        YAML::Parser parser(stream);
        // The second call fails in the builder if a second document follows.
        if (parser.HandleNextDocument(builder)) parser.HandleNextDocument(builder);
    } catch (const Fault& fault) {
        return std::unexpected(fault.message);
    } catch (const YAML::Exception& error) {
        return std::unexpected(at(error.mark) + error.msg);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
    return builder.take_root();
}

}  // namespace varnel::support::yaml
