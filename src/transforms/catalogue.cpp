/*
 * Keeps one table of the builtin transforms and derives both descriptors and handler objects from
 * it. Both go through descriptor_of, which copies a row into an owned TransformInfo and lets
 * default_hotkey hold back keys that the Linux desktop already uses, so a listing and the object
 * behind it start from the same values. The table and the descriptor list are built once, on first
 * use, and only read afterwards, while handlers are made afresh on each call and belong to the
 * caller. Registration builds the objects in table order and hands them to the registry one at a
 * time.
 */
#include "transforms/catalogue.h"

#include <algorithm>
#include <string_view>

#include "base/logging.h"
#include "transforms/builtin/ai.h"
#include "transforms/builtin/chart.h"
#include "transforms/builtin/codegen.h"
#include "transforms/builtin/css.h"
#include "transforms/builtin/csv.h"
#include "transforms/builtin/custom_api.h"
#include "transforms/builtin/encoding.h"
#include "transforms/builtin/factories.h"
#include "transforms/builtin/image.h"
#include "transforms/builtin/jsx.h"
#include "transforms/builtin/markup.h"
#include "transforms/builtin/numbers.h"
#include "transforms/builtin/qr.h"
#include "transforms/builtin/redaction.h"
#include "transforms/builtin/script.h"
#include "transforms/builtin/structured.h"
#include "transforms/builtin/text.h"
#include "transforms/registry.h"

