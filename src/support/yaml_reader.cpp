#include "support/yaml_reader.h"

#include <fmt/format.h>
#include <libfyaml.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include "support/json_writer.h"
#include "support/utf8.h"
#include "support/yaml_json.h"
#include "support/yaml_schema.h"
#include "support/yaml_tokens.h"

namespace varnel::support::yaml {
namespace {

// Tokens the parser may be handed past its last event before the read is refused
// (each costs it a few hundred bytes while it waits to see whether they form a key).
constexpr std::size_t kMaxPendingTokens = 65536;
constexpr std::size_t kFeedChunk = 16384;

// A fault found while building the tree; thrown out of the event loop, caught in `read`.
struct Fault {
    std::string message;
};

std::string at(std::size_t line, std::size_t column) { return fmt::format("line {}, column {}: ", line, column); }

// The position of a byte offset as the parser gives it, both from 1: lines end at
// "\r\n", "\r" or "\n", columns count characters, and a byte order mark takes no column.
struct Position {
    std::size_t line, column;
};
Position position_of(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t line_start = text.starts_with("\xEF\xBB\xBF") && offset >= 3 ? 3 : 0;
    for (std::size_t i = text.find_first_of("\r\n"); i < offset; i = text.find_first_of("\r\n", i + 1)) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        ++line;
        line_start = i + 1;
    }
    std::size_t column = 1;
    for (std::size_t i = line_start; i < offset; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    }
    return {line, column};
}

std::string at_offset(std::string_view text, std::size_t offset) {
    auto [line, column] = position_of(text, offset);
    return at(line, column);
}

std::string too_deep() { return fmt::format("nesting deeper than {} levels", kMaxDepth); }

Node make(Node::Kind kind) {
    Node node;
    node.kind = kind;
    return node;
}

// ---- Keys ----

// Whether two keys are the same node: same kind and value, collections member by
// member. Floats compare by value, except that NaN equals NaN and -0.0 is not 0.0.
bool same_key(const Node& a, const Node& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Node::Kind::Null: return true;
        case Node::Kind::Boolean: return a.boolean == b.boolean;
        case Node::Kind::Integer: return a.integer == b.integer;
        case Node::Kind::Unsigned: return a.unsigned_integer == b.unsigned_integer;
        case Node::Kind::Float:
            if (std::isnan(a.number) || std::isnan(b.number)) return std::isnan(a.number) && std::isnan(b.number);
            return a.number == b.number && std::signbit(a.number) == std::signbit(b.number);
        case Node::Kind::String: return a.text == b.text;
        case Node::Kind::Tagged:
            return a.text == b.text && same_key(a.items.front(), b.items.front());
        case Node::Kind::Sequence:
            return std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(), same_key);
        case Node::Kind::Mapping:
            return std::equal(a.members.begin(), a.members.end(), b.members.begin(), b.members.end(),
                              [](const Member& x, const Member& y) { return same_key(x.key, y.key) && same_key(x.value, y.value); });
    }
    return false;
}

// A hash consistent with `same_key`, for mappings with many members.
std::size_t key_hash(const Node& node) {
    std::size_t h = static_cast<std::size_t>(node.kind) * 0x9E3779B97F4A7C15ull;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    switch (node.kind) {
        case Node::Kind::Null: break;
        case Node::Kind::Boolean: mix(node.boolean); break;
        case Node::Kind::Integer: mix(static_cast<std::size_t>(node.integer)); break;
        case Node::Kind::Unsigned: mix(static_cast<std::size_t>(node.unsigned_integer)); break;
        case Node::Kind::Float: mix(std::isnan(node.number) ? 0 : std::hash<double>{}(node.number)); break;
        case Node::Kind::String: mix(std::hash<std::string>{}(node.text)); break;
        case Node::Kind::Tagged:
            mix(std::hash<std::string>{}(node.text));
            mix(key_hash(node.items.front()));
            break;
        case Node::Kind::Sequence:
            for (const auto& item : node.items) mix(key_hash(item));
            break;
        case Node::Kind::Mapping:
            for (const auto& member : node.members) {
                mix(key_hash(member.key));
                mix(key_hash(member.value));
            }
            break;
    }
    return h;
}

// ---- The tree, built from a stream of nodes ----

// Opens and closes collections and places values, checking the depth cap and
// repeated keys; the YAML and the JSON front ends both feed it. Given a writer, it
// writes values as they are placed instead of building the tree: only mapping keys
// (for the check), keys that are collections, and anchored nodes are built.
class TreeBuilder {
public:
    struct Where {
        std::size_t line = 0, column = 0;
    };

    TreeBuilder() = default;
    explicit TreeBuilder(json::Writer& out) : out_(&out) {}

    Node take_root() { return std::move(root_); }
    std::size_t depth() const { return depth_; }
    // Streaming: the first key met that has no JSON form, if any.
    const std::optional<std::string>& conversion_fault() const { return conversion_fault_; }

