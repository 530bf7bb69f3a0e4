#pragma once
// Unicode character data through ICU, always with the root locale so that the
// user's locale (Turkish dotted I, say) never changes a transform's result.
#include <string>
#include <string_view>

namespace varnel::base::unicode {

bool is_white_space(char32_t cp);  // the White_Space property
bool is_numeric(char32_t cp);      // general categories Nd, Nl and No
bool is_alphabetic(char32_t cp);   // the Alphabetic property

// Full case mapping of a valid UTF-8 text ("ß" upper-cases to "SS").
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

}  // namespace varnel::base::unicode