namespace varnel::transforms {
namespace {

// Tag on the log line that register_builtins writes when a transform is turned down; it names the
// registry, not this catalogue.
constexpr std::string_view kLogTarget = "varnel::transforms::registry";

// One line of the table. The rows fill it by position, and several neighbouring members share a
// type, so swapping id and name, for example, would still compile and put the wrong text in each.
// The string views own no storage; they stay valid because the rows give them string literals,
// which live as long as the program.
struct Row {
    std::string_view id;
    std::string_view name;
    // default_can_handle tries these in order. A row that lists text/plain matches plain text
    // outright; a row with text/html alone matches it only when the text looks like HTML.
    std::vector<std::string> input_types;
    std::string_view output_type;
    // The key the row asks for, not always the one it gets, since default_hotkey drops those in
    // kDesktopKeys. The comparison is on exact spelling, so modifiers must be written in the same
    // order in both places.
    std::optional<std::string_view> hotkey;
    // Starting state, copied into the descriptor. custom_api is the one row that starts disabled;
    // its description asks for a URL, key and request template to be configured.
    bool enabled;
    // Ai marks the five ai_ rows; the others are Native, custom_api and script_transform included.
    RuntimeType runtime;
    std::string_view description;
    // Takes the finished descriptor and returns the handler. It may be empty, so both builders
    // test it before calling.
    builtin::Factory factory;
};

constexpr auto kNative = RuntimeType::Native;
constexpr auto kAi = RuntimeType::Ai;
// Rows without a key write this in the hotkey position, which cannot be left out because the
// members after it are filled by order.
constexpr std::optional<std::string_view> kNone = std::nullopt;

// The source for everything below. The table is a function-local static, so it is built on the
// first call, once even if threads arrive together, and is ready for code that runs during static
// initialisation. Row order is the catalogue order that the descriptor list and the builders keep.
// Ids have to stay unique, because build_builtin stops at the first match.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {"html_to_markdown", "HTML → Markdown", {"text/html"}, "text/markdown", "Ctrl+Alt+H", true, kNative,
         "Convert HTML content to Markdown format for easier editing and version control", builtin::make_html_to_markdown},
        {"markdown_to_html", "Markdown → HTML", {"text/markdown", "text/plain"}, "text/html", "Ctrl+Alt+M", true,
         kNative, "Convert Markdown content to HTML format for web publishing and rich text editors", builtin::make_markdown_to_html},
        {"css_to_tailwind", "CSS → Tailwind", {"text/css", "text/plain"}, "text/plain", "Ctrl+Alt+T", true, kNative,
         "Convert CSS rules to Tailwind utility classes for modern frontend development", builtin::make_css_to_tailwind},
        {"clean_text", "Normalize Whitespace", {"text/plain"}, "text/plain", "Ctrl+Alt+W", true, kNative,
         "Clean up text by normalizing whitespace, removing extra blank lines, and converting smart quotes to "
         "straight quotes",
         builtin::make_clean_text},
        {"paste_plain_text", "Paste Unformatted", {"text/html", "text/rtf", "text/plain"}, "text/plain", "Ctrl+Alt+V",
         true, kNative, "Strip all formatting, HTML tags, and rich text from clipboard content", builtin::make_paste_as_plain_text},
        {"custom_api", "Custom API Transform", {"text/plain"}, "text/plain", "Ctrl+Alt+A", false, kNative,
         "Send clipboard content to any API endpoint and replace with the response. Configure your own API URL, "
         "key, and request template.",
         builtin::make_custom_api},
        {"background_removal", "Remove Background", {"image/png", "image/jpeg"}, "image/png", "Ctrl+Alt+B", true,
         kNative,
         "Remove the background from an image, making it transparent. Works best with solid or near-solid "
         "backgrounds.",
         builtin::make_background_removal},
        {"tabular_to_chart", "Table → Chart", {"text/csv", "text/tab-separated-values", "text/plain"}, "image/png",
         "Ctrl+Alt+C", true, kNative,
         "Convert CSV or tabular data to a bar chart PNG. First column is labels, remaining numeric columns become "
         "data series.",
         builtin::make_tabular_to_chart},
        {"screenshot_to_social", "Screenshot → Social", {"image/png", "image/jpeg"}, "image/png", "Ctrl+Alt+S", true,
         kNative,
         "Add padding, shadow, and centered layout to make screenshots social-media ready. Perfect for sharing code "
         "snippets or UI.",
         builtin::make_screenshot_to_social},
        {"html_to_jsx", "HTML → JSX", {"text/html", "text/plain"}, "text/plain", "Ctrl+Alt+J", true, kNative,
         "Convert HTML to JSX for React components. Transforms class to className, for to htmlFor, and more.",
         builtin::make_html_to_jsx},
        {"json_to_yaml", "JSON → YAML", {"application/json", "text/plain"}, "text/yaml", "Ctrl+Alt+Y", true, kNative,
         "Convert JSON configuration to YAML format for Kubernetes, Docker Compose, and more.", builtin::make_json_to_yaml},
        {"yaml_to_json", "YAML → JSON", {"text/yaml", "text/plain"}, "application/json", "Ctrl+Alt+Shift+J", true,
         kNative, "Convert YAML configuration to JSON format for APIs and JavaScript applications.", builtin::make_yaml_to_json},
        {"json_to_toml", "JSON → TOML", {"application/json", "text/plain"}, "text/toml", "Ctrl+Alt+O", true, kNative,
         "Convert JSON to TOML format for Rust Cargo.toml, Python pyproject.toml, and more.", builtin::make_json_to_toml},
        {"csv_to_markdown", "CSV → Markdown Table", {"text/csv", "text/plain"}, "text/markdown", kNone, true, kNative,
         "Convert CSV data to a formatted Markdown table for documentation and READMEs.", builtin::make_csv_to_markdown},
        {"csv_to_sql", "CSV → SQL INSERT", {"text/csv", "text/plain"}, "text/sql", kNone, true, kNative,
         "Convert CSV data to SQL INSERT statements for database imports and migrations.", builtin::make_csv_to_sql},
        {"csv_to_json", "CSV → JSON", {"text/csv", "text/plain"}, "application/json", kNone, true, kNative,
         "Convert CSV data to a JSON array of objects. Each row becomes an object with column headers as keys.",
         builtin::make_csv_to_json},
        {"image_web_optimize", "Optimize for Web", {"image/png", "image/jpeg"}, "image/png", kNone, true, kNative,
         "Reduce image file size for web use. Resizes large images and optimizes compression.",
         builtin::make_image_web_optimize},
        {"bullets_to_actions", "Bullets → Action Items", {"text/plain"}, "text/plain", kNone, true, kNative,
         "Convert bullet points into numbered action items with optional assignee and due date markers.", builtin::make_bullets_to_actions},
        {"normalize_numbers", "Normalize Numbers", {"text/plain"}, "text/plain", kNone, true, kNative,
         "Normalize number formats (1,234.56 ↔ 1.234,56). Detects format automatically and outputs US format.",
         builtin::make_normalize_numbers},
        {"phi_redactor", "Redact PHI", {"text/plain"}, "text/plain", kNone, true, kNative,
         "Redact Protected Health Information (PHI) including SSN, phone numbers, dates, and email addresses. Local "
         "processing only.",
         builtin::make_phi_redactor},
        {"pii_redactor", "Redact PII", {"text/plain"}, "text/plain", kNone, true, kNative,
         "Redact Personally Identifiable Information including SSN, credit cards, bank accounts, and emails. Local "
         "processing only.",
         builtin::make_pii_redactor},
        {"thread_splitter", "Split into Thread", {"text/plain"}, "text/plain", kNone, true, kNative,
         "Split long text into tweet-sized chunks (280 chars) for Twitter/X threads. Preserves words and adds "
         "numbering.",
         builtin::make_thread_splitter},
        {"json_to_php", "JSON → PHP", {"application/json", "text/plain"}, "text/x-php", "Ctrl+Shift+P", true, kNative,
         "Convert JSON objects to PHP array syntax.", builtin::make_json_to_php},
        {"json_to_csharp", "JSON → C#", {"application/json", "text/plain"}, "text/x-csharp", "Ctrl+Shift+C", true,
         kNative, "Convert JSON objects to C# class definitions.", builtin::make_json_to_csharp},
        {"json_to_csv", "JSON Array → CSV", {"application/json", "text/plain"}, "text/csv", "Ctrl+Shift+V", true,
         kNative, "Convert a JSON array of objects to CSV format.", builtin::make_json_array_to_csv},
        {"base64_encode_text", "Base64 Encode Text", {"text/plain"}, "text/plain", "Ctrl+Alt+6", true, kNative,
         "Encode text content to Base64 format.", builtin::make_base64_encode_text},
        {"base64_decode_text", "Base64 Decode Text", {"text/plain"}, "text/plain", "Ctrl+Shift+6", true, kNative,
         "Decode Base64 content back to plain text.", builtin::make_base64_decode_text},
        {"escape_string", "Escape String", {"text/plain"}, "text/plain", "Ctrl+Alt+\\", true, kNative,
         "Escape special characters in strings for use in code.", builtin::make_escape_string},
        {"unescape_string", "Unescape String", {"text/plain"}, "text/plain", "Ctrl+Shift+\\", true, kNative,
         "Unescape special characters back to their original form.", builtin::make_unescape_string},
        {"text_to_qr", "Text → QR Code", {"text/plain"}, "image/png", "Ctrl+Alt+Q", true, kNative,
         "Generate a QR code image from text or URL.", builtin::make_text_to_qr},
        {"qr_to_text", "QR Code → Text", {"image/png", "image/jpeg"}, "text/plain", "Ctrl+Shift+Q", true, kNative,
         "Read and decode QR code from clipboard image.", builtin::make_qr_to_text},
        {"ai_summarize", "AI Summarize", {"text/plain"}, "text/plain", kNone, true, kAi,
         "Use AI to summarize long text into a concise summary.", builtin::make_ai_summarize},
        {"ai_grammar", "AI Grammar Fix", {"text/plain"}, "text/plain", kNone, true, kAi,
         "Use AI to fix grammar, spelling, and punctuation errors.", builtin::make_ai_grammar},
        {"ai_translate", "AI Translate", {"text/plain"}, "text/plain", kNone, true, kAi,
         "Use AI to translate text to another language (defaults to Spanish).", builtin::make_ai_translate},
        {"ai_rewrite", "AI Rewrite", {"text/plain"}, "text/plain", kNone, true, kAi,
         "Use AI to rewrite text in a clearer, more professional style.", builtin::make_ai_rewrite},
        {"ai_explain", "AI Explain", {"text/plain"}, "text/plain", kNone, true, kAi,
         "Use AI to explain complex text in simple, easy-to-understand terms.", builtin::make_ai_explain},
        {"script_transform", "Script Transform", {"text/plain"}, "text/plain", kNone, true, kNative,
         "Execute custom scripts to transform clipboard content", builtin::make_script_transform},
    };
    return table;
}

