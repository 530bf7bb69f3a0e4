#include "transforms/builtin/csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "support/json_parse.h"
#include "support/json_writer.h"
#include "support/lines.h"
#include "support/number_syntax.h"
#include "support/unicode.h"
#include "support/utf8.h"
#include "transforms/builtin/structured.h"

namespace varnel::transforms::builtin {
namespace {

namespace json = support::json;
namespace lines = support::lines;
namespace unicode = support::unicode;

constexpr std::string_view kTooFewLines = "CSV must have at least a header row and one data row";

// The lines of the text without those that are empty or only white space.
std::vector<std::string_view> record_lines(std::string_view text) {
    std::vector<std::string_view> out;
    for (auto line : lines::split_lines(text)) {
        if (!lines::trim(line).empty()) out.push_back(line);
    }
    return out;
}

// The common field, with printable ASCII at both ends, needs no decoding to trim.
std::string_view trim_field(std::string_view field) {
    auto plain = [](char c) { return c > 0x20 && c < 0x7F; };
    if (field.empty() || (plain(field.front()) && plain(field.back()))) return field;
    return lines::trim(field);
}

// `split_csv_line` into views of `line` or, when the line holds quotes, of `scratch`.
void split_fields(std::string_view line, std::string& scratch, std::vector<std::string_view>& fields) {
    fields.clear();
    if (line.find('"') == std::string_view::npos) {
        std::size_t start = 0;
        for (std::size_t comma; (comma = line.find(',', start)) != std::string_view::npos; start = comma + 1) {
            fields.push_back(trim_field(line.substr(start, comma - start)));
        }
        fields.push_back(trim_field(line.substr(start)));
        return;
    }
    // Dropping the quotes only shortens the line, so the views stay valid as it fills.
    scratch.clear();
    scratch.reserve(line.size());
    std::size_t start = 0;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.push_back(trim_field(std::string_view(scratch).substr(start)));
            start = scratch.size();
        } else {
            scratch.push_back(c);
        }
    }
    fields.push_back(trim_field(std::string_view(scratch).substr(start)));
}

// ---- CSV to Markdown ----

void append_row(std::string& out, const std::vector<std::string>& fields) {
    out += "| ";
    out += lines::join(fields, " | ");
    out += " |\n";
}

class CsvToMarkdown final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        auto records = record_lines(*text);
        if (records.empty()) return TransformResult::failed("No CSV data found");
        std::string out;
        auto header = split_csv_line(records.front());
        append_row(out, header);
        out += "|";
        for (std::size_t i = 0; i < header.size(); ++i) out += " --- |";
        out += "\n";
        for (std::size_t i = 1; i < records.size(); ++i) append_row(out, split_csv_line(records[i]));
        return TransformResult::ok_text(std::string(lines::trim(out)));
    }
};

// ---- CSV to SQL ----

// Letters and numeric characters stay, anything else becomes "_"; a leading
// numeric character gets "_" in front.
std::string column_name(std::string_view field) {
    std::string out;
    bool first = true;
    for (auto [cp, offset, length] : support::utf8::CodePoints(field)) {
        bool numeric = unicode::is_numeric(cp);
        if (first && numeric) out += '_';
        first = false;
        if (numeric || unicode::is_alphabetic(cp)) out.append(field.substr(offset, length));
        else out += '_';
    }
    return out;
}

std::string sql_value(const std::string& field) {
    if (support::is_decimal_float(field)) return field;
    if (field.empty()) return "NULL";
    // Only short fields can case-map to these words.
    if (field.size() <= 24) {
        if (unicode::to_upper(field) == "NULL") return "NULL";
        std::string lower = unicode::to_lower(field);
        if (lower == "false") return "FALSE";
        if (lower == "true") return "TRUE";
    }
    return "'" + lines::replace_all(field, "'", "''") + "'";
}

class CsvToSql final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        auto records = record_lines(*text);
        if (records.size() < 2) return TransformResult::failed(std::string(kTooFewLines));
        std::vector<std::string> columns;
        for (const auto& field : split_csv_line(records.front())) columns.push_back(column_name(field));
        std::string prefix = "INSERT INTO table_name (" + lines::join(columns, ", ") + ") VALUES (";
        std::string out;
        for (std::size_t i = 1; i < records.size(); ++i) {
            std::vector<std::string> values;
            for (const auto& field : split_csv_line(records[i])) values.push_back(sql_value(field));
            out += prefix;
            out += lines::join(values, ", ");
            out += ");\n";
        }
        return TransformResult::ok_text(std::string(lines::trim(out)));
    }
};

