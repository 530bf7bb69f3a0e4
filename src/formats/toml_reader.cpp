/*
 * Turns TOML text into a SourceValue and formats read errors with an excerpt of the offending
 * line. read_toml first scans the raw text for excessive nesting, then fetches the parser from the
 * loadable module, and only then parses. The parser reports what it finds through callbacks to a
 * Builder, which keeps a stack of open containers and hands over either the finished root or the
 * recorded error. The scan must stay ahead of the parse, since it protects the stack the parser
 * itself uses.
 */
#include "formats/toml_reader.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "base/lines.h"
#include "base/loadable_module.h"
#include "base/utf8.h"
#include "formats/toml_module.h"

namespace varnel::formats {

namespace {

namespace api = toml_module;

TextPosition position_of(api::Position at) { return {at.line, at.column}; }

// Builds the SourceValue from the module's walk: one frame per open table or
// array, a finished value going to the member or element slot of the frame below.
class Builder {
public:
    explicit Builder(std::size_t max_depth) : max_depth_(max_depth) {}

    // The lambdas capture nothing, so they convert to plain function pointers; the object arrives
    // through the context pointer instead. This Builder must therefore stay alive and in place
    // until the parse has returned.
    api::Builder table() {
        return {this,
                [](void* self, api::Position at) { return as(self).begin(true, at); },
                [](void* self, api::Position at) { return as(self).begin(false, at); },
                [](void* self, std::string_view name, api::Position at) {
                    // Only remembers the name: it waits in the open table's frame until the
                    // member's value is complete, even while nested containers come and go above
                    // it. The text is copied because the view belongs to the caller.
                    auto& frame = as(self).frames_.back();
                    frame.key = std::string(name);
                    frame.key_at = position_of(at);
                },
                [](void* self, const api::Scalar& value) { return as(self).scalar(value); },
                [](void* self, api::Position end) { return as(self).end(end); },
                [](void* self, std::string_view message, api::Position at) {
                    as(self).error_ = ReadError{std::string(message), position_of(at), {}};
                }};
    }

    // An error wins over a root that may also be there. Both are moved out, so this is to be
    // called once, after the walk.
    std::expected<SourceValue, ReadError> result() {
        if (error_) return std::unexpected(std::move(*error_));
        if (!root_) return std::unexpected(ReadError{"TOML reader gave no document", {}, {}});
        return std::move(*root_);
    }

private:
    struct Frame {
        bool is_table;
        TextPosition at;
        std::vector<SourceValue::Member> members;
        std::vector<SourceValue> elements;
        std::string key;
        TextPosition key_at;
    };

    static Builder& as(void* self) { return *static_cast<Builder*>(self); }

    bool begin(bool is_table, api::Position at) {
        // Counts the container about to open, with the same limit as to_source_value: for
        // max_depth 128, 127 may be open at once and the next is refused. The root table is one of
        // them.
        if (frames_.size() + 1 >= max_depth_) {
            error_ = ReadError{fmt::format("nesting of {} levels or more", max_depth_), position_of(at), {}};
            return false;
        }
        frames_.push_back({is_table, position_of(at), {}, {}, {}, {}});
        return true;
    }

    bool end(api::Position end) {
        // The frame has to leave the stack before place() runs, because place() adds to whatever
        // is on top; otherwise the container would be added to itself.
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (frame.is_table) return place(SourceValue::object(std::move(frame.members), frame.at, position_of(end)));
        return place(SourceValue::array(std::move(frame.elements), frame.at, position_of(end)));
    }

    bool scalar(const api::Scalar& value) {
        TextPosition at = position_of(value.at);
        switch (value.kind) {
            case api::Kind::String: return place(SourceValue::string(std::string(value.text), at));
            case api::Kind::Integer: return place(SourceValue::integer(value.integer, at));
            case api::Kind::Floating: return place(SourceValue::floating(value.floating, at));
            case api::Kind::Boolean: return place(SourceValue::boolean(value.boolean, at));
            case api::Kind::Date:
            case api::Kind::Time:
            case api::Kind::DateTime: return place(SourceValue::datetime(std::string(value.text), at));
            case api::Kind::Unsupported: break;
        }
        error_ = ReadError{"unsupported TOML value", at, {}};
        return false;
    }

