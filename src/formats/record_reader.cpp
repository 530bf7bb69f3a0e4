/*
 * Fills the caller's variables from a parsed value by running a list of named field readers over
 * it. `read_record` chooses between the object form, matched by key, and the array form, matched
 * by place; the readers made here store what they accept through a reference. An error starts at
 * the innermost reader and gains a path step in front at each record it passes on its way out.
 * Readers store as they go, so after a failure the earlier fields already hold new values.
 */
#include "formats/record_reader.h"

#include <fmt/format.h>

#include <limits>

namespace varnel::formats::records {

namespace {

using Kind = SourceValue::Kind;

bool is_plain_key(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Members are read in text order and absent fields are looked for last, so a bad value is reported
// before a missing field. Only the listed fields are checked for repeats; an unknown key may occur
// twice.
Status read_object(const SourceValue& value, std::span<const Field> fields) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& member : value.members()) {
        std::size_t i = 0;
        while (i < fields.size() && fields[i].name != member.key) ++i;
        if (i == fields.size()) continue;  // not ours: skipped
        if (seen[i]) {
            return std::unexpected(ReadError{fmt::format("duplicate field `{}`", member.key), member.key_position, {}});
        }
        seen[i] = true;
        if (auto ok = fields[i].read(member.value); !ok) {
            return std::unexpected(inside_field(std::move(ok.error()), member.key));
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!seen[i] && fields[i].need == Need::Required) {
            return std::unexpected(
                ReadError{fmt::format("missing field `{}`", fields[i].name), value.end_position(), {}});
        }
    }
    return {};
}

// Element i goes to field i. With three fields of which only the last is optional, two or three
// elements pass, four are refused at once, and with one the first field is still read before the
// length error.
Status read_array(const SourceValue& value, const RecordShape& shape, std::span<const Field> fields) {
    const auto& elements = value.elements();
    auto length_error = [&] {
        return ReadError{fmt::format("invalid length {}, expected struct {} with {} elements", elements.size(),
                                     shape.name, fields.size()),
                         value.end_position(),
                         {}};
    };
    if (elements.size() > fields.size()) return std::unexpected(length_error());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i >= elements.size()) {
            if (fields[i].need != Need::Optional) return std::unexpected(length_error());
            continue;
        }
        if (auto ok = fields[i].read(elements[i]); !ok) {
            return std::unexpected(inside_element(std::move(ok.error()), i));
        }
    }
    return {};
}

}  // namespace

Status read_record(const SourceValue& value, const RecordShape& shape, std::span<const Field> fields) {
    if (value.kind() == Kind::Object) return read_object(value, fields);
    if (value.kind() == Kind::Array && shape.forms == Forms::ObjectOrArray) return read_array(value, shape, fields);
    return std::unexpected(invalid_type(value, fmt::format("struct {}", shape.name)));
}

ReadError invalid_type(const SourceValue& found, std::string_view expected) {
    return ReadError{fmt::format("invalid type: {}, expected {}", found.describe(), expected), found.position(), {}};
}

ReadError invalid_value(const SourceValue& found, std::string_view expected) {
    return ReadError{fmt::format("invalid value: {}, expected {}", found.describe(), expected), found.position(), {}};
}

// Called from the inside out, each step going in front: under `tags`, an empty path becomes tags
// and "[2]" becomes tags[2], while under `a b`, a path of name becomes "a b".name.
ReadError inside_field(ReadError error, std::string_view field) {
    std::string step = is_plain_key(field) ? std::string(field) : "\"" + std::string(field) + "\"";
    if (error.path.empty()) {
        error.path = std::move(step);
    } else if (error.path.front() == '[') {
        error.path = step + error.path;
    } else {
        error.path = step + "." + error.path;
    }
    return error;
}

ReadError inside_element(ReadError error, std::size_t index) {
    std::string step = fmt::format("[{}]", index);
    // Only a name needs a dot after the index: at index 2, a path of name becomes [2].name, but
    // [0] becomes [2][0].
    if (!error.path.empty() && error.path.front() != '[') step += ".";
    error.path = step + error.path;
    return error;
}

std::string unknown_name_message(std::string_view found, std::span<const std::string_view> names) {
    std::string listed;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) listed += ", ";
        listed += fmt::format("`{}`", names[i]);
    }
    return fmt::format("unknown variant `{}`, expected one of {}", found, listed);
}

FieldReader text(std::string& out) {
    // The reader keeps a reference, so `out` must outlive it; a value of the wrong kind leaves
    // `out` untouched.
    return [&out](const SourceValue& v) -> Status {
        if (v.kind() != Kind::String) return std::unexpected(invalid_type(v, "a string"));
        out = v.as_string();
        return {};
    };
}

FieldReader optional_text(std::optional<std::string>& out) {
    return [&out](const SourceValue& v) -> Status {
        // Null clears the variable, unlike an absent member, for which the reader is not called at
        // all.
        if (v.is_null()) {
            out.reset();
            return {};
        }
        if (v.kind() != Kind::String) return std::unexpected(invalid_type(v, "a string or null"));
        out = v.as_string();
        return {};
    };
}

FieldReader boolean(bool& out) {
    return [&out](const SourceValue& v) -> Status {
        if (v.kind() != Kind::Boolean) return std::unexpected(invalid_type(v, "a boolean"));
        out = v.as_bool();
        return {};
    };
}

FieldReader unsigned32(std::uint32_t& out) {
    return [&out](const SourceValue& v) -> Status {
        constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
        constexpr std::string_view kExpected = "an unsigned 32-bit integer";
        if (v.kind() == Kind::Integer) {
            if (v.as_integer() < 0 || static_cast<std::uint64_t>(v.as_integer()) > kMax) {
                return std::unexpected(invalid_value(v, kExpected));
            }
            out = static_cast<std::uint32_t>(v.as_integer());
            return {};
        }
        // The JSON reader gives this kind only to numbers above the signed 64-bit range, which are
        // far too large here; a float such as 1.0 falls through to the type error.
        if (v.kind() == Kind::Unsigned) return std::unexpected(invalid_value(v, kExpected));
        return std::unexpected(invalid_type(v, kExpected));
    };
}

FieldReader text_list(std::vector<std::string>& out) {
    return list_of<std::string>(out, [](const SourceValue& v) -> Read<std::string> {
        // A null among the elements is refused too.
        if (v.kind() != Kind::String) return std::unexpected(invalid_type(v, "a string"));
        return v.as_string();
    });
}

FieldReader any_value(nlohmann::json& out) {
    // Accepts every kind, so this reader returns no error of its own.
    return [&out](const SourceValue& v) -> Status {
        out = v.to_json();
        return {};
    };
}

}  // namespace varnel::formats::records