    // `weight` is 2 for a collection wrapped in a tag: the tag is a level of its own.
    void open(Node node, std::string tag, std::size_t weight, std::optional<std::string> anchor) {
        if (depth_ + weight > kMaxDepth) throw Fault{at(node.line, node.column) + too_deep()};
        depth_ += weight;
        Frame frame;
        frame.streamed = out_ && !anchor && next_is_streamed_value();
        if (frame.streamed && writing()) {
            if (!tag.empty()) {
                out_->begin_object();
                out_->key(json_tag(tag));
            }
            if (node.kind == Node::Kind::Sequence) {
                out_->begin_array();
            } else {
                out_->begin_object();
            }
        }
        frame.node = std::move(node);
        frame.tag = std::move(tag);
        frame.weight = frame.height = weight;
        frame.anchor = std::move(anchor);
        if (frame.anchor) {
            anchors_.erase(*frame.anchor);  // a later definition replaces an earlier one
            ++open_anchors_[*frame.anchor];
        }
        stack_.push_back(std::move(frame));
    }

    void close() {
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        depth_ -= frame.weight;
        if (frame.anchor && --open_anchors_[*frame.anchor] == 0) open_anchors_.erase(*frame.anchor);
        if (frame.streamed) {
            if (writing()) {
                if (frame.node.kind == Node::Kind::Sequence) {
                    out_->end_array();
                } else {
                    out_->end_object();
                }
                if (!frame.tag.empty()) out_->end_object();
            }
            // Its parent streams too, and took it as a value; nothing counts its size.
            if (!stack_.empty()) stack_.back().key.reset();
            return;
        }
        Node node = frame.tag.empty() ? std::move(frame.node) : tagged(std::move(frame.tag), std::move(frame.node));
        add(std::move(node), frame.nodes, frame.height, frame.anchor);
    }

    void add(Node node, std::size_t nodes, std::size_t height, const std::optional<std::string>& anchor) {
        if (anchor) anchors_[*anchor] = Anchored{node, nodes, height};
        if (stack_.empty()) {
            if (out_) {
                emit(node);
            } else {
                root_ = std::move(node);
            }
            return;
        }
        Frame& parent = stack_.back();
        parent.nodes += nodes;
        parent.height = std::max(parent.height, height + parent.weight);
        if (parent.node.kind == Node::Kind::Sequence) {
            if (parent.streamed) {
                emit(node);
            } else {
                parent.node.items.push_back(std::move(node));
            }
            return;
        }
        if (!parent.key) {
            if (repeats_a_key(parent, node)) throw Fault{at(node.line, node.column) + "duplicate mapping key"};
            if (parent.streamed) {
                emit_key(node);
                parent.keys.push_back(std::move(node));
                parent.key.emplace();  // the value comes next
            } else {
                parent.key = std::move(node);
            }
            return;
        }
        if (parent.streamed) {
            emit(node);
        } else {
            parent.node.members.push_back(Member{std::move(*parent.key), std::move(node)});
        }
        parent.key.reset();
    }

    // A scalar without properties, typed by the core schema when plain. A text that
    // goes straight to the writer is written from the parser's buffer, with no node
    // made for it.
    void add_scalar(std::string_view value, bool plain, Where where) {
        auto typed = plain ? resolve_plain_typed(value) : std::nullopt;
        if (!typed && out_ && next_is_streamed_value()) {
            if (writing()) out_->string(value);
            if (!stack_.empty()) {
                ++stack_.back().nodes;
                stack_.back().key.reset();
            }
            return;
        }
        Node node;
        if (typed) {
            node = std::move(*typed);
        } else {
            node = make(Node::Kind::String);
            node.text = std::string(value);
        }
        node.line = where.line;
        node.column = where.column;
        add(std::move(node), 1, 0, std::nullopt);
    }

    // A copy of the anchored node, within the caps on expansion and depth.
    void alias(const std::string& name, Where where) {
        auto found = anchors_.find(name);
        if (found == anchors_.end()) {
            throw Fault{at(where.line, where.column) + (open_anchors_.contains(name)
                                                            ? "an alias to the node that contains it"
                                                            : "an alias to an anchor that is not defined")};
        }
        const Anchored& target = found->second;
        alias_nodes_ += target.nodes;
        if (alias_nodes_ > kMaxAliasNodes) {
            throw Fault{at(where.line, where.column) + fmt::format("aliases expand to more than {} nodes", kMaxAliasNodes)};
        }
        if (depth_ + target.height > kMaxDepth) throw Fault{at(where.line, where.column) + too_deep()};
        add(target.node, target.nodes, target.height, std::nullopt);
    }

    static Node tagged(std::string tag, Node value) {
        Node node = make(Node::Kind::Tagged);
        node.line = value.line;
        node.column = value.column;
        node.text = std::move(tag);
        node.items.push_back(std::move(value));
        return node;
    }

private:
    struct Anchored {
        Node node;
        std::size_t nodes;
        std::size_t height;
    };

    struct Frame {
        Node node;
        std::string tag;  // a tag that wraps the collection in a Tagged node
        std::optional<std::string> anchor;
        std::size_t weight = 1;  // levels this frame adds
        std::size_t nodes = 1;
        std::size_t height = 1;
        bool streamed = false;  // written as it comes; a streamed mapping keeps only its keys
        std::optional<Node> key;
        std::vector<Node> keys;  // a streamed mapping's keys so far
        std::unordered_multimap<std::size_t, std::size_t> key_index;  // key hash -> member, in large mappings
    };