    // With no frame open, the value is the document itself. In a table it takes the key last
    // announced, which is moved out, so each member needs its own key() call first. Repeated keys
    // are appended, not merged.
    bool place(SourceValue value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return true;
        }
        auto& frame = frames_.back();
        if (frame.is_table) {
            frame.members.push_back({std::move(frame.key), frame.key_at, std::move(value)});
        } else {
            frame.elements.push_back(std::move(value));
        }
        return true;
    }

    std::size_t max_depth_;
    std::vector<Frame> frames_;
    std::optional<SourceValue> root_;
    std::optional<ReadError> error_;
};

// The lookup runs once, on first use, and its outcome is kept, so a failure is reported again on
// later calls without another attempt. `error` is written only when null is returned.
const api::ParseTable* parser(std::string* error) {
    static const auto table = base::modules::table<api::ParseTable>(api::kModule, api::kParseTable);
    if (!table) *error = table.error();
    return table ? *table : nullptr;
}

// toml++ builds and frees nested tables recursively, and a dotted key ("a.a.a...")
// nests one table per dot without meeting the library's own nesting limit: a long
// key, or keys chained through arrays and inline tables over many lines, would
// overflow the stack. One pass over the whole document bounds the nesting it can
// build: the current table header's depth, plus for each open array or inline
// table one level and the dots of the key it stands under, plus the dots of the
// key being read. Dots in strings and comments do not count.
constexpr std::size_t kMaxNesting = 1000;

std::optional<TextPosition> too_deeply_nested(std::string_view text) {
    enum class State { Normal, Comment, Basic, Literal, MultiBasic, MultiLiteral } state = State::Normal;
    auto triple_at = [&](std::size_t i, char c) { return text.substr(i, 3) == std::string(3, c); };
    std::vector<std::size_t> open;  // the levels each open bracket adds
    std::size_t nested = 0;         // their sum
    std::size_t header = 0;         // the depth of the table the current header opened
    std::size_t key_dots = 0;       // the dots of the key whose value is being read
    std::size_t dots = 0;           // dots since the last "=", ",", bracket or top-level line end
    bool value_on_line = false;     // a top-level "=" on this line: a "[" opens an array, not a header
    bool in_header = false;
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n') {
            ++line;
            line_start = i + 1;
            if (state == State::Comment || state == State::Basic || state == State::Literal) state = State::Normal;
            // Inside brackets a line end separates nothing, so the counts carry on. Inside a
            // multi-line string the statement is still running, and value_on_line must survive to
            // its end.
            if (open.empty() && state == State::Normal) {
                dots = key_dots = 0;
                value_on_line = false;
            }
            continue;
        }
        switch (state) {
            case State::Normal:
                switch (c) {
                    case '#': state = State::Comment; break;
                    // The point in a number such as 1.5 is counted too. That can only raise the
                    // sum, by one until the next separator.
                    case '.': ++dots; break;
                    // The dots just read belong to the key on the left, and any container in its
                    // value stands under them. They move to key_dots so that an opening bracket
                    // can add them to its own level.
                    case '=':
                        key_dots = dots;
                        dots = 0;
                        if (open.empty()) value_on_line = true;
                        break;
                    case ',': key_dots = dots = 0; break;
                    case '[':
                    case '{':
                        // A new header replaces the old depth instead of adding to it, since
                        // header paths start from the root.
                        if (open.empty() && c == '[' && !value_on_line) {
                            in_header = true;
                            header = 0;
                        }
                        // Each bracket stores exactly what it added, so closing it can take the
                        // same amount off again, whatever keys were read in between.
                        open.push_back(key_dots + 1);
                        nested += open.back();
                        key_dots = dots = 0;
                        break;
                    case ']':
                    case '}':
                        if (open.empty()) break;  // the library reports the stray bracket
                        nested -= open.back();
                        open.pop_back();
                        if (in_header) {
                            // "[[a.b]]": the header's dots count once it closes.
                            if (open.empty()) {
                                header = dots + 2;
                                in_header = false;
                                dots = 0;
                            }
                            // After the inner bracket of "[[a.b]]" the dots must survive, because
                            // the outer one still needs them.
                            break;
                        }
                        key_dots = dots = 0;
                        break;
                    case '"':
                    case '\'': {
                        bool triple = triple_at(i, c);
                        if (c == '"') {
                            state = triple ? State::MultiBasic : State::Basic;
                        } else {
                            state = triple ? State::MultiLiteral : State::Literal;
                        }
                        // Skips two of the three quotes and the loop steps over the last, so none
                        // of them is taken for a closing quote.
                        if (triple) i += 2;
                        break;
                    }
                    default: break;
                }
                // Checked after every character outside strings and comments, as any of them may
                // have raised one of the four parts.
                if (header + nested + key_dots + dots > kMaxNesting) return TextPosition{line, i - line_start + 1};
                break;
            case State::Comment: break;
            case State::Basic:
            case State::MultiBasic:
                if (c == '\\') {
                    // Steps over the escaped character, so that \" does not end the string. A line
                    // end is left for the top of the loop, which has to count it.
                    if (i + 1 < text.size() && text[i + 1] != '\n') ++i;
                } else if (c == '"' && (state == State::Basic || triple_at(i, '"'))) {
                    if (state == State::MultiBasic) i += 2;
                    state = State::Normal;
                }
                break;
            case State::Literal:
            // Literal strings have no escapes, so a backslash gets no special treatment here.
            case State::MultiLiteral:
                if (c == '\'' && (state == State::Literal || triple_at(i, '\''))) {
                    if (state == State::MultiLiteral) i += 2;
                    state = State::Normal;
                }
                break;
        }
    }
    return std::nullopt;
}

