#pragma once
// Base64 with the standard alphabet of RFC 4648 and "=" padding. Decoding is strict
// and canonical: only alphabet characters before the padding, complete padding,
// and zero spare bits in the last character.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::formats::base64 {

std::string encode(std::string_view bytes);

// On a fault, the description names the offending character and its offset, or
// the wrong length or padding.
std::expected<std::string, std::string> decode(std::string_view text);

}  // namespace varnel::formats::base64