    // Whether a node placed now goes straight to the writer: a value (not a key)
    // in a collection that streams, or the root.
    bool next_is_streamed_value() const {
        if (stack_.empty()) return true;
        const Frame& parent = stack_.back();
        return parent.streamed && (parent.node.kind == Node::Kind::Sequence || parent.key);
    }

    bool writing() const { return !conversion_fault_; }

    // After the first key with no JSON form nothing more is written; the reading
    // goes on, since a fault in the text further on wins.
    void emit(const Node& node) {
        if (!writing()) return;
        std::string error;
        if (!write_json(*out_, node, error)) conversion_fault_ = std::move(error);
    }

    void emit_key(const Node& key) {
        if (!writing()) return;
        std::string error;
        if (auto name = json_key(key, error)) {
            out_->key(*name);
        } else {
            conversion_fault_ = std::move(error);
        }
    }

    static const Node& key_of(const Frame& frame, std::size_t i) {
        return frame.streamed ? frame.keys[i] : frame.node.members[i].key;
    }

    // Small mappings are searched in place; large ones through an index of hashes.
    static bool repeats_a_key(Frame& frame, const Node& key) {
        static constexpr std::size_t kSearchedInPlace = 16;
        const std::size_t count = frame.streamed ? frame.keys.size() : frame.node.members.size();
        if (count < kSearchedInPlace) {
            for (std::size_t i = 0; i < count; ++i) {
                if (same_key(key_of(frame, i), key)) return true;
            }
            return false;
        }
        if (frame.key_index.empty()) {
            for (std::size_t i = 0; i < count; ++i) frame.key_index.emplace(key_hash(key_of(frame, i)), i);
        }
        std::size_t hash = key_hash(key);
        auto [first, last] = frame.key_index.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (same_key(key_of(frame, it->second), key)) return true;
        }
        frame.key_index.emplace(hash, count);
        return false;
    }

    json::Writer* out_ = nullptr;
    std::optional<std::string> conversion_fault_;
    Node root_;
    std::vector<Frame> stack_;
    std::size_t depth_ = 0;
    std::unordered_map<std::string, Anchored> anchors_;
    std::unordered_map<std::string, int> open_anchors_;
    std::size_t alias_nodes_ = 0;
};

// ---- JSON texts ----

// A JSON text is a YAML document, and most large flow-style YAML is JSON. The
// parser would hold all of a one-line JSON text as a possible key (hundreds of
// bytes per token), so JSON is read here, with the same result: members in
// document order, numbers resolved from their text by the core schema. Anything
// this does not take (a repeated key, nesting past the cap, a number out of
// range, any fault) is left to the YAML parser, which describes it.
class JsonFrontEnd {
public:
    using Json = nlohmann::json;

    explicit JsonFrontEnd(TreeBuilder& builder) : builder_(builder) {}

    // Whether the text was taken; the builder holds or has written the result.
    bool read(std::string_view text) {
        try {
            return Json::sax_parse(text.begin(), text.end(), this) && builder_.depth() == 0;
        } catch (const Fault&) {
            return false;
        }
    }

    bool null() { return scalar(make(Node::Kind::Null)); }
    bool boolean(bool value) {
        Node node = make(Node::Kind::Boolean);
        node.boolean = value;
        return scalar(std::move(node));
    }
    bool number_integer(Json::number_integer_t value) {
        Node node = make(Node::Kind::Integer);
        node.integer = value;
        return scalar(std::move(node));
    }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(resolve_plain(std::to_string(value))); }
    bool number_float(Json::number_float_t, const Json::string_t& text) { return scalar(resolve_plain(text)); }
    bool string(Json::string_t& value) {
        Node node = make(Node::Kind::String);
        node.text = std::move(value);
        return scalar(std::move(node));
    }
    bool binary(Json::binary_t&) { return false; }
    bool key(Json::string_t& name) { return string(name); }
    bool start_object(std::size_t) { return open(Node::Kind::Mapping); }
    bool start_array(std::size_t) { return open(Node::Kind::Sequence); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool scalar(Node node) {
        builder_.add(std::move(node), 1, 0, std::nullopt);
        return true;
    }
    bool open(Node::Kind kind) {
        builder_.open(make(kind), {}, 1, std::nullopt);
        return true;
    }
    bool close() {
        builder_.close();
        return true;
    }

    TreeBuilder& builder_;
};

// ---- YAML texts, through libfyaml ----

