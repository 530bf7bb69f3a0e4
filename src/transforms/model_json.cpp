/*
 * Turns the transform model's records into ordered JSON values through one overload set: an entry
 * list calls the entry overload, which goes through write_info_fields, and a result calls the
 * content overload. Nothing becomes text until compact runs. Keys keep the order of their first
 * assignment, so reordering the assignments changes the output. An absent optional is written as
 * null, except the image, whose key is left out.
 */
#include "transforms/model_json.h"

namespace varnel::transforms {

void write_info_fields(OrderedJson& object, const TransformInfo& info) {
    object["id"] = info.id;
    object["name"] = info.name;
    object["description"] = info.description;
    object["input_types"] = info.input_types;
    object["output_type"] = info.output_type;
    object["source"] = to_json(info.source);
    object["enabled"] = info.enabled;
    // Both arms are wrapped in OrderedJson because the conditional needs one common type.
    object["hotkey"] = info.hotkey ? OrderedJson(*info.hotkey) : OrderedJson(nullptr);
    object["runtime"] = std::string(runtime_text(info.runtime));
}

OrderedJson to_json(const TransformSource& source) {
    switch (source.kind) {
        case TransformSource::Kind::Builtin: return "builtin";
        case TransformSource::Kind::User: return "user";
        // The double braces make an object with one key: plugin_id "abc" gives {"plugin":"abc"},
        // where the other kinds give a bare string.
        case TransformSource::Kind::Plugin: return OrderedJson{{"plugin", source.plugin_id}};
    }
    // Reached only when kind holds a value outside the enumerators above.
    return "builtin";
}

OrderedJson to_json(const ContentType& type) {
    switch (type.kind) {
        case ContentType::Kind::PlainText: return "PlainText";
        case ContentType::Kind::Html: return "Html";
        case ContentType::Kind::Rtf: return "Rtf";
        case ContentType::Kind::Csv: return "Csv";
        case ContentType::Kind::Image: return "Image";
        case ContentType::Kind::Unknown: return OrderedJson{{"Unknown", type.mime}};
    }
    return nullptr;
}

static OrderedJson optional_text(const std::optional<std::string>& text) {
    return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

OrderedJson to_json(const ClipboardContent& content) {
    OrderedJson object = OrderedJson::object();
    object["content_type"] = to_json(content.content_type);
    object["text"] = optional_text(content.text);
    object["html"] = optional_text(content.html);
    // The bytes go out as an array of numbers, so 0x89 0x50 becomes [137,80].
    if (content.image) {
        OrderedJson bytes = OrderedJson::array();
        for (auto b : *content.image) bytes.push_back(static_cast<unsigned>(b));
        object["image"] = std::move(bytes);
    }
    return object;
}

OrderedJson to_json(const TransformResult& result) {
    OrderedJson object = OrderedJson::object();
    object["success"] = result.success;
    object["content"] = result.content ? to_json(*result.content) : OrderedJson(nullptr);
    object["error"] = optional_text(result.error);
    object["warnings"] = result.warnings;
    return object;
}

OrderedJson to_json(const TransformEntry& entry) {
    OrderedJson object = OrderedJson::object();
    // The entry's own enabled flag and hotkey replace those of its descriptor. The change is made
    // on a copy, so the entry itself stays as it was.
    TransformInfo row = entry.info;
    row.enabled = entry.enabled;
    row.hotkey = entry.hotkey;
    write_info_fields(object, row);
    return object;
}

OrderedJson to_json(const std::vector<TransformEntry>& entries) {
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    OrderedJson array = OrderedJson::array();
    for (const auto& entry : entries) array.push_back(to_json(entry));
    return array;
}

std::string compact(const OrderedJson& value) {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

}  // namespace varnel::transforms
