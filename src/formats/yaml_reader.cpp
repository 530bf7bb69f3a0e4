#include "formats/yaml_reader.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <unordered_map>

#include "base/loadable_module.h"
#include "base/process.h"
#include "base/size_caps.h"
#include "base/utf8.h"
#include "formats/json_writer.h"
#include "formats/yaml_events.h"
#include "formats/yaml_json.h"
#include "formats/yaml_schema.h"

namespace varnel::formats::yaml {
namespace {

// The helper's exit status when its own allocation failed.
constexpr int kHelperOutOfMemory = 3;

// A fault found while building the tree; thrown out of the event loop, caught in `read`.
struct Fault {
    std::string message;
};

std::string at(std::size_t line, std::size_t column) { return fmt::format("line {}, column {}: ", line, column); }

using events::position_of;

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

    // `text_size` sets how far aliases may expand (`max_alias_bytes`).
    explicit TreeBuilder(std::size_t text_size) : max_alias_bytes_(max_alias_bytes(text_size)) {}
    TreeBuilder(json::Writer& out, std::size_t text_size) : out_(&out), max_alias_bytes_(max_alias_bytes(text_size)) {}

    // What a scalar counts towards the aliases' expansion: its text, and a node's
    // cost over it (the separators of its JSON, the tree's record when it is built).
    static std::size_t scalar_bytes(std::string_view value) { return kNodeBytes + value.size(); }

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
        add(std::move(node), frame.bytes, frame.height, frame.anchor);
    }