// The byte offset of a position the parser reports (a line and a column in
// characters, both from 0): its own offsets restart with every piece it is handed.
// Lines end where the parser ends them ("\r\n", "\r", "\n"), and also at the
// breaks only YAML 1.1 knows (NEL, LS, PS), which the parser counts only in a 1.1
// document: so the offset may fall behind the position, never run ahead of it.
// Positions come in order, so the search only moves forward.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {
        if (text_.starts_with("\xEF\xBB\xBF")) offset_ = 3;  // the parser does not count a byte order mark
    }

    std::size_t offset(std::size_t line, std::size_t column) {
        if (line < line_ || (line == line_ && column < column_)) return offset_;
        while (line_ < line) {
            std::size_t next = offset_;
            while (next < text_.size() && !is_break(next)) ++next;
            if (next == text_.size()) return offset_ = next;
            offset_ = next + break_length(text_, next);
            ++line_;
            column_ = 0;
        }
        while (column_ < column && offset_ < text_.size() && !is_break(offset_)) {
            ++offset_;
            while (offset_ < text_.size() && (static_cast<unsigned char>(text_[offset_]) & 0xC0) == 0x80) ++offset_;
            ++column_;
        }
        return offset_;
    }

    // The bytes of the line break at p, 0 when there is none.
    static std::size_t break_length(std::string_view text, std::size_t p) {
        if (text[p] == '\n') return 1;
        if (text[p] == '\r') return text.substr(p, 2) == "\r\n" ? 2 : 1;
        if (text.substr(p, 2) == "\xC2\x85") return 2;
        auto three = text.substr(p, 3);
        return three == "\xE2\x80\xA8" || three == "\xE2\x80\xA9" ? 3 : 0;
    }

private:
    // Tested on the first byte before the whole break: this runs once per byte.
    bool is_break(std::size_t p) const {
        char c = text_[p];
        return (c == '\n' || c == '\r' || c == '\xC2' || c == '\xE2') && break_length(text_, p) > 0;
    }

    std::string_view text_;
    std::size_t line_ = 0, column_ = 0, offset_ = 0;
};

// A ":" the parser must not be handed (see `find_faulty_colon`).
struct FaultyColon {
    std::size_t colon;  // where the text handed to the parser ends
    std::size_t tab;    // where the refusal points
};

// What the parser is handed, and where the reading stands.
struct Feed {
    std::string_view text;
    const TokenIndex& tokens;
    Cursor cursor{text};
    std::size_t given = 0;    // bytes handed to the parser
    std::size_t settled = 0;  // where its last event ended
    std::optional<FaultyColon> faulty_colon;
    bool cut_at_colon = false;  // the refusal is the one made for the library at `faulty_colon`
    std::optional<std::string> refusal;
};

ssize_t feed_parser(void* user, void* buffer, size_t wanted) {
    auto& feed = *static_cast<Feed*>(user);
    // A refusal ends the text for the parser (it spins on a read error).
    if (feed.refusal) return 0;
    std::size_t size = std::min({wanted, feed.text.size() - feed.given, kFeedChunk});
    if (size == 0) return 0;
    std::size_t end = feed.given + size;
    // Whether the text would end at `at` just after a "-" that follows a blank: there the
    // parser reads that "-" as an entry, and so makes the refusal below wherever a tab
    // and an open key come before it, though the text goes on and it is none.
    auto ends_on_entry = [&](std::size_t at) {
        return at >= 2 && at < feed.text.size() && feed.text[at - 1] == '-' &&
               (feed.text[at - 2] == ' ' || feed.text[at - 2] == '\t');
    };
    // Ends the parser's text, after one more byte where it would end on such a "-".
    auto refuse = [&](std::string message) -> ssize_t {
        if (ends_on_entry(feed.given)) {
            std::memcpy(buffer, feed.text.data() + feed.given, 1);
            ++feed.given;
            return 1;
        }
        feed.refusal = std::move(message);
        return 0;
    };
    if (auto deep = feed.tokens.too_deep(); deep && *deep < end) return refuse(at_offset(feed.text, *deep) + too_deep());
    // The library's own wording for this refusal, which it cannot survive making. The
    // text up to the ":" is handed over first (short of a "-" just before it), so that
    // a fault of its own there shows.
    if (feed.faulty_colon && feed.faulty_colon->colon < end) {
        std::size_t stop = feed.faulty_colon->colon - (ends_on_entry(feed.faulty_colon->colon) ? 1 : 0);
        if (feed.given >= stop) {
            feed.cut_at_colon = true;
            return refuse(at_offset(feed.text, feed.faulty_colon->tab) + "cannot use tab for indentation of block entry");
        }
        end = stop;
        size = end - feed.given;
    }
    if (feed.tokens.count(feed.settled, end) > kMaxPendingTokens) {
        return refuse(at_offset(feed.text, feed.settled) +
                      fmt::format("more than {} tokens in a row that might still form one mapping key", kMaxPendingTokens));
    }
    std::memcpy(buffer, feed.text.data() + feed.given, size);
    feed.given = end;
    return static_cast<ssize_t>(size);
}

std::string_view token_text(fy_token* token) {
    std::size_t length = 0;
    const char* text = token ? fy_token_get_text(token, &length) : nullptr;
    return text ? std::string_view(text, length) : std::string_view();
}

// Builds the tree from parser events.
class EventReader {
public:
    explicit EventReader(TreeBuilder& builder) : builder_(builder) {}