// The desktop's own keys on Linux: copy and paste in every terminal, the command
// palette of editors, quit in browsers and terminals. A transform whose default is
// one of them starts without a hotkey here, or it would take the key from them.
constexpr std::string_view kDesktopKeys[] = {"Ctrl+Shift+C", "Ctrl+Shift+V", "Ctrl+Shift+P", "Ctrl+Shift+Q"};

// Gives the key a transform starts with, or nothing. The empty case is tested first because the
// search reads the value inside the optional. json_to_csharp asks for Ctrl+Shift+C, which is in
// the list, so it starts without a key; base64_decode_text asks for Ctrl+Shift+6, which is not,
// and keeps it. Four rows lose their key this way: json_to_php, json_to_csharp, json_to_csv and
// qr_to_text.
std::optional<std::string> default_hotkey(const Row& row) {
    if (!row.hotkey || std::ranges::find(kDesktopKeys, *row.hotkey) != std::end(kDesktopKeys)) return std::nullopt;
    return std::string(*row.hotkey);
}

// Builds an independent descriptor: views become owned strings and the input types are copied, so
// the result can be moved into a handler or changed without touching the table. A member added to
// Row reaches descriptors only once it is copied here.
TransformInfo descriptor_of(const Row& row) {
    TransformInfo info;
    info.id = std::string(row.id);
    info.name = std::string(row.name);
    info.description = std::string(row.description);
    info.input_types = row.input_types;
    info.output_type = std::string(row.output_type);
    // Rows carry no source of their own; each one is Builtin, with an empty plugin id.
    info.source = TransformSource::builtin();
    info.enabled = row.enabled;
    // Takes the filtered key, not row.hotkey, so listings and handlers agree on which transforms
    // start without one.
    info.hotkey = default_hotkey(row);
    info.runtime = row.runtime;
    return info;
}

}  // namespace

