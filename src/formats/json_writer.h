#pragma once
// The JSON text of the data conversions. Pretty output has two spaces of
// indentation per level, every array element and object member on its own line,
// ": " after keys and "[]"/"{}" for empty containers; compact output has no white
// space at all. Floats use `format_float` ("100.0", "1e21"), never "1e+21".
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::formats::json {

enum class Layout { Compact, Pretty };

// Streams one JSON value; containers must be closed in order, and every object
// member is a `key` followed by one value. Texts must be valid UTF-8.
//
// With a limit, a call whose text would take the output past it writes nothing,
// and from then on `over_limit` is true and every call is ignored: the text
// never grows past the limit.
class Writer {
public:
    explicit Writer(Layout layout, std::size_t limit = kNoLimit) : layout_(layout), limit_(limit) {}
    static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    void key(std::string_view name);

    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    void unsigned_integer(std::uint64_t value);
    void number(double value);  // a non-finite value has no JSON form and is written as null
    void string(std::string_view text);

    // Room for `bytes` of output, set aside before writing (in huge pages where the
    // system allows, for a large text).
    void reserve(std::size_t bytes);
    std::size_t size() const { return out_.size(); }
    bool over_limit() const { return over_limit_; }
    std::string take() { return std::move(out_); }

private:
    // Whether `bytes` more stay within the limit; false from the first time
    // they would not. Numbers are allowed their longest text.
    bool room(std::size_t bytes);
    std::size_t lead() const;
    std::size_t closing() const;
    void before_value();
    void open(char bracket);
    void close(char bracket);
    void new_line();

    Layout layout_;
    std::size_t limit_;
    bool over_limit_ = false;
    std::string out_;
    std::vector<std::size_t> counts_;  // items written so far, per open container
    bool after_key_ = false;
};

// `text` as a JSON string literal, quotes included.
void append_string_literal(std::string& out, std::string_view text);
// The size of that literal.
std::size_t string_literal_size(std::string_view text);

// A parsed value (objects in the map's sorted key order).
std::string write(const nlohmann::json& value, Layout layout);
// The same, streamed as the next value of `writer`.
void write_value(Writer& writer, const nlohmann::json& value);

}  // namespace varnel::formats::json
