/*
 * Streams JSON text into one growing string with no tree in between. Each value or key call first
 * asks `room` whether its whole text fits, then lets `before_value` put the comma and indentation,
 * then appends; so a call writes all of its text or none. `counts_` holds one counter per open
 * container and drives commas, indentation and the form of the closing bracket, while `after_key_`
 * ties a key to its value. `write_value` walks a parsed value and makes these same calls.
 */
#include "formats/json_writer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/large_buffer.h"
#include "formats/float_text.h"

namespace varnel::formats::json {
namespace {

template <typename Int>
void append_int(std::string& out, Int value) {
    // Twenty characters are the longest case, for -9223372036854775808 as for
    // 18446744073709551615, so the conversion cannot fail.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    out.append(buffer, end);
}

// The first byte at or after `from` that needs an escape, or the size: eight bytes
// at a time while none of them is a control character, a quote or a backslash.
std::size_t next_escaped(std::string_view text, std::size_t from) {
    // Multiplying `kOnes` by a byte repeats it in all eight places, and an XOR with that turns
    // equal bytes into zero.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    std::size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        // A byte below 0x20 borrows and so gets its high bit set; `~w` leaves out bytes of 0x80
        // and above. A borrow can also mark the byte above, but only when a real hit lies below
        // it, so the word test is exact and the byte loop then finds the place.
        std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHigh;
        if (below_space | has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\'))) break;
    }
    for (; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == '"' || c == '\\') return i;
    }
    return i;
}

}  // namespace

void append_string_literal(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    std::size_t run = 0;  // start of the pending run of bytes that need no escape
    for (std::size_t i = next_escaped(text, 0); i < text.size(); i = next_escaped(text, i + 1)) {
        auto c = static_cast<unsigned char>(text[i]);
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default:
                out.append("\\u00");
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
        }
    }
    out.append(text, run);
    out.push_back('"');
}

std::size_t string_literal_size(std::string_view text) {
    std::size_t size = text.size() + 2;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        bool short_escape = c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
        size += short_escape ? 1 : 5;
    }
    return size;
}

void Writer::reserve(std::size_t bytes) { base::reserve_large(out_, bytes); }

bool Writer::room(std::size_t bytes) {
    if (over_limit_) return false;
    if (limit_ == kNoLimit) return true;
    if (out_.size() + bytes > limit_) {
        over_limit_ = true;
        return false;
    }
    // Capacities are powers of two up to the limit: a string doubling from just under
    // it would hold two texts of nearly its size at once.
    if (out_.size() + bytes > out_.capacity()) {
        std::string bigger;
        // The sum has passed the limit check, so the smaller of the two still holds it: with a
        // limit of 1000, 300 bytes ask for 512 and 600 bytes for 1000.
        base::reserve_large(bigger, std::min(std::bit_ceil(out_.size() + bytes), limit_));
        bigger.append(out_);
        out_.swap(bigger);
    }
    return true;
}

// What `before_value` writes.
std::size_t Writer::lead() const {
    // Must mirror `before_value` byte for byte. In pretty layout with two containers open and an
    // earlier item, the comma, line feed and four spaces make 6.
    if (after_key_ || counts_.empty()) return 0;
    std::size_t bytes = counts_.back() > 0 ? 1 : 0;
    if (layout_ == Layout::Pretty) bytes += 1 + 2 * counts_.size();
    return bytes;
}

// What `close` writes (past the limit, the container may never have opened).
std::size_t Writer::closing() const {
    if (counts_.back() == 0 || layout_ != Layout::Pretty) return 1;
    return 1 + 1 + 2 * (counts_.size() - 1);
}

void Writer::new_line() {
    out_.push_back('\n');
    out_.append(2 * counts_.size(), ' ');
}

void Writer::before_value() {
    // The key has already written the comma and indentation and counted the member.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (counts_.empty()) return;
    if (counts_.back()++ > 0) out_.push_back(',');
    if (layout_ == Layout::Pretty) new_line();
}

void Writer::open(char bracket) {
    before_value();
    out_.push_back(bracket);
    counts_.push_back(0);
}

void Writer::close(char bracket) {
    // Popped before `new_line`, so that the bracket is indented like the line its container began
    // on.
    std::size_t count = counts_.back();
    counts_.pop_back();
    if (count > 0 && layout_ == Layout::Pretty) new_line();
    out_.push_back(bracket);
}

void Writer::begin_object() {
    if (room(lead() + 1)) open('{');
}
void Writer::end_object() {
    // `closing` reads `counts_.back()`, so the limit flag must be tested before that argument is
    // evaluated.
    if (!over_limit_ && room(closing())) close('}');
}
void Writer::begin_array() {
    if (room(lead() + 1)) open('[');
}
void Writer::end_array() {
    if (!over_limit_ && room(closing())) close(']');
}

void Writer::key(std::string_view name) {
    std::size_t separator = layout_ == Layout::Pretty ? 2 : 1;
    // Without a limit the size is not needed, and passing 0 saves a scan of the text.
    if (!room(limit_ == kNoLimit ? 0 : lead() + string_literal_size(name) + separator)) return;
    before_value();
    append_string_literal(out_, name);
    out_.append(layout_ == Layout::Pretty ? ": " : ":");
    after_key_ = true;
}

void Writer::null() {
    if (!room(lead() + 4)) return;
    before_value();
    out_.append("null");
}

void Writer::boolean(bool value) {
    if (!room(lead() + 5)) return;
    before_value();
    out_.append(value ? "true" : "false");
}

void Writer::integer(std::int64_t value) {
    if (!room(lead() + 20)) return;
    before_value();
    append_int(out_, value);
}

void Writer::unsigned_integer(std::uint64_t value) {
    if (!room(lead() + 20)) return;
    before_value();
    append_int(out_, value);
}

void Writer::number(double value) {
    // Tested before `room`, because `null` does its own accounting.
    if (!std::isfinite(value)) return null();
    if (!room(lead() + 32)) return;
    before_value();
    append_float(out_, value);
}

void Writer::string(std::string_view text) {
    if (!room(limit_ == kNoLimit ? 0 : lead() + string_literal_size(text))) return;
    before_value();
    append_string_literal(out_, text);
}

// Recurses once per level of nesting, so the depth of the value sets the stack used.
void write_value(Writer& writer, const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
        case Type::discarded: writer.null(); break;
        case Type::boolean: writer.boolean(value.get<bool>()); break;
        case Type::number_integer: writer.integer(value.get<std::int64_t>()); break;
        case Type::number_unsigned: writer.unsigned_integer(value.get<std::uint64_t>()); break;
        case Type::number_float: writer.number(value.get<double>()); break;
        case Type::string: writer.string(value.get_ref<const std::string&>()); break;
        case Type::array:
            writer.begin_array();
            for (const auto& element : value) write_value(writer, element);
            writer.end_array();
            break;
        case Type::object:
            writer.begin_object();
            for (const auto& [name, member] : value.items()) {
                writer.key(name);
                write_value(writer, member);
            }
            writer.end_object();
            break;
        // JSON has no binary form: the bytes 0x01 0xFF become [1,255] in compact layout.
        case Type::binary: {
            writer.begin_array();
            for (auto byte : value.get_binary()) writer.unsigned_integer(byte);
            writer.end_array();
            break;
        }
    }
}

std::string write(const nlohmann::json& value, Layout layout) {
    Writer writer(layout);
    write_value(writer, value);
    return writer.take();
}

}  // namespace varnel::formats::json
