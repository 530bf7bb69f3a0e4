#pragma once
// The URL Standard's percent-encode sets and its clean-up of the input, shared by
// the deep-link reader and the HTTP client's URL serialisation.
#include <string>
#include <string_view>

namespace varnel::base::url {

// Each set adds characters to the one before it. Bytes above 0x7E are in every
// set, so UTF-8 text comes out encoded byte by byte; "%" is in none.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_set(unsigned char c, EncodeSet set);
std::string percent_encode(std::string_view text, EncodeSet set);

// The input without leading and trailing C0 controls and spaces, and with every
// tab and line break removed, as the parser takes it.
std::string clean_input(std::string_view text);

}  // namespace varnel::base::url
