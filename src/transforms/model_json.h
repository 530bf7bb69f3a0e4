#pragma once
// The JSON forms in which the model's records reach the settings page: compact,
// keys in declaration order.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "transforms/model.h"

namespace varnel::transforms {

using OrderedJson = nlohmann::ordered_json;

// Writes the descriptor's nine keys into `object`, in declaration order.
void write_info_fields(OrderedJson& object, const TransformInfo& info);

OrderedJson to_json(const TransformSource& source);
OrderedJson to_json(const ContentType& type);
OrderedJson to_json(const ClipboardContent& content);
OrderedJson to_json(const TransformResult& result);
OrderedJson to_json(const TransformEntry& entry);
OrderedJson to_json(const std::vector<TransformEntry>& entries);

// Compact text; an invalid UTF-8 byte in a text becomes U+FFFD instead of failing.
std::string compact(const OrderedJson& value);

}  // namespace varnel::transforms