// ---- CSV to JSON ----

void write_field_value(json::Writer& out, std::string_view field) {
    std::string_view digits = field;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // from_chars takes a "-" but no "+".
        std::string_view number = field[0] == '+' ? digits : field;
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        (void)end;
        if (ec == std::errc()) return out.integer(value);
    }
    if (auto number = support::parse_decimal_float(field)) {
        if (std::isfinite(*number)) return out.number(*number);
        return out.string(field);
    }
    if (lines::equals_ignoring_ascii_case(field, "true")) return out.boolean(true);
    if (field.empty()) return out.null();
    if (lines::equals_ignoring_ascii_case(field, "false")) return out.boolean(false);
    if (lines::equals_ignoring_ascii_case(field, "null")) return out.null();
    out.string(field);
}

class CsvToJson final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        auto records = record_lines(*text);
        if (records.size() < 2) return TransformResult::failed(std::string(kTooFewLines));
        // Objects list their keys sorted; a repeated header name takes its last column.
        std::map<std::string, std::size_t> columns;
        auto header = split_csv_line(records.front());
        for (std::size_t i = 0; i < header.size(); ++i) columns[header[i]] = i;

        json::Writer out(json::Layout::Pretty);
        std::size_t per_row = 16;
        for (const auto& [name, index] : columns) per_row += name.size() + 16;
        out.reserve(text->size() + per_row * records.size());
        out.begin_array();
        std::string scratch;
        std::vector<std::string_view> fields;
        for (std::size_t r = 1; r < records.size(); ++r) {
            split_fields(records[r], scratch, fields);
            out.begin_object();
            for (const auto& [name, index] : columns) {
                out.key(name);
                write_field_value(out, index < fields.size() ? fields[index] : std::string_view());
            }
            out.end_object();
        }
        out.end_array();
        return TransformResult::ok_text(out.take());
    }
};

// ---- JSON array to CSV ----

void append_cell_text(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    out += lines::replace_all(text, "\"", "\"\"");
    out += '"';
}

void append_cell(std::string& out, const nlohmann::json& value) {
    if (value.is_null()) return;
    if (value.is_string()) return append_cell_text(out, value.get_ref<const std::string&>());
    // Numbers, booleans, and arrays and objects as compact JSON, quoted like texts
    // so that their commas stay inside the cell.
    append_cell_text(out, json::write(value, json::Layout::Compact));
}

class JsonArrayToCsv final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto document = read_json_text(content);
        if (!document) return std::unexpected(document.error());
        if (!document->is_array()) return TransformResult::failed("Expected JSON array");
        if (document->empty()) return TransformResult::failed("Empty JSON array");
        const auto& first = document->front();
        if (!first.is_object()) return TransformResult::failed("Array must contain objects");

        std::vector<std::string> headers;
        std::string out;
        for (const auto& [name, value] : first.items()) {
            if (!headers.empty()) out += ',';
            append_cell_text(out, name);
            headers.push_back(name);
        }
        for (const auto& element : *document) {
            if (!element.is_object()) continue;
            out += '\n';
            for (std::size_t i = 0; i < headers.size(); ++i) {
                if (i > 0) out += ',';
                auto found = element.find(headers[i]);
                if (found != element.end()) append_cell(out, *found);
            }
        }
        return TransformResult::ok_text(std::move(out));
    }
};

}  // namespace

std::vector<std::string> split_csv_line(std::string_view line) {
    std::string scratch;
    std::vector<std::string_view> fields;
    split_fields(line, scratch, fields);
    return {fields.begin(), fields.end()};
}

std::unique_ptr<TransformHandler> make_csv_to_markdown(TransformInfo info) {
    return std::make_unique<CsvToMarkdown>(std::move(info));
}

std::unique_ptr<TransformHandler> make_csv_to_sql(TransformInfo info) {
    return std::make_unique<CsvToSql>(std::move(info));
}

std::unique_ptr<TransformHandler> make_csv_to_json(TransformInfo info) {
    return std::make_unique<CsvToJson>(std::move(info));
}

std::unique_ptr<TransformHandler> make_json_array_to_csv(TransformInfo info) {
    return std::make_unique<JsonArrayToCsv>(std::move(info));
}

}  // namespace varnel::transforms::builtin
