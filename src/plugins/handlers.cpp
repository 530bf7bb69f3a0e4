#include "plugins/handlers.h"

#include <fmt/format.h>

#include "base/lines.h"
#include "base/regex.h"
#include "base/size_caps.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "formats/base64.h"
#include "formats/csv_reader.h"
#include "formats/number_syntax.h"

namespace varnel::plugins {

namespace handlers {

namespace {

using transforms::require_text;

constexpr std::string_view kRenames[][2] = {
    {"class", "className"},       {"for", "htmlFor"},         {"tabindex", "tabIndex"}, {"readonly", "readOnly"},
    {"maxlength", "maxLength"},   {"autocomplete", "autoComplete"}, {"autofocus", "autoFocus"},
};
constexpr std::string_view kVoidElements[] = {"area", "base", "br",    "col",    "embed", "hr",    "img",
                                              "input", "link", "meta", "param", "source", "track", "wbr"};
constexpr std::string_view kBooleanAttributes[] = {"checked", "disabled", "selected", "required", "hidden", "multiple"};

// Replace-all with a pattern that is known to compile; an engine failure leaves
// the text as it was, like a pattern that does not compile.
std::string replace_or_keep(std::string text, const std::string& pattern, const std::string& replacement) {
    auto regex = base::Regex::compile(pattern);
    if (!regex) return text;
    auto replaced = regex->replace_all(text, replacement);
    return replaced ? std::move(*replaced) : text;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && base::lines::starts_with_ignoring_ascii_case(a, b);
}

// Reads the header field by field: its field count, or the failed outcome that
// ends the handler.
template <typename OnField>
std::expected<std::size_t, TransformResult> read_csv_header(formats::CsvReader& reader, OnField&& on_field) {
    std::size_t count = 0;
    auto header = reader.next_fields([&](std::size_t index, std::string_view field) {
        on_field(index, field);
        count = index + 1;
    });
    if (!header) return std::unexpected(TransformResult::failed("Failed to parse CSV headers: " + header.error()));
    if (!*header) return std::unexpected(TransformResult::failed("CSV has no columns"));
    return count;
}

}  // namespace

Result<TransformResult> uppercase(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    return TransformResult::ok_text(base::unicode::to_upper(*text));
}

Result<TransformResult> lowercase(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    return TransformResult::ok_text(base::unicode::to_lower(*text));
}

Result<TransformResult> reverse(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    // Walked from the end (the text is valid UTF-8): a list of every character
    // would cost sixteen bytes per byte of text.
    std::string out;
    out.reserve(text->size());
    for (std::size_t end = text->size(); end > 0;) {
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>((*text)[start]) & 0xC0) == 0x80) --start;
        out.append(text->substr(start, end - start));
        end = start;
    }
    return TransformResult::ok_text(std::move(out));
}

Result<TransformResult> trim(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    return TransformResult::ok_text(std::string(base::lines::trim(*text)));
}

Result<TransformResult> base64_encode(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    base::check_output_size((text->size() + 2) / 3 * 4);
    return TransformResult::ok_text(formats::base64::encode(*text));
}

Result<TransformResult> base64_decode(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    auto bytes = formats::base64::decode(base::lines::trim(*text));
    if (!bytes) return TransformResult::failed("Invalid base64: " + bytes.error());
    if (auto bad = base::utf8::first_invalid(*bytes)) {
        return TransformResult::failed(
            fmt::format("Decoded bytes are not valid UTF-8: invalid byte sequence at index {}", *bad));
    }
    return TransformResult::ok_text(std::move(*bytes));
}

Result<TransformResult> html_to_jsx(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    std::string out(*text);
    for (const auto& [name, new_name] : kRenames) out = jsx_rename_attribute(out, name, new_name);
    for (auto name : kVoidElements) {
        out = replace_or_keep(std::move(out), fmt::format("<{}([^/>]*)>", name), fmt::format("<{}${{1}} />", name));
    }
    for (auto name : kBooleanAttributes) {
        out = replace_or_keep(std::move(out), fmt::format("\\s{}(?:\\s*=\\s*[\"']?[\"']?)?\\s", name),
                              fmt::format(" {}={{true}} ", name));
    }
    return TransformResult::ok_text(std::move(out));
}

