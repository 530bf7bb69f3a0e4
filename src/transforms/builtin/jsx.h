#pragma once
// HTML to JSX by a fixed sequence of text rewrites; no HTML is parsed.
// The native plugin handler of the same name (plugins/handlers) has other rules, on purpose.
#include <memory>
#include <string>
#include <string_view>

#include "transforms/model.h"

namespace varnel::transforms::builtin {

std::unique_ptr<TransformHandler> make_html_to_jsx(TransformInfo info);

// The whole rewrite. Fails only when the regular-expression engine reports an error.
Result<std::string> html_to_jsx(std::string_view html);

// Replaces every match of `pattern` with `replacement` ("$1" inserts group 1). A
// pattern that does not compile leaves the text unchanged.
Result<std::string> jsx_regex_replace(std::string_view text, std::string_view pattern,
                                      std::string_view replacement);

// The void-element step for one element name: the same result as replacing every
// match of "<N([^>]*[^/])>" with "<N$1 />", in one linear scan.
std::string close_void_element(std::string_view text, std::string_view name);

// "font-size" gives "fontSize": hyphens dropped, an ASCII lower-case letter after them upper-cased.
std::string jsx_style_name(std::string_view property);

}  // namespace varnel::transforms::builtin
