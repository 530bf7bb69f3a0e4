#include "formats/json_parse.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace varnel::formats::json {
namespace {

using Json = nlohmann::json;

// "line 2, column 5" for the byte at `offset`; columns count bytes, as the parser's do.
std::string position_text(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line_start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    line_start = line_start == std::string_view::npos || offset == 0 ? 0 : line_start + 1;
    auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(line_start), '\n');
    return fmt::format("line {}, column {}", line, offset - line_start + 1);
}

void erase_all(std::string& text, std::string_view part) {
    if (part.empty()) return;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
}

// The parser's description without what would echo the clipboard: its messages end
// in "; last read: '<the text read>'" (and "number overflow parsing '<number>'"),
// which may be a password. What stays says what is wrong and where.
std::string describe(std::string_view text, std::size_t position, const std::string& last_token,
                     std::string_view message) {
    if (message.starts_with("[json.exception.")) {
        auto end = message.find("] ");
        if (end != std::string_view::npos) message.remove_prefix(end + 2);
    }
    std::string where;
    constexpr std::string_view kAt = "parse error at ";
    if (message.starts_with(kAt)) {
        auto colon = message.find(": ");
        where = std::string(message.substr(kAt.size(), colon - kAt.size()));
        message.remove_prefix(colon == std::string_view::npos ? message.size() : colon + 2);
    } else {
        where = position_text(text, position == 0 ? 0 : position - 1);
    }
    std::string what(message);
    erase_all(what, "; last read: '" + last_token + "'");
    erase_all(what, " parsing '" + last_token + "'");
    // Should a message ever quote the text some other way, say less rather than leak it.
    if (what.empty() || (last_token.size() > 3 && what.find(last_token) != std::string::npos)) what = "syntax error";
    return where + ": " + what;
}

// Builds the tree from parser events and stops the parse past the depth limit.
class TreeBuilder {
public:
    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return add(Json(value)); }
    bool string(Json::string_t& value) { return add(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name) {
        key_ = std::move(name);
        return true;
    }

    explicit TreeBuilder(std::string_view text) : text_(text) {}

    bool parse_error(std::size_t position, const std::string& last_token, const nlohmann::detail::exception& error) {
        error_ = describe(text_, position, last_token, error.what());
        return false;
    }

    Json take_root() { return std::move(root_); }
    const std::string& error() const { return error_; }

private:
    Json* place(Json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        Json& slot = parent[key_];
        slot = std::move(value);
        return &slot;
    }

    bool add(Json value) {
        place(std::move(value));
        return true;
    }

    bool open(Json container) {
        if (stack_.size() >= kMaxDepth) {
            error_ = fmt::format("nesting deeper than {} levels", kMaxDepth);
            return false;
        }
        stack_.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        stack_.pop_back();
        return true;
    }

    std::string_view text_;
    Json root_;
    std::vector<Json*> stack_;
    std::string key_;
    std::string error_;
};

}  // namespace

std::expected<Json, std::string> parse(std::string_view text) {
    // The parser takes a NUL byte for the end of the text and would read "123\0junk"
    // as 123. JSON allows the character nowhere unescaped, in strings or out.
    if (auto nul = text.find('\0'); nul != std::string_view::npos) {
        return std::unexpected(position_text(text, nul) + ": the character U+0000 is not allowed");
    }
    TreeBuilder builder(text);
    bool ok = Json::sax_parse(text.begin(), text.end(), &builder);
    if (!ok) return std::unexpected(builder.error());
    return builder.take_root();
}

}  // namespace varnel::formats::json
