#pragma once
// Base64 of a text's UTF-8 bytes and back, and backslash escaping for string literals.
#include <memory>
#include <string>
#include <string_view>

#include "transforms/model.h"

namespace varnel::transforms::builtin {

std::unique_ptr<TransformHandler> make_base64_encode_text(TransformInfo info);
std::unique_ptr<TransformHandler> make_base64_decode_text(TransformInfo info);
std::unique_ptr<TransformHandler> make_escape_string(TransformInfo info);
std::unique_ptr<TransformHandler> make_unescape_string(TransformInfo info);

std::string escape_string(std::string_view text);
std::string unescape_string(std::string_view text);

}  // namespace varnel::transforms::builtin
