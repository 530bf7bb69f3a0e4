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

namespace varnel::support::json {

enum class Layout { Compact, Pretty };

// Streams one JSON value; containers must be closed in order, and every object
// member is a `key` followed by one value. Texts must be valid UTF-8.
class Writer {
public:
    explicit Writer(Layout layout) : layout_(layout) {}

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

    std::size_t size() const { return out_.size(); }
    std::string take() { return std::move(out_); }

private:
    void before_value();
    void open(char bracket);
    void close(char bracket);
    void new_line();

    Layout layout_;
    std::string out_;
    std::vector<std::size_t> counts_;  // items written so far, per open container
    bool after_key_ = false;
};

// `text` as a JSON string literal, quotes included.
void append_string_literal(std::string& out, std::string_view text);

// A parsed value (objects in the map's sorted key order).
std::string write(const nlohmann::json& value, Layout layout);
// The same, streamed as the next value of `writer`.
void write_value(Writer& writer, const nlohmann::json& value);

}  // namespace varnel::support::json
