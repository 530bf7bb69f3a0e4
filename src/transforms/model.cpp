/*
 * Implements the shared transform vocabulary: names for runtimes and content kinds, constructors
 * for content and results, and the test that matches content to a transform. A MIME string becomes
 * a ContentType through from_mime; default_can_handle compares that with the content's own type
 * and falls back to sniffing when the content is plain text. Results come from ok, which checks
 * sizes, or failed, which carries only a message. The debug methods nest, each record asking its
 * parts for their text.
 */
#include "transforms/model.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <typeinfo>

#include "base/debug_text.h"
#include "base/lines.h"
#include "base/size_caps.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace varnel::transforms {

using base::debug_quote;

// These are the names runtime_from_text reads back, so a new runtime needs an entry in both. The
// return after the switch covers a value outside the enumerators.
std::string_view runtime_text(RuntimeType runtime) {
    switch (runtime) {
        case RuntimeType::Native: return "native";
        case RuntimeType::Wasm: return "wasm";
        case RuntimeType::JavaScript: return "javascript";
        case RuntimeType::Ai: return "ai";
    }
    return "native";
}

std::string_view runtime_debug_name(RuntimeType runtime) {
    switch (runtime) {
        case RuntimeType::Native: return "Native";
        case RuntimeType::Wasm: return "Wasm";
        case RuntimeType::JavaScript: return "JavaScript";
        case RuntimeType::Ai: return "Ai";
    }
    return "Native";
}

// Exact, case-sensitive match: "ai" gives Ai, while the debug name "Ai" gives nothing.
std::optional<RuntimeType> runtime_from_text(std::string_view text) {
    if (text == "native") return RuntimeType::Native;
    if (text == "wasm") return RuntimeType::Wasm;
    if (text == "javascript") return RuntimeType::JavaScript;
    if (text == "ai") return RuntimeType::Ai;
    return std::nullopt;
}

std::string TransformSource::debug() const {
    switch (kind) {
        case Kind::Builtin: return "Builtin";
        case Kind::User: return "User";
        case Kind::Plugin: return "Plugin(" + debug_quote(plugin_id) + ")";
    }
    return "Builtin";
}

// Several types fold into one kind: comma- and tab-separated text both become Csv, and six image
// types become Image, so an input type of image/png also matches JPEG content. Parameters are not
// stripped; "text/html; charset=utf-8" ends up Unknown.
ContentType ContentType::from_mime(std::string_view mime) {
    std::string lower = base::unicode::to_lower(mime);
    if (lower == "text/plain") return plain_text();
    if (lower == "text/html") return html();
    if (lower == "text/rtf") return {Kind::Rtf, {}};
    if (lower == "text/csv" || lower == "text/tab-separated-values") return csv();
    if (lower == "image/png" || lower == "image/gif" || lower == "image/bmp" || lower == "image/jpeg" ||
        lower == "image/webp" || lower == "image/tiff") {
        return image();
    }
    // Keeps the lower-cased text, which equality compares for Unknown, so "Text/CSS" and
    // "text/css" come out equal.
    return unknown(std::move(lower));
}

std::string ContentType::debug() const {
    switch (kind) {
        case Kind::PlainText: return "PlainText";
        case Kind::Html: return "Html";
        case Kind::Rtf: return "Rtf";
        case Kind::Csv: return "Csv";
        case Kind::Image: return "Image";
        case Kind::Unknown: return "Unknown(" + debug_quote(mime) + ")";
    }
    return "Unknown";
}

ClipboardContent ClipboardContent::from_plain_text(std::string_view bytes) {
    return plain(base::utf8::to_valid(bytes));
}

ClipboardContent ClipboardContent::plain(std::string text) {
    return ClipboardContent{ContentType::plain_text(), std::move(text), std::nullopt, std::nullopt};
}

// The type is Html even when text is given, so default_can_handle does not sniff that text.
ClipboardContent ClipboardContent::with_html(std::string html, std::optional<std::string> text) {
    return ClipboardContent{ContentType::html(), std::move(text), std::move(html), std::nullopt};
}

ClipboardContent ClipboardContent::with_image(std::vector<std::uint8_t> png) {
    return ClipboardContent{ContentType::image(), std::nullopt, std::nullopt, std::move(png)};
}