    void on(fy_event* event) {
        switch (event->type) {
            case FYET_DOCUMENT_START:
                if (++documents_ > 1) throw Fault{prefix(where(event)) + "a second document; only one is allowed"};
                break;
            case FYET_SCALAR: scalar(event); break;
            case FYET_ALIAS: {
                // The parser places an alias at its name; it starts at the "*" before.
                Where w = where(event);
                if (w.column > 1) --w.column;
                builder_.alias(std::string(token_text(event->alias.anchor)), w);
                break;
            }
            case FYET_SEQUENCE_START: open(event, Node::Kind::Sequence); break;
            case FYET_MAPPING_START: open(event, Node::Kind::Mapping); break;
            case FYET_SEQUENCE_END:
            case FYET_MAPPING_END: builder_.close(); break;
            default: break;
        }
    }

    bool any_document() const { return documents_ > 0; }

private:
    using Where = TreeBuilder::Where;

    static std::string prefix(Where w) { return w.line == 0 ? std::string() : at(w.line, w.column); }

    // Where a node starts: its anchor or tag when it has them, else its own token.
    Where where(fy_event* event) {
        const fy_mark* first = fy_event_start_mark(event);
        for (fy_token* property : {fy_event_get_anchor_token(event), fy_event_get_tag_token(event)}) {
            const fy_mark* mark = property ? fy_token_start_mark(property) : nullptr;
            if (mark && (!first || mark->input_pos < first->input_pos)) first = mark;
        }
        if (first) last_ = Where{static_cast<std::size_t>(first->line) + 1, static_cast<std::size_t>(first->column) + 1};
        return last_;
    }

    static std::optional<std::string> anchor(fy_event* event) {
        fy_token* token = fy_event_get_anchor_token(event);
        if (!token) return std::nullopt;
        return std::string(token_text(token));
    }

    static std::string tag(fy_event* event) { return std::string(token_text(fy_event_get_tag_token(event))); }

    void scalar(fy_event* event) {
        Where w = where(event);
        std::string_view value = token_text(event->scalar.value);
        std::string tag_text = tag(event);
        bool plain = fy_token_scalar_style(event->scalar.value) == FYSS_PLAIN;
        if (!plain && !utf8::is_valid(value)) throw Fault{prefix(w) + "a scalar that is not valid UTF-8"};
        if (tag_text.empty() && !fy_event_get_anchor_token(event)) {
            builder_.add_scalar(value, plain, w);
            return;
        }
        Node node;
        std::size_t height = 0;
        if (tag_text.empty()) {
            if (plain) {
                node = resolve_plain(value);
            } else {
                node = make(Node::Kind::String);
                node.text = std::string(value);
            }
        } else if (tag_text == "!") {
            node = make(Node::Kind::String);
            node.text = std::string(value);
        } else if (std::string_view(tag_text).starts_with(kCoreTagPrefix) &&
                   is_scalar_type(std::string_view(tag_text).substr(kCoreTagPrefix.size()))) {
            std::string_view type = std::string_view(tag_text).substr(kCoreTagPrefix.size());
            auto typed = resolve_tagged(type, value);
            if (!typed) throw Fault{prefix(w) + "not a valid !!" + std::string(type)};
            node = std::move(*typed);
        } else if (tag_text == std::string(kCoreTagPrefix) + "seq" || tag_text == std::string(kCoreTagPrefix) + "map") {
            throw Fault{prefix(w) + "the tag !!" + tag_text.substr(kCoreTagPrefix.size()) + " on a scalar"};
        } else {
            Node text = make(Node::Kind::String);
            text.text = std::string(value);
            node = TreeBuilder::tagged(std::move(tag_text), std::move(text));
            height = 1;
        }
        node.line = w.line;
        node.column = w.column;
        if (node.kind == Node::Kind::Tagged) {
            node.items.front().line = w.line;
            node.items.front().column = w.column;
        }
        builder_.add(std::move(node), 1, height, anchor(event));
    }

    static bool is_scalar_type(std::string_view type) {
        return type == "str" || type == "int" || type == "float" || type == "bool" || type == "null";
    }

    void open(fy_event* event, Node::Kind kind) {
        Where w = where(event);
        Node node = make(kind);
        node.line = w.line;
        node.column = w.column;
        std::string tag_text = tag(event);
        std::string_view own = kind == Node::Kind::Sequence ? "seq" : "map";
        if (std::string_view(tag_text).starts_with(kCoreTagPrefix)) {
            std::string type = tag_text.substr(kCoreTagPrefix.size());
            if (is_scalar_type(type) || ((type == "seq" || type == "map") && type != own)) {
                throw Fault{prefix(w) + "the tag !!" + type + " on a " +
                            (kind == Node::Kind::Sequence ? "sequence" : "mapping")};
            }
            if (type == own) tag_text.clear();
        } else if (tag_text == "!") {
            tag_text.clear();
        }
        std::size_t weight = tag_text.empty() ? 1 : 2;
        builder_.open(std::move(node), std::move(tag_text), weight, anchor(event));
    }

    TreeBuilder& builder_;
    int documents_ = 0;
    Where last_;
};