// The part of a long line around the column, and the caret's offset in it.
std::pair<std::string, std::size_t> snippet(std::string_view line, std::size_t column) {
    constexpr std::size_t kBefore = 40, kWidth = 100;
    std::vector<std::string> chars;
    // A tab becomes a single space, which keeps one cell per column and the caret under its
    // character.
    for (auto item : base::utf8::CodePoints(line)) chars.push_back(item.cp == '\t' ? " " : base::utf8::encode(item.cp));
    std::size_t caret = column > 0 ? column - 1 : 0;
    std::size_t first = caret > kBefore ? caret - kBefore : 0;
    std::string shown = first > 0 ? "..." : "";
    std::size_t offset = caret - first + shown.size();
    for (std::size_t i = first; i < chars.size() && i < first + kWidth; ++i) shown += chars[i];
    if (chars.size() > first + kWidth) shown += "...";
    return {shown, offset};
}

}  // namespace

std::expected<SourceValue, ReadError> read_toml(std::string_view text, std::size_t max_depth) {
    // This limit is fixed and guards the parser; max_depth is the caller's own and is applied by
    // the Builder. A document 500 levels deep passes here and is still refused there when
    // max_depth is 128.
    if (auto at = too_deeply_nested(text)) {
        return std::unexpected(
            ReadError{fmt::format("keys and values nested more than {} levels deep", kMaxNesting), *at, {}});
    }
    std::string unavailable;
    const auto* module = parser(&unavailable);
    if (!module) return std::unexpected(ReadError{std::move(unavailable), {}, {}});
    try {
        Builder builder(max_depth);
        module->parse(text, builder.table());
        return builder.result();
    } catch (const std::exception& e) {
        return std::unexpected(ReadError{e.what(), {}, {}});
    }
}

// `text` must be the text the error came from, as the excerpt is cut from it by line number.
// Without a known position, the message and path are all there is.
std::string toml_error_text(const ReadError& error, std::string_view text) {
    std::string out = error.message;
    if (!error.path.empty()) out += fmt::format(", for key `{}`", error.path);
    if (!error.position.known()) return out;
    out += fmt::format(" at line {} column {}", error.position.line, error.position.column);
    auto lines = base::lines::split_lines(text);
    // A position past the last line, as an error at the end of the input may have, keeps its
    // numbers but gets no excerpt.
    if (error.position.line > lines.size()) return out;
    auto [shown, caret] = snippet(lines[error.position.line - 1], error.position.column);
    std::string number = std::to_string(error.position.line);
    std::string gutter(number.size(), ' ');
    out += fmt::format("\n{} |\n{} | {}\n{} | {}^", gutter, number, shown, gutter, std::string(caret, ' '));
    return out;
}

}  // namespace varnel::formats