Result<TransformResult> csv_to_markdown(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    formats::CsvReader reader(*text);
    base::OutputText out("| ");
    auto columns = read_csv_header(reader, [&](std::size_t index, std::string_view field) {
        if (index > 0) out.append(" | ");
        out.append(field);
    });
    if (!columns) return std::move(columns.error());
    out.append(" |\n|");
    for (std::size_t i = 0; i < *columns; ++i) out.append(" --- |");
    // Rows shorter than the header are padded to it.
    while (!reader.at_end()) {
        out.append("\n| ");
        std::size_t cells = 0;
        auto record = reader.next_fields([&](std::size_t index, std::string_view field) {
            if (index > 0) out.append(" | ");
            out.append(field);
            cells = index + 1;
        });
        if (!record) return TransformResult::failed("Failed to parse CSV row: " + record.error());
        for (; cells < *columns; ++cells) out.append(" | ");
        out.append(" |");
    }
    return TransformResult::ok_text(out.take());
}

Result<TransformResult> csv_to_sql(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    formats::CsvReader reader(*text);
    std::string prefix = "INSERT INTO table_name (";
    auto columns = read_csv_header(reader, [&](std::size_t index, std::string_view field) {
        if (index > 0) prefix += ", ";
        prefix += sql_column_name(field);
    });
    if (!columns) return std::move(columns.error());
    prefix += ") VALUES (";
    // Each statement repeats the column list.
    base::OutputText out;
    while (!reader.at_end()) {
        if (!out.empty()) out.append("\n");
        out.append(prefix);
        auto record = reader.next_fields([&](std::size_t index, std::string_view field) {
            if (index > 0) out.append(", ");
            out.append(sql_quote_csv_field(field));
        });
        if (!record) return TransformResult::failed("Failed to parse CSV row: " + record.error());
        out.append(");");
    }
    return TransformResult::ok_text(out.take());
}

Result<TransformResult> ai_summarize(const ClipboardContent& content) {
    auto text = require_text(content);
    if (!text) return std::unexpected(text.error());
    if (text->size() < 100) {
        return TransformResult::failed("Text is too short to summarize. Please provide more content.");
    }
    return TransformResult::failed(
        "AI Summarization requires an API key. Please configure your AI provider in Settings \xE2\x86\x92 AI "
        "\xE2\x86\x92 API Key.");
}

std::string jsx_rename_attribute(std::string_view text, std::string_view name, std::string_view new_name) {
    return replace_or_keep(std::string(text), fmt::format("(\\s){}(=)", name), fmt::format("${{1}}{}=", new_name));
}

std::string csv_field_to_string(std::string_view field) { return std::string(field); }

std::string sql_quote_csv_field(std::string_view field) {
    std::string escaped = base::lines::replace_all(field, "'", "''");
    if (formats::is_decimal_float(escaped)) return escaped;
    for (std::string_view word : {"NULL", "TRUE", "FALSE"}) {
        if (equals_ignoring_ascii_case(escaped, word)) return std::string(word);
    }
    return "'" + escaped + "'";
}

std::string sql_column_name(std::string_view name) {
    auto ascii_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    bool plain = !name.empty() && (ascii_letter(name[0]) || name[0] == '_');
    for (char c : name) plain = plain && (ascii_letter(c) || (c >= '0' && c <= '9') || c == '_');
    if (plain) return std::string(name);
    // Appended piece by piece: gcc 12 warns of an impossible overflow in the
    // chain of temporaries once this is inlined.
    std::string quoted = "\"";
    quoted += base::lines::replace_all(name, "\"", "\"\"");
    quoted += '"';
    return quoted;
}

}  // namespace handlers

const std::vector<std::pair<std::string_view, NativeHandler>>& native_handlers() {
    static const std::vector<std::pair<std::string_view, NativeHandler>> table = {
        {"uppercase", handlers::uppercase},
        {"lowercase", handlers::lowercase},
        {"reverse", handlers::reverse},
        {"trim", handlers::trim},
        {"base64_encode", handlers::base64_encode},
        {"base64_decode", handlers::base64_decode},
        {"html_to_jsx", handlers::html_to_jsx},
        {"json_to_yaml", handlers::json_to_yaml},
        {"yaml_to_json", handlers::yaml_to_json},
        {"json_to_toml", handlers::json_to_toml},
        {"csv_to_markdown", handlers::csv_to_markdown},
        {"csv_to_sql", handlers::csv_to_sql},
        {"ai_summarize", handlers::ai_summarize},
    };
    return table;
}

}  // namespace varnel::plugins