    // `bytes`: what the node counts towards the aliases' expansion (`scalar_bytes`).
    void add(Node node, std::size_t bytes, std::size_t height, const std::optional<std::string>& anchor) {
        if (anchor) anchors_[*anchor] = Anchored{node, bytes, height};
        if (stack_.empty()) {
            if (out_) {
                emit(node);
            } else {
                root_ = std::move(node);
            }
            return;
        }
        Frame& parent = stack_.back();
        parent.bytes += bytes;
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
                stack_.back().bytes += scalar_bytes(value);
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
        add(std::move(node), scalar_bytes(value), 0, std::nullopt);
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
        // Counted before the copy is made, so a bomb is refused before its memory is spent.
        alias_bytes_ += target.bytes;
        if (alias_bytes_ > base::kMaxOutputBytes) {
            throw Fault{at(where.line, where.column) + base::exceeds_text("the aliases' expansion", base::kMaxOutputBytes)};
        }
        if (alias_bytes_ > max_alias_bytes_) {
            throw Fault{at(where.line, where.column) +
                        fmt::format("aliases expand to more than {} times the text's size", kMaxAliasGrowth)};
        }
        if (depth_ + target.height > kMaxDepth) throw Fault{at(where.line, where.column) + too_deep()};
        add(target.node, target.bytes, target.height, std::nullopt);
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
    static constexpr std::size_t kNodeBytes = 64;

    // The aliases may expand to `kMaxAliasGrowth` times the text (at least 1 MiB, so
    // that a small text may share its nodes freely), and never past the output cap.
    static std::size_t max_alias_bytes(std::size_t text_size) {
        return std::min(base::kMaxOutputBytes, std::max(kMaxAliasGrowth * text_size, base::kMiB));
    }

    struct Anchored {
        Node node;
        std::size_t bytes;
        std::size_t height;
    };

    struct Frame {
        Node node;
        std::string tag;  // a tag that wraps the collection in a Tagged node
        std::optional<std::string> anchor;
        std::size_t weight = 1;  // levels this frame adds
        std::size_t bytes = kNodeBytes;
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
    std::size_t max_alias_bytes_;
    std::size_t alias_bytes_ = 0;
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
        builder_.add(std::move(node), TreeBuilder::scalar_bytes({}), 0, std::nullopt);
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

// ---- YAML texts, through the helper program ----

// Builds the tree from the parser's events.
class EventReader {
public:
    explicit EventReader(TreeBuilder& builder) : builder_(builder) {}

    void on(const events::Event& event) {
        Where w{event.line, event.column};
        switch (event.kind) {
            case events::Kind::DocumentStart:
                if (++documents_ > 1) throw Fault{prefix(w) + "a second document; only one is allowed"};
                break;
            case events::Kind::Scalar: scalar(event); break;
            case events::Kind::Alias: builder_.alias(std::string(event.anchor.value_or("")), w); break;
            case events::Kind::SequenceStart: open(event, Node::Kind::Sequence); break;
            case events::Kind::MappingStart: open(event, Node::Kind::Mapping); break;
            case events::Kind::SequenceEnd:
            case events::Kind::MappingEnd: builder_.close(); break;
            default: break;
        }
    }

    bool any_document() const { return documents_ > 0; }

private:
    using Where = TreeBuilder::Where;

    static std::string prefix(Where w) { return w.line == 0 ? std::string() : at(w.line, w.column); }

    static std::optional<std::string> anchor(const events::Event& event) {
        if (!event.anchor) return std::nullopt;
        return std::string(*event.anchor);
    }

    void scalar(const events::Event& event) {
        Where w{event.line, event.column};
        std::string_view value = event.value;
        std::string tag_text(event.tag);
        bool plain = event.plain;
        if (!plain && !base::utf8::is_valid(value)) throw Fault{prefix(w) + "a scalar that is not valid UTF-8"};
        if (tag_text.empty() && !event.anchor) {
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
        builder_.add(std::move(node), TreeBuilder::scalar_bytes(value), height, anchor(event));
    }

    static bool is_scalar_type(std::string_view type) {
        return type == "str" || type == "int" || type == "float" || type == "bool" || type == "null";
    }

    void open(const events::Event& event, Node::Kind kind) {
        Where w{event.line, event.column};
        Node node = make(kind);
        node.line = w.line;
        node.column = w.column;
        std::string tag_text(event.tag);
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
};

// Why the helper gave no answer, worded as a refusal of the text.
std::string helper_failure(const base::process::Finished& run) {
    if (run.exit_code == kHelperOutOfMemory || run.signal == SIGKILL) {
        return "reading it needs more than 2 GiB of memory";
    }
    if (run.signal == SIGXCPU) return "reading it takes more than 30 seconds";
    return "the YAML parser failed on this text";
}

// Decodes the helper's events while it writes them, so that the reading overlaps
// the parsing. Holds only an event cut short between two pieces of the output.
class EventFeed {
public:
    explicit EventFeed(TreeBuilder& builder) : reader_(builder) {}

    // False to stop the helper: the events hold a fault. After the end, or bytes no
    // event can be made of, the rest is not read.
    bool take(std::string_view piece) {
        if (answer_ || malformed_) return true;
        std::string_view data = piece;
        if (!pending_.empty()) {
            pending_.append(piece);
            data = pending_;
        }
        events::Reader stream(data);
        try {
            while (auto event = stream.next()) {
                if (event->kind == events::Kind::End) {
                    answer_ = reader_.any_document();
                    return true;
                }
                if (event->kind == events::Kind::Fault) {
                    answer_ = read_fault(std::string(event->value));
                    return false;
                }
                reader_.on(*event);
            }
        } catch (const Fault& fault) {
            answer_ = read_fault(fault.message);
            return false;
        }
        malformed_ = stream.malformed();
        if (data.data() == pending_.data()) {
            pending_.erase(0, stream.used());
        } else {
            pending_.assign(data.substr(stream.used()));
        }
        return true;
    }

    // The answer from the events; nothing when they stopped short of one.
    const std::optional<std::expected<bool, JsonFault>>& answer() const { return answer_; }

private:
    static std::unexpected<JsonFault> read_fault(std::string message) {
        return std::unexpected(JsonFault{JsonFault::Stage::Read, std::move(message)});
    }

    EventReader reader_;
    std::string pending_;
    bool malformed_ = false;
    std::optional<std::expected<bool, JsonFault>> answer_;
};

// Reads the text into `builder` through the helper program; false when it holds
// no document at all.
std::expected<bool, JsonFault> read_yaml(std::string_view text, TreeBuilder& builder) {
    std::filesystem::path helper = base::modules::program_folder() / kHelperProgram;
    base::process::Command command{helper.string(), {}, false};
    base::process::Limits limits;
    // Its own processor-time cap ends a long reading first; this catches a helper
    // that waits instead.
    limits.time_limit = std::chrono::minutes(2);
    // The events take a few bytes more than the text they come from.
    limits.max_output = 16 * text.size() + 65536;
    EventFeed feed(builder);
    auto run = base::process::run(command, text, limits, [&feed](std::string_view piece) { return feed.take(piece); });
    // The events' answer stands whatever became of the helper after it.
    if (feed.answer()) return *feed.answer();
    if (run) return std::unexpected(JsonFault{JsonFault::Stage::Read, helper_failure(*run)});
    switch (run.error().kind) {
        case base::process::Failure::Kind::Start:
            return std::unexpected(JsonFault{JsonFault::Stage::Unavailable,
                                             fmt::format("the helper {} cannot be started: {}", helper.string(),
                                                         run.error().message)});
        case base::process::Failure::Kind::TimedOut:
            return std::unexpected(JsonFault{JsonFault::Stage::Read, "reading it takes more than 2 minutes"});
        default:
            return std::unexpected(JsonFault{JsonFault::Stage::Read, "the YAML parser failed on this text"});
    }
}

std::expected<Node, std::string> read_tree(std::string_view text) {
    TreeBuilder builder(text.size());
    auto read = read_yaml(text, builder);
    if (!read) return std::unexpected(std::move(read.error().message));
    return *read ? builder.take_root() : make(Node::Kind::Null);
}

// No C0 control but tab and the line breaks may stand anywhere in a YAML stream,
// not even inside quotes. (Other non-printable characters are allowed inside
// quoted scalars, for JSON's sake, and are left to the parser.)
std::optional<std::string> check_characters(std::string_view text) {
    if (auto bad = base::utf8::first_invalid(text)) return fmt::format("invalid UTF-8 at byte {}", *bad);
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
    TreeBuilder builder(text.size());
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
        TreeBuilder builder(out, text.size());
        if (JsonFrontEnd(builder).read(text)) return out.take();
    }
    json::Writer out = fresh_writer();
    TreeBuilder builder(out, text.size());
    auto read = read_yaml(text, builder);
    if (!read) return std::unexpected(std::move(read.error()));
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

}  // namespace varnel::formats::yaml
