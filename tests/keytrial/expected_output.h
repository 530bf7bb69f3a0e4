/*
 * Holds the expected console text of an undisturbed run and the HTML it ends with, as compile-time
 * constants that the tests compare byte for byte.
 */
#pragma once
#include <string_view>

namespace keytrial::testing {

// What keytrial prints when nothing else touches the clipboard.
inline constexpr std::string_view kUntouchedOutput =
    "=== Testing Hotkey Flow ===\n"
    "\n"
    "1. Set clipboard to markdown:\n"
    "# Hello World\n"
    "\n"
    "This is a **test** paragraph.\n"
    "\n"
    "2. Verified clipboard contents:\n"
    "# Hello World\n"
    "\n"
    "This is a **test** paragraph.\n"
    "\n"
    "3. Transform output (HTML):\n"
    "<h1>Hello World</h1>\n"
    "<p>This is a <strong>test</strong> paragraph.</p>\n"
    "\n"
    "\n"
    "4. Wrote HTML to clipboard (71 chars)\n"
    "\n"
    "5. Final clipboard contents:\n"
    "<h1>Hello World</h1>\n"
    "<p>This is a <strong>test</strong> paragraph.</p>\n"
    "\n";

// Must match the HTML within kUntouchedOutput: 21 bytes of heading and 50 of paragraph, newlines
// included, give the 71 printed in step 4.
inline constexpr std::string_view kHtml = "<h1>Hello World</h1>\n<p>This is a <strong>test</strong> paragraph.</p>\n";

}  // namespace keytrial::testing
