#include "formats/toml_reader.h"

#include <fmt/format.h>

#include <optional>
#include <sstream>
#include <toml++/toml.h>
#include <vector>

#include "base/lines.h"
#include "base/utf8.h"

namespace varnel::formats {

namespace {

using Converted = std::expected<SourceValue, ReadError>;

TextPosition position_of(const toml::source_region& region) {
    return {static_cast<std::size_t>(region.begin.line), static_cast<std::size_t>(region.begin.column)};
}

TextPosition end_of(const toml::source_region& region) {
    return {static_cast<std::size_t>(region.end.line), static_cast<std::size_t>(region.end.column)};
}

template <typename T>
std::string text_of(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

class Converter {
public:
    explicit Converter(std::size_t max_depth) : max_depth_(max_depth) {}

    Converted table(const toml::table& t, std::size_t depth) {
        if (depth >= max_depth_) return too_deep(t);
        std::vector<SourceValue::Member> members;
        members.reserve(t.size());
        for (auto&& [key, node] : t) {
            auto value = convert(node, depth + 1);
            if (!value) return value;
            members.push_back({std::string(key.str()), position_of(key.source()), std::move(*value)});
        }
        return SourceValue::object(std::move(members), position_of(t.source()), end_of(t.source()));
    }

private:
    Converted too_deep(const toml::node& n) {
        return std::unexpected(
            ReadError{fmt::format("nesting of {} levels or more", max_depth_), position_of(n.source()), {}});
    }

    Converted array(const toml::array& a, std::size_t depth) {
        if (depth >= max_depth_) return too_deep(a);
        std::vector<SourceValue> elements;
        elements.reserve(a.size());
        for (const auto& node : a) {
            auto value = convert(node, depth + 1);
            if (!value) return value;
            elements.push_back(std::move(*value));
        }
        return SourceValue::array(std::move(elements), position_of(a.source()), end_of(a.source()));
    }

    Converted convert(const toml::node& n, std::size_t depth) {
        TextPosition at = position_of(n.source());
        switch (n.type()) {
            case toml::node_type::table: return table(*n.as_table(), depth);
            case toml::node_type::array: return array(*n.as_array(), depth);
            case toml::node_type::string: return SourceValue::string(std::string(n.as_string()->get()), at);
            case toml::node_type::integer: return SourceValue::integer(n.as_integer()->get(), at);
            case toml::node_type::floating_point: return SourceValue::floating(n.as_floating_point()->get(), at);
            case toml::node_type::boolean: return SourceValue::boolean(n.as_boolean()->get(), at);
            case toml::node_type::date: return SourceValue::datetime(text_of(n.as_date()->get()), at);
            case toml::node_type::time: return SourceValue::datetime(text_of(n.as_time()->get()), at);
            case toml::node_type::date_time: return SourceValue::datetime(text_of(n.as_date_time()->get()), at);
            case toml::node_type::none: break;
        }
        return std::unexpected(ReadError{"unsupported TOML value", at, {}});
    }

    std::size_t max_depth_;
};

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
                    case '.': ++dots; break;
                    case '=':
                        key_dots = dots;
                        dots = 0;
                        if (open.empty()) value_on_line = true;
                        break;
                    case ',': key_dots = dots = 0; break;
                    case '[':
                    case '{':
                        if (open.empty() && c == '[' && !value_on_line) {
                            in_header = true;
                            header = 0;
                        }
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
                        if (triple) i += 2;
                        break;
                    }
                    default: break;
                }
                if (header + nested + key_dots + dots > kMaxNesting) return TextPosition{line, i - line_start + 1};
                break;
            case State::Comment: break;
            case State::Basic:
            case State::MultiBasic:
                if (c == '\\') {
                    if (i + 1 < text.size() && text[i + 1] != '\n') ++i;
                } else if (c == '"' && (state == State::Basic || triple_at(i, '"'))) {
                    if (state == State::MultiBasic) i += 2;
                    state = State::Normal;
                }
                break;
            case State::Literal:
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
    if (auto at = too_deeply_nested(text)) {
        return std::unexpected(
            ReadError{fmt::format("keys and values nested more than {} levels deep", kMaxNesting), *at, {}});
    }
    try {
        toml::table root = toml::parse(text);
        return Converter(max_depth).table(root, 1);
    } catch (const toml::parse_error& e) {
        return std::unexpected(ReadError{std::string(e.description()), position_of(e.source()), {}});
    } catch (const std::exception& e) {
        return std::unexpected(ReadError{e.what(), {}, {}});
    }
}

std::string toml_error_text(const ReadError& error, std::string_view text) {
    std::string out = error.message;
    if (!error.path.empty()) out += fmt::format(", for key `{}`", error.path);
    if (!error.position.known()) return out;
    out += fmt::format(" at line {} column {}", error.position.line, error.position.column);
    auto lines = base::lines::split_lines(text);
    if (error.position.line > lines.size()) return out;
    auto [shown, caret] = snippet(lines[error.position.line - 1], error.position.column);
    std::string number = std::to_string(error.position.line);
    std::string gutter(number.size(), ' ');
    out += fmt::format("\n{} |\n{} | {}\n{} | {}^", gutter, number, shown, gutter, std::string(caret, ' '));
    return out;
}

}  // namespace varnel::formats