// The lambda fills the list on the first call, and later callers get a reference to the same
// vector. It takes in every row, even one with an empty factory, so its positions line up with
// build_builtin_catalog only while all rows have a factory. Pair the two by id, not by index.
const std::vector<TransformInfo>& builtin_descriptors() {
    static const std::vector<TransformInfo> descriptors = [] {
        std::vector<TransformInfo> out;
        for (const Row& row : rows()) out.push_back(descriptor_of(row));
        return out;
    }();
    return descriptors;
}

// Makes a new set of handlers on each call, owned by the caller. A row without a factory is passed
// over and leaves no null placeholder; the rest keep table order.
std::vector<std::unique_ptr<TransformHandler>> build_builtin_catalog() {
    std::vector<std::unique_ptr<TransformHandler>> out;
    for (const Row& row : rows()) {
        // A row whose transform is not part of this build has no factory yet.
        if (!row.factory) continue;
        // The descriptor is a fresh temporary, separate from the entry in builtin_descriptors.
        out.push_back(row.factory(descriptor_of(row)));
    }
    return out;
}

// Builds just the object asked for, without making the rest of the catalogue. Ids are compared
// byte for byte, so "clean_text" is found and "Clean_Text" is not. Null has two causes, an unknown
// id and a row without a factory; the result does not tell them apart, but builtin_descriptors
// does, since it lists rows of the second kind.
std::unique_ptr<TransformHandler> build_builtin(std::string_view id) {
    for (const Row& row : rows()) {
        // The first match ends the search, whether or not it can be built.
        if (row.id == id) return row.factory ? row.factory(descriptor_of(row)) : nullptr;
    }
    return nullptr;
}

// Feeds the catalogue to register_transform in table order. A refusal is logged and the loop goes
// on, so one rejected entry does not keep out those after it; the caller learns of it only through
// the log.
void TransformRegistry::register_builtins() {
    for (auto& transform : build_builtin_catalog()) {
        // A unique_ptr cannot be copied, so it is moved out of the vector. That vector is a
        // temporary which the loop keeps alive until it ends, and its slots are not read again.
        if (auto registered = register_transform(std::move(transform)); !registered) {
            log::error(kLogTarget, "Failed to register built-in transform: {}",
                       registered.error().display());
        }
    }
}

}  // namespace varnel::transforms