// All four marks must appear, in any order: "a{color:red;}" passes, "a{color:red}" lacks the
// semicolon and does not.
bool ClipboardContent::looks_like_css() const {
    if (!text) return false;
    std::string_view t = base::lines::trim(*text);
    return t.find('{') != std::string_view::npos && t.find('}') != std::string_view::npos &&
           t.find(':') != std::string_view::npos && t.find(';') != std::string_view::npos;
}

// After trimming, the text must begin with '<'; a closing or self-closing tag anywhere then
// settles it. "<p>hi</p>" passes on "</", while "a <b>c</b>" fails on its first character.
bool ClipboardContent::looks_like_html() const {
    if (!text) return false;
    std::string_view t = base::lines::trim(*text);
    if (t.empty() || t.front() != '<') return false;
    if (t.find("</") != std::string_view::npos) return true;
    if (t.find("/>") != std::string_view::npos) return true;
    // Only the first few characters matter for the two prefixes; lower-case just those.
    std::string head = base::unicode::to_lower(t.substr(0, std::min<std::size_t>(t.size(), 64)));
    return head.starts_with("<!doctype") || head.starts_with("<html");
}

// The marks count anywhere, not just at the start of a line, so this is only a hint: "a - b"
// passes on "- ".
bool ClipboardContent::looks_like_markdown() const {
    if (!text) return false;
    for (std::string_view probe : {"# ", "## ", "**", "```", "[](", "- ", "* "}) {
        if (text->find(probe) != std::string::npos) return true;
    }
    return false;
}

// Image bytes are reduced to a count, such as [2048 bytes].
std::string ClipboardContent::debug() const {
    std::string image_text =
        base::debug_optional(image, [](const auto& bytes) { return fmt::format("[{} bytes]", bytes.size()); });
    return fmt::format("ClipboardContent {{ content_type: {}, text: {}, html: {}, image: {} }}", content_type.debug(),
                       base::debug_optional(text), base::debug_optional(html), image_text);
}

TransformResult TransformResult::ok(ClipboardContent content, std::vector<std::string> warnings) {
    // Every output passes here: whatever was not built in an OutputText is held to the cap now.
    if (content.text) base::check_output_size(content.text->size());
    // Each part is measured by itself; the sizes are not added up.
    if (content.html) base::check_output_size(content.html->size());
    if (content.image) base::check_output_size(content.image->size());
    return TransformResult{true, std::move(content), std::nullopt, std::move(warnings)};
}

TransformResult TransformResult::ok_text(std::string text) { return ok(ClipboardContent::plain(std::move(text))); }

TransformResult TransformResult::failed(std::string message) {
    return TransformResult{false, std::nullopt, std::move(message), {}};
}

std::string TransformInfo::debug() const {
    return fmt::format(
        "TransformInfo {{ id: {}, name: {}, description: {}, input_types: {}, output_type: {}, source: {}, "
        "enabled: {}, hotkey: {}, runtime: {} }}",
        debug_quote(id), debug_quote(name), debug_quote(description), base::debug_quoted_list(input_types),
        debug_quote(output_type),
        source.debug(), enabled, base::debug_optional(hotkey), runtime_debug_name(runtime));
}

// Works in two passes. The first compares types, and for content that is not plain text it is the
// whole answer. The second admits plain text whose shape fits a listed type: with text/html as the
// only input type, the plain text "<p>hi</p>" fails the first pass and is accepted by
// looks_like_html.
bool default_can_handle(const TransformInfo& info, const ClipboardContent& content) {
    for (const auto& mime : info.input_types) {
        if (ContentType::from_mime(mime) == content.content_type) return true;
    }
    if (content.content_type.kind != ContentType::Kind::PlainText) return false;
    for (const auto& mime : info.input_types) {
        if (mime == "text/css" && content.looks_like_css()) return true;
        if (mime == "text/html" && content.looks_like_html()) return true;
        if (mime == "text/markdown" && content.looks_like_markdown()) return true;
    }
    return false;
}

bool TransformHandler::can_handle(const ClipboardContent& content) const { return default_can_handle(info(), content); }

std::string TransformHandler::type_name() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // Given a null buffer, the call allocates its result with malloc, so it has to be released
    // with free.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    // Copies the text before the buffer is freed, and falls back to the raw name if demangling
    // failed; free accepts the null pointer of that case.
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    // Keeps what follows the last "::". In "a::b::Name" that is found at 4, so the text from 6 on,
    // "Name", remains.
    if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

// Shows the descriptor only; a type with further fields has to override this to show them.
std::string TransformHandler::debug() const { return type_name() + " { info: " + info().debug() + " }"; }

}  // namespace varnel::transforms