// The library's messages, worded so that none quotes the text: those that would
// name a character, tag, anchor or escape from it say what kind of thing is wrong.
std::string parser_message(std::string_view message) {
    struct Wording {
        std::string_view starts;
        std::string_view says;
    };
    static constexpr Wording kQuoting[] = {
        {"plain scalar cannot start with", "a plain scalar cannot start with this indicator"},
        {"bad start of block scalar", "invalid block scalar header"},
        {"bad start of flow scalar", "invalid start of a quoted scalar"},
        {"invalid escape", "invalid escape in a double-quoted scalar"},
        {"undefined tag prefix", "undefined tag handle"},
        {"Missing tag directive", "undefined tag handle"},
        {"invalid tag", "invalid tag"},
        {"illegal major version", "unsupported YAML version"},
        {"unsupport version", "unsupported YAML version"},
        {"cannot set anchor", "invalid anchor"},
        {"register anchor", "invalid anchor"},
        {"garbage after", "unexpected text after a directive"},
    };
    if (message.starts_with("Max depth") || message.starts_with("max recursion depth")) return too_deep();
    for (const auto& wording : kQuoting) {
        if (message.starts_with(wording.starts)) return std::string(wording.says);
    }
    std::string text(message);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Quotes are only ever around a fixed indicator in the remaining messages; anything
    // else quoted may be the clipboard's text.
    std::string unquoted = text;
    for (std::string_view fixed : {"':'", "'-'"}) {
        for (auto at = unquoted.find(fixed); at != std::string::npos; at = unquoted.find(fixed)) unquoted.erase(at, 3);
    }
    if (text.empty() || unquoted.find_first_of("'\"=`") != std::string::npos) return "syntax error";
    return text;
}

fy_diag_error* first_error(fy_diag* diag) {
    void* iterator = nullptr;
    while (fy_diag_error* error = fy_diag_errors_iterate(diag, &iterator)) {
        if (error->type >= FYET_ERROR) return error;
    }
    return nullptr;
}

std::string parser_error(fy_diag* diag) {
    fy_diag_error* error = first_error(diag);
    if (!error) return "syntax error";
    std::string where = error->line > 0 && error->column > 0
                            ? at(static_cast<std::size_t>(error->line), static_cast<std::size_t>(error->column))
                            : std::string();
    return where + parser_message(error->msg ? error->msg : "");
}

struct DiagFree {
    void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};
struct ParserFree {
    void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};

// The library prints its diagnostics to standard error unless told otherwise:
// collect them instead, so that no clipboard text reaches the terminal.
std::unique_ptr<fy_diag, DiagFree> quiet_diag() {
    fy_diag_cfg diag_cfg;
    fy_diag_cfg_default(&diag_cfg);
    diag_cfg.fp = nullptr;
    diag_cfg.output_fn = [](fy_diag*, void*, const char*, size_t) {};
    diag_cfg.colorize = false;
    diag_cfg.level = FYET_ERROR;
    std::unique_ptr<fy_diag, DiagFree> diag(fy_diag_create(&diag_cfg));
    if (diag) fy_diag_set_collect_errors(diag.get(), true);
    return diag;
}

// A parser that reads through `feed`; null when the library cannot start one.
std::unique_ptr<fy_parser, ParserFree> feed_parser_for(Feed& feed, fy_diag* diag) {
    fy_parse_cfg cfg{};
    cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_JSON_NONE);
    cfg.diag = diag;
    std::unique_ptr<fy_parser, ParserFree> parser(fy_parser_create(&cfg));
    if (parser && fy_parser_set_input_callback(parser.get(), &feed, feed_parser) != 0) parser.reset();
    return parser;
}

// ---- A refusal libfyaml cannot survive ----
//
// libfyaml 0.7.12 refuses a ":" when a tab separates it from "?", ":", "|", ">" or
// "-" while an explicit key ("?") is open in block context ("? a:<tab>- b"), and on
// that refusal hands one of its records back twice, which corrupts its heap. Such a
// ":" must never reach it: the reader ends the text before it and makes the refusal
// itself. Whether a key is open there is the library's own state, so it is followed
// on the library's own tokens, read from a copy of the text in which that check
// cannot fail. Wherever the text reads without error, the copy reads as it does or
// holds a key open where the text does not, so the first ":" that the copy shows
// inside an open key is the one the text would be refused at, or comes before it.

// The first tab of the blanks after the ":" at `colon`, when one of them is a tab
// and the library's check looks at what follows them: "?", ":", "|", ">", or "-"
// before a blank or a line's end (YAML 1.1's breaks included).
std::optional<std::size_t> tab_before_indicator(std::string_view text, std::size_t colon) {
    std::optional<std::size_t> tab;
    std::size_t p = colon + 1;
    for (; p < text.size() && (text[p] == ' ' || text[p] == '\t'); ++p) {
        if (text[p] == '\t' && !tab) tab = p;
    }
    if (!tab || p >= text.size()) return std::nullopt;
    char c = text[p];
    if (c == '?' || c == ':' || c == '|' || c == '>') return tab;
    if (c != '-') return std::nullopt;
    if (p + 1 == text.size() || text[p + 1] == ' ' || text[p + 1] == '\t') return tab;
    return Cursor::break_length(text, p + 1) > 0 ? tab : std::nullopt;
}

