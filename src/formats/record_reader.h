#pragma once
// Typed records from a SourceValue (read from JSON or TOML), by strict rules:
//   - keys match exactly; a key the record does not define is skipped with its
//     value, as often as it occurs; a defined key given twice is "duplicate field `k`";
//   - after the object, the first required field (in declaration order) that was
//     not given is "missing field `k`"; every other field keeps the value its target
//     held before the read, which is its default;
//   - types are strict: nothing is converted, null only where a field allows it;
//   - a record may be allowed to come as an array of its values in field order;
//     values may be left off at the end only for fields that are not required
//     (a RequiredInArray field may be left out of an object but not off an array).
// The first fault ends the read; the error carries the position of the faulty
// value and the path to it. Targets of a failed read hold partial data and must be
// dropped by the caller.
//
//   ManifestTransform t;
//   Field fields[] = {{"id", Need::Required, text(t.id)}, {"entry", Need::Optional, optional_text(t.entry)}};
//   auto ok = read_record(value, {"ManifestTransform", Forms::ObjectOrArray}, fields);
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/source_value.h"

namespace varnel::formats::records {

using Status = std::expected<void, ReadError>;
template <typename T>
using Read = std::expected<T, ReadError>;

// Reads one value into its target.
using FieldReader = std::function<Status(const SourceValue&)>;

enum class Need { Required, Optional, RequiredInArray };
enum class Forms { Object, ObjectOrArray };

struct Field {
    std::string_view name;
    Need need;
    FieldReader read;
};

struct RecordShape {
    std::string_view name;  // shown in errors as "struct <name>"
    Forms forms = Forms::Object;
};

Status read_record(const SourceValue& value, const RecordShape& shape, std::span<const Field> fields);

// Errors, for readers of other kinds of values.
ReadError invalid_type(const SourceValue& found, std::string_view expected);
ReadError invalid_value(const SourceValue& found, std::string_view expected);
// Prefixes the path of an error with a field name or an element index.
ReadError inside_field(ReadError error, std::string_view field);
ReadError inside_element(ReadError error, std::size_t index);

// Field readers.
FieldReader text(std::string& out);
FieldReader optional_text(std::optional<std::string>& out);  // null reads as absent
FieldReader boolean(bool& out);
FieldReader unsigned32(std::uint32_t& out);  // an integer from 0 to 4294967295, no fraction or exponent
FieldReader text_list(std::vector<std::string>& out);
FieldReader any_value(nlohmann::json& out);  // any value, null included

// One of a fixed set of names, e.g. {{"native", RuntimeType::Native}, ...}.
template <typename E>
FieldReader name_of(E& out, std::vector<std::pair<std::string_view, E>> names);
std::string unknown_name_message(std::string_view found, std::span<const std::string_view> names);

// Values read by a function of their own (records, mostly).
template <typename T>
using ValueReader = std::function<Read<T>(const SourceValue&)>;

template <typename T>
FieldReader value_of(T& out, ValueReader<T> read);
template <typename T>
FieldReader list_of(std::vector<T>& out, ValueReader<T> read);
// An object read as a map: any key, and a key given twice keeps its later value.
template <typename T>
FieldReader map_of(std::unordered_map<std::string, T>& out, ValueReader<T> read);
template <typename T, typename Less>
FieldReader map_of(std::map<std::string, T, Less>& out, ValueReader<T> read);

// --- templates ---

template <typename E>
FieldReader name_of(E& out, std::vector<std::pair<std::string_view, E>> names) {
    return [&out, names = std::move(names)](const SourceValue& v) -> Status {
        if (v.kind() != SourceValue::Kind::String) return std::unexpected(invalid_type(v, "a name"));
        std::vector<std::string_view> listed;
        for (const auto& [name, value] : names) {
            if (name == v.as_string()) {
                out = value;
                return {};
            }
            listed.push_back(name);
        }
        return std::unexpected(ReadError{unknown_name_message(v.as_string(), listed), v.position(), {}});
    };
}

template <typename T>
FieldReader value_of(T& out, ValueReader<T> read) {
    return [&out, read = std::move(read)](const SourceValue& v) -> Status {
        auto value = read(v);
        if (!value) return std::unexpected(std::move(value.error()));
        out = std::move(*value);
        return {};
    };
}

template <typename T>
FieldReader list_of(std::vector<T>& out, ValueReader<T> read) {
    return [&out, read = std::move(read)](const SourceValue& v) -> Status {
        if (v.kind() != SourceValue::Kind::Array) return std::unexpected(invalid_type(v, "a list"));
        std::vector<T> items;
        items.reserve(v.elements().size());
        for (std::size_t i = 0; i < v.elements().size(); ++i) {
            auto item = read(v.elements()[i]);
            if (!item) return std::unexpected(inside_element(std::move(item.error()), i));
            items.push_back(std::move(*item));
        }
        out = std::move(items);
        return {};
    };
}

namespace detail {
template <typename Map, typename T>
FieldReader map_into(Map& out, ValueReader<T> read) {
    return [&out, read = std::move(read)](const SourceValue& v) -> Status {
        if (v.kind() != SourceValue::Kind::Object) return std::unexpected(invalid_type(v, "a map"));
        Map entries;
        for (const auto& member : v.members()) {
            auto item = read(member.value);
            if (!item) return std::unexpected(inside_field(std::move(item.error()), member.key));
            entries.insert_or_assign(member.key, std::move(*item));
        }
        out = std::move(entries);
        return {};
    };
}
}  // namespace detail

template <typename T>
FieldReader map_of(std::unordered_map<std::string, T>& out, ValueReader<T> read) {
    return detail::map_into(out, std::move(read));
}

template <typename T, typename Less>
FieldReader map_of(std::map<std::string, T, Less>& out, ValueReader<T> read) {
    return detail::map_into(out, std::move(read));
}

}  // namespace varnel::formats::records
