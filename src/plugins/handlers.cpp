#include "plugins/handlers.h"

#include <fmt/format.h>

#include <string.h>

#include <algorithm>
#include <span>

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

// The text scans below give the results of the regular expressions this handler
// was first written with (noted above each), in one linear pass each.

// The length of the UTF-8 sequence starting with `lead`.
std::size_t sequence_length(char lead) {
    auto b = static_cast<unsigned char>(lead);
    return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// The length of the character at `at` when it is white space as the regex engine
// reads \s (Unicode separators and more), else 0. ASCII is decided here; the few
// other candidates go to the engine itself, so that both readings stay one.
std::size_t space_at(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    char c = text[at];
    if (static_cast<unsigned char>(c) < 0x80) return c == ' ' || (c >= '\t' && c <= '\r') ? 1 : 0;
    std::size_t length = std::min(sequence_length(c), text.size() - at);
    static const auto space = base::Regex::compile("\\A\\s\\z");
    return space && space->is_match(text.substr(at, length)).value_or(false) ? length : 0;
}

// The start of the character that ends just before `at` (> 0).
std::size_t previous_char(std::string_view text, std::size_t at) {
    std::size_t start = at - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return start;
}

// Every occurrence of a word in a text, left to right. memmem, not a search by the
// first letter: common first letters make that slow on markup.
class Occurrences {
public:
    Occurrences(std::string_view text, std::string_view word) : text_(text), word_(word) {}
    // The first occurrence at or after `from`.
    std::size_t find(std::size_t from) const {
        if (from >= text_.size()) return std::string_view::npos;
        const void* found = ::memmem(text_.data() + from, text_.size() - from, word_.data(), word_.size());
        return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) : std::string_view::npos;
    }

private:
    std::string_view text_;
    std::string_view word_;
};

// Builds a text from stretches of `text` and replacements; untouched without any.
class Rewrite {
public:
    explicit Rewrite(std::string& text) : text_(text) {}
    // Copies up to `from`, puts `replacement` in place of [from, to).
    void replace(std::size_t from, std::size_t to, std::string_view replacement) {
        if (!changed_) out_.reserve(text_.size() + text_.size() / 8);
        changed_ = true;
        out_.append(text_, copied_, from - copied_);
        out_.append(replacement);
        copied_ = to;
    }
    std::size_t copied() const { return copied_; }
    void finish() {
        if (!changed_) return;
        out_.append(text_, copied_);
        text_.swap(out_);
    }

private:
    std::string& text_;
    std::string out_;
    std::size_t copied_ = 0;
    bool changed_ = false;
};

// `(\s)name(=)` as `${1}new_name=` for each pair in turn, in one pass over the `=`:
// no new name ends in an old one after a space, so the passes cannot meet.
void rename_attributes(std::string& text, std::span<const std::string_view[2]> renames) {
    Rewrite rewrite(text);
    for (std::size_t at = text.find('=', 1); at != std::string::npos; at = text.find('=', at + 1)) {
        for (const auto& [name, new_name] : renames) {
            if (name.size() >= at || std::string_view(text).substr(at - name.size(), name.size()) != name) continue;
            std::size_t name_at = at - name.size();
            std::size_t start = previous_char(text, name_at);
            if (start < rewrite.copied() || space_at(text, start) != name_at - start) continue;
            rewrite.replace(name_at, at, new_name);
            break;
        }
    }
    rewrite.finish();
}

// `<name([^/>]*)>` as `<name${1} />`, for each void element in turn, in one pass:
// a tag matches when its first `>` comes before any `/`, and once closed with ` />`
// no later name can match there, so a `>` gets ` /` when any void name's `<name`
// stands after the last `/` or `>` before it.
void close_void_elements(std::string& text) {
    auto starts_void_name = [&](std::size_t at) {
        std::string_view rest = std::string_view(text).substr(at);
        return std::any_of(std::begin(kVoidElements), std::end(kVoidElements),
                           [&](std::string_view name) { return rest.starts_with(name); });
    };
    Rewrite rewrite(text);
    bool open = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char c = text[at];
        if (c == '<') {
            open = open || starts_void_name(at + 1);
        } else if (c == '/' || c == '>') {
            if (c == '>' && open) rewrite.replace(at, at + 1, " />");
            open = false;
        }
    }
    rewrite.finish();
}

// `\sname(?:\s*=\s*["']?["']?)?\s` as ` name={true} `: the end of the match for the
// name ending at `p`, or 0 for none. The engine tries the longest reading first.
std::size_t boolean_attribute_end(std::string_view text, std::size_t p) {
    std::size_t q = p;
    while (std::size_t n = space_at(text, q)) q += n;
    if (q < text.size() && text[q] == '=') {
        std::size_t k = q + 1;
        while (std::size_t n = space_at(text, k)) k += n;
        auto quote = [&](std::size_t at) { return at < text.size() && (text[at] == '"' || text[at] == '\''); };
        std::size_t r = k;
        if (quote(r)) ++r;
        if (quote(r)) ++r;
        if (std::size_t n = space_at(text, r)) return r + n;
        // Fewer quotes leave a quote or a non-space where \s must be; fewer spaces
        // after `=` leave the last of them to \s.
        if (k > q + 1) return k;
    }
    if (std::size_t n = space_at(text, p)) return p + n;
    return 0;
}

void mark_boolean_attribute(std::string& text, std::string_view name) {
    std::string replacement = fmt::format(" {}={{true}} ", name);
    Occurrences names(text, name);
    Rewrite rewrite(text);
    for (std::size_t at = names.find(1); at != std::string::npos; at = names.find(at + 1)) {
        std::size_t start = previous_char(text, at);
        if (start < rewrite.copied() || space_at(text, start) != at - start) continue;
        std::size_t end = boolean_attribute_end(text, at + name.size());
        if (end == 0) continue;
        rewrite.replace(start, end, replacement);
        at = end - 1;
    }
    rewrite.finish();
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
    // Pass after pass, in table order: a replacement may leave the space a later
    // name's match starts with.
    std::string out(*text);
    rename_attributes(out, kRenames);
    close_void_elements(out);
    for (auto name : kBooleanAttributes) mark_boolean_attribute(out, name);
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

// `(\s)name(=)` as `${1}new_name=`.
std::string jsx_rename_attribute(std::string_view text, std::string_view name, std::string_view new_name) {
    std::string out(text);
    const std::string_view renames[][2] = {{name, new_name}};
    rename_attributes(out, renames);
    return out;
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