std::optional<FaultyColon> tabbed_colon_from(std::string_view text, std::size_t from) {
    for (std::size_t p = text.find(':', from); p != std::string_view::npos; p = text.find(':', p + 1)) {
        if (auto tab = tab_before_indicator(text, p)) return FaultyColon{p, *tab};
    }
    return std::nullopt;
}

// The copy: past every such ":" the tabs become spaces. Where the library takes such
// a tab as a space (it eats the blanks after a ":" whenever a token is waiting), the
// copy reads as the text. Where it does not, the text has the library read a plain
// scalar from the indicator, or refuse; the copy reads the indicator, which only
// holds a key open longer or opens one: the copy errs towards refusing.
std::string with_spaces_for_tabbed_colons(std::string_view text, std::size_t from) {
    std::string copy(text);
    for (auto found = tabbed_colon_from(text, from); found; found = tabbed_colon_from(text, found->colon + 1)) {
        for (std::size_t p = found->colon + 1; copy[p] == ' ' || copy[p] == '\t'; ++p) copy[p] = ' ';
    }
    return copy;
}

// The ":" at which the library would make that refusal, if the text has one.
std::optional<FaultyColon> find_faulty_colon(std::string_view text, const TokenIndex& tokens) {
    // Only a "?" opens a key.
    std::size_t question = text.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    auto first = tabbed_colon_from(text, question);
    if (!first) return std::nullopt;
    // Where lines may end at YAML 1.1's breaks, positions cannot be matched surely.
    auto yaml11_break = [&] {
        for (std::size_t p = text.find_first_of("\xC2\xE2"); p != std::string_view::npos;
             p = text.find_first_of("\xC2\xE2", p + 1)) {
            if (Cursor::break_length(text, p) > 0) return true;
        }
        return false;
    };
    if (yaml11_break()) return first;

    std::string copy = with_spaces_for_tabbed_colons(text, question);
    Feed feed{copy, tokens};
    auto diag = quiet_diag();
    auto parser = diag ? feed_parser_for(feed, diag.get()) : nullptr;
    if (!parser) return first;
    auto free_token = [&](fy_token* token) { fy_scan_token_free(parser.get(), token); };

    // The explicit key the library holds open: where its "?" stands; a flow collection
    // puts the one outside aside and gives it back when it closes.
    struct Open {
        int line, column;
    };
    std::optional<Open> open;
    std::vector<std::optional<Open>> outside;
    int last_line = -1;             // where the last token that takes up text ended
    std::size_t reached = question;  // where the last such token started
    while (true) {
        std::unique_ptr<fy_token, decltype(free_token)> token(fy_scan(parser.get()), free_token);
        if (!token) break;
        const fy_mark* start = fy_token_start_mark(token.get());
        const fy_mark* end = fy_token_end_mark(token.get());
        // The library inserts empty tokens (block starts and ends, simple keys) that
        // change nothing followed here, ahead of tokens it has already read.
        if (!start || !end || (start->line == end->line && start->column == end->column)) continue;
        bool first_on_line = start->line > last_line;
        last_line = end->line;
        std::size_t at = feed.cursor.offset(static_cast<std::size_t>(start->line), static_cast<std::size_t>(start->column));
        reached = at;
        feed.settled = feed.cursor.offset(static_cast<std::size_t>(end->line), static_cast<std::size_t>(end->column));
        bool block = outside.empty();
        // A possible key that starts a later line no further right than the "?" ends
        // the explicit key. Quoted scalars, anchors and aliases start a column left of
        // their tokens, at the quote, "&" or "*".
        auto key_may_start = [&](int indicator) {
            int column = start->column - indicator;
            if (block && open && first_on_line && start->line > open->line && column <= open->column) open.reset();
        };
        switch (fy_token_get_type(token.get())) {
            case FYTT_KEY: open = Open{start->line, start->column}; break;
            case FYTT_VALUE:
                if (!open) break;
                if (block) {
                    if (at >= copy.size() || copy[at] != ':') return tabbed_colon_from(text, at);  // lost its place
                    if (auto tab = tab_before_indicator(text, at)) return FaultyColon{at, *tab};
                }
                if (!block || start->column <= open->column) open.reset();
                break;
            case FYTT_FLOW_ENTRY: open.reset(); break;
            case FYTT_FLOW_SEQUENCE_START:
            case FYTT_FLOW_MAPPING_START:
                key_may_start(0);
                outside.push_back(open);
                open.reset();
                break;
            case FYTT_FLOW_SEQUENCE_END:
            case FYTT_FLOW_MAPPING_END:
                if (!outside.empty()) {
                    open = outside.back();
                    outside.pop_back();
                }
                break;
            case FYTT_SCALAR: {
                auto style = fy_token_scalar_style(token.get());
                if (style == FYSS_PLAIN) key_may_start(0);
                if (style == FYSS_SINGLE_QUOTED || style == FYSS_DOUBLE_QUOTED) key_may_start(1);
                break;
            }
            case FYTT_ANCHOR:
            case FYTT_ALIAS: key_may_start(1); break;
            case FYTT_TAG: key_may_start(0); break;
            default: break;
        }
    }
    // Stopped by the reader's own bounds, the copy's reading may end before the
    // text's does: what lies beyond is taken as refused.
    if (feed.refusal) return tabbed_colon_from(text, reached);
    return std::nullopt;
}

