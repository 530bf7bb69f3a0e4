#pragma once
// The TOML module's table (varnel-toml.so, src/toml): the one call that needs
// toml++. The module parses a text and walks the library's tree in document
// order, handing each table, array and value to a builder that
// formats/toml_reader.cpp implements. Plain types only cross the boundary. Not
// for use elsewhere.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace varnel::formats::toml_module {

inline constexpr std::string_view kModule = "varnel-toml.so";
inline constexpr std::string_view kParseTable = "toml-parse/1";

// Line and column from 1; line 0 when the library gave none.
struct Position {
    std::size_t line = 0;
    std::size_t column = 0;
};

enum class Kind { String, Integer, Floating, Boolean, Date, Time, DateTime, Unsupported };

// One value that is neither a table nor an array. `text` holds a string's
// content, or a date or time as the library writes it.
struct Scalar {
    Kind kind = Kind::Unsupported;
    std::string_view text;
    std::int64_t integer = 0;
    double floating = 0;
    bool boolean = false;
    Position at;
};

// The walk calls begin_table / begin_array, then for a table key() before each
// member, the members or elements, and end() with the closing position. A call
// that returns false stops the walk: the builder has recorded its own error.
// fail() reports the library's parse error, or an exception met on the way.
struct Builder {
    void* context;
    bool (*begin_table)(void* context, Position at);
    bool (*begin_array)(void* context, Position at);
    void (*key)(void* context, std::string_view name, Position at);
    bool (*scalar)(void* context, const Scalar& value);
    bool (*end)(void* context, Position end);
    void (*fail)(void* context, std::string_view message, Position at);
};

struct ParseTable {
    void (*parse)(std::string_view text, const Builder& builder);
};

}  // namespace varnel::formats::toml_module
