#pragma once
// A value read from a document text (JSON or TOML) that remembers where each part
// stood, so that a record reader can name the line and column of a fault. Objects
// keep every member in document order, duplicates included: whether a repeated key
// is an error depends on what is being read.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace varnel::formats {

// 1-based line and column (counted in characters); line 0 means unknown.
struct TextPosition {
    std::size_t line = 0;
    std::size_t column = 0;
    bool known() const { return line != 0; }
    bool operator==(const TextPosition&) const = default;
};

// A fault found while reading a document or a record from it. `path` names the
// failing value inside the document ("plugin.id", "transforms[2].runtime"), empty
// at the top level.
struct ReadError {
    std::string message;
    TextPosition position;
    std::string path;
};

class SourceValue {
public:
    enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Datetime, Array, Object };
    struct Member;

    SourceValue() = default;
    static SourceValue null(TextPosition at);
    static SourceValue boolean(bool value, TextPosition at);
    static SourceValue integer(std::int64_t value, TextPosition at);
    static SourceValue unsigned_integer(std::uint64_t value, TextPosition at);  // above the signed range
    static SourceValue floating(double value, TextPosition at);
    static SourceValue string(std::string value, TextPosition at);
    static SourceValue datetime(std::string text, TextPosition at);  // a TOML date or time, in its text form
    static SourceValue array(std::vector<SourceValue> elements, TextPosition at, TextPosition end);
    static SourceValue object(std::vector<Member> members, TextPosition at, TextPosition end);

    Kind kind() const { return kind_; }
    bool is_null() const { return kind_ == Kind::Null; }
    // Where the value starts, and where a container closes.
    TextPosition position() const { return position_; }
    TextPosition end_position() const { return end_; }

    // The payload; a value of another kind answers false, 0 or empty.
    bool as_bool() const { return scalar<bool>(); }
    std::int64_t as_integer() const { return scalar<std::int64_t>(); }
    std::uint64_t as_unsigned() const { return scalar<std::uint64_t>(); }
    double as_float() const { return scalar<double>(); }
    const std::string& as_string() const;  // String and Datetime
    const std::vector<SourceValue>& elements() const;
    const std::vector<Member>& members() const;

    // The value as error messages show what was found: `integer 5`, `string "a"`, `array`.
    std::string describe() const;
    // The plain JSON value. A key repeated in an object keeps its later member; a
    // date or time becomes its text.
    nlohmann::json to_json() const;

private:
    template <typename T>
    static SourceValue make(Kind kind, T data, TextPosition at, TextPosition end = {});
    template <typename T>
    T scalar() const {
        const T* value = std::get_if<T>(&data_);
        return value ? *value : T{};
    }

    Kind kind_ = Kind::Null;
    TextPosition position_;
    TextPosition end_;
    // One alternative per payload: documents hold many values, so each stays small.
    std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, std::vector<SourceValue>,
                 std::vector<Member>>
        data_;
};

struct SourceValue::Member {
    std::string key;
    TextPosition key_position;
    SourceValue value;
};

// Defined once Member is complete: clang checks the body's default construction at
// its definition.
template <typename T>
SourceValue SourceValue::make(Kind kind, T data, TextPosition at, TextPosition end) {
    SourceValue v;
    v.kind_ = kind;
    v.data_ = std::move(data);
    v.position_ = at;
    v.end_ = end;
    return v;
}

// A plain JSON value (an argument the settings page sent, say) as a SourceValue
// without positions, so that the record readers serve it too. Values nested
// `max_depth` or more levels deep are refused, as the JSON reader refuses them.
std::expected<SourceValue, ReadError> to_source_value(const nlohmann::json& value, std::size_t max_depth = 128);

}  // namespace varnel::formats