// Reads the text into `builder`; false when it holds no document at all.
std::expected<bool, std::string> read_yaml(std::string_view text, TreeBuilder& builder) {
    TokenIndex tokens(text, kMaxDepth);
    Feed feed{text, tokens};
    feed.faulty_colon = find_faulty_colon(text, tokens);

    auto diag = quiet_diag();
    auto parser = diag ? feed_parser_for(feed, diag.get()) : nullptr;
    if (!parser) return std::unexpected("the YAML parser could not start");

    EventReader reader(builder);
    auto free_event = [&](fy_event* event) { fy_parser_event_free(parser.get(), event); };
    try {
        while (true) {
            std::unique_ptr<fy_event, decltype(free_event)> event(fy_parser_parse(parser.get()), free_event);
            if (!event) break;
            if (const fy_mark* end = fy_event_end_mark(event.get())) {
                feed.settled = feed.cursor.offset(static_cast<std::size_t>(end->line), static_cast<std::size_t>(end->column));
            }
            reader.on(event.get());
        }
    } catch (const Fault& fault) {
        return std::unexpected(fault.message);
    }
    // The parser's own fault on a line before that ":" comes first; on its line, a
    // fault may be only the cut's doing (a key left without its ":").
    fy_diag_error* fault = first_error(diag.get());
    if (feed.cut_at_colon && fault && fault->line > 0 &&
        static_cast<std::size_t>(fault->line) < position_of(text, feed.faulty_colon->colon).line) {
        return std::unexpected(parser_error(diag.get()));
    }
    if (feed.refusal) return std::unexpected(*feed.refusal);
    if (fy_parser_get_stream_error(parser.get()) || fy_diag_got_error(diag.get())) {
        return std::unexpected(parser_error(diag.get()));
    }
    return reader.any_document();
}

std::expected<Node, std::string> read_tree(std::string_view text) {
    TreeBuilder builder;
    auto read = read_yaml(text, builder);
    if (!read) return std::unexpected(read.error());
    return *read ? builder.take_root() : make(Node::Kind::Null);
}

// No C0 control but tab and the line breaks may stand anywhere in a YAML stream,
// not even inside quotes. (Other non-printable characters are allowed inside
// quoted scalars, for JSON's sake, and are left to the parser.)
std::optional<std::string> check_characters(std::string_view text) {
    if (auto bad = utf8::first_invalid(text)) return fmt::format("invalid UTF-8 at byte {}", *bad);
    // In valid UTF-8 a byte below 0x20 is always a character of its own, so a plain
    // byte scan finds them; the position is worked out only for the one reported.
    auto forbidden = [](unsigned char c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; };
    auto found = std::find_if(text.begin(), text.end(), [&](char c) { return forbidden(static_cast<unsigned char>(c)); });
    if (found == text.end()) return std::nullopt;
    return at_offset(text, static_cast<std::size_t>(found - text.begin())) +
           fmt::format("the character U+{:04X} is not allowed", static_cast<unsigned>(static_cast<unsigned char>(*found)));
}

}  // namespace

std::expected<Node, std::string> read(std::string_view text) {
    if (auto fault = check_characters(text)) return std::unexpected(*fault);
    TreeBuilder builder;
    if (JsonFrontEnd(builder).read(text)) return builder.take_root();
    return read_tree(text);
}

std::expected<std::string, JsonFault> read_as_json(std::string_view text, json::Layout layout) {
    auto read_fault = [](std::string message) { return std::unexpected(JsonFault{JsonFault::Stage::Read, std::move(message)}); };
    if (auto fault = check_characters(text)) return read_fault(*fault);
    // The output is about the size of the text; room that is never written to costs no memory.
    auto fresh_writer = [&] {
        json::Writer out(layout);
        out.reserve(text.size() + text.size() / 2 + 64);
        return out;
    };
    {
        json::Writer out = fresh_writer();
        TreeBuilder builder(out);
        if (JsonFrontEnd(builder).read(text)) return out.take();
    }
    json::Writer out = fresh_writer();
    TreeBuilder builder(out);
    auto read = read_yaml(text, builder);
    if (!read) return read_fault(read.error());
    if (builder.conversion_fault()) return std::unexpected(JsonFault{JsonFault::Stage::Convert, *builder.conversion_fault()});
    if (!*read) out.null();
    return out.take();
}

namespace detail {

std::expected<Node, std::string> read_as_yaml(std::string_view text) {
    if (auto fault = check_characters(text)) return std::unexpected(*fault);
    return read_tree(text);
}

}  // namespace detail

}  // namespace varnel::support::yaml
