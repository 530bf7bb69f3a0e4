/*
 * Turns comma-separated text into a Markdown table, SQL INSERT statements or a JSON array, and a
 * JSON array of objects back into CSV. The three CSV readers share one path: RecordLines hands out
 * lines, split_fields cuts each into trimmed views, and the transform appends its own form of them
 * to the output. The views point into the input or into a scratch string that the next split
 * overwrites, so a row must be used up before the following one is split. Unusable content and
 * oversized output give a failed result, while errors from reading the clipboard content are
 * passed on as errors.
 */
#include "transforms/builtin/csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "base/large_buffer.h"
#include "base/lines.h"
#include "base/size_caps.h"
#include "base/unicode.h"
#include "base/utf8.h"
#include "formats/json_parse.h"
#include "formats/json_writer.h"
#include "formats/number_syntax.h"
#include "transforms/builtin/structured.h"

namespace varnel::transforms::builtin {
namespace {

namespace json = formats::json;
namespace lines = base::lines;
namespace unicode = base::unicode;

// Shared by the SQL and JSON conversions, which need a data row; the Markdown one accepts a header
// alone.
constexpr std::string_view kTooFewLines = "CSV must have at least a header row and one data row";

// The record lines of a text, one at a time: lines that are empty or only white
// space are skipped.
class RecordLines {
public:
    // Keeps a view only, so the text must outlive this object and the lines it hands out.
    explicit RecordLines(std::string_view text) : lines_(text) {}
    std::optional<std::string_view> next() {
        while (auto line = lines_.next()) {
            // Trimming serves the blank test alone: the line goes out with its outer white space,
            // which split_fields later removes field by field.
            if (!lines::trim(*line).empty()) return line;
        }
        return std::nullopt;
    }

private:
    lines::LineCursor lines_;
};

// The output cap: outputs that grow as rows times columns stop there, checked
// before each piece is appended, so that neither the text nor its buffer ever
// grows past it.
bool over_cap(std::size_t size) { return size > base::output_limit(); }

// A failed result rather than a shortened text, so a caller never gets half a table or half a
// statement as if it were whole.
TransformResult output_too_large() {
    return TransformResult::failed(base::exceeds_text("Output", base::output_limit()));
}

// The text without white space at either end, trimmed in place (outputs may be
// hundreds of megabytes).
std::string trimmed(std::string text) {
    std::string_view kept = lines::trim(text);
    std::size_t start = static_cast<std::size_t>(kept.data() - text.data());
    // The tail goes first because its offset counts from the original start; erasing the front
    // first would shift it. For " ab " start is 1 and the kept size 2, so the cut at 3 leaves "
    // ab", then one byte goes from the front.
    text.erase(start + kept.size());
    text.erase(0, start);
    return text;
}

// The common field, with printable ASCII at both ends, needs no decoding to trim.
std::string_view trim_field(std::string_view field) {
    // Bytes of multi-byte characters fail this test whether char is signed or not, so a field with
    // one at either end goes through the full trim, which can recognise white space beyond ASCII.
    auto plain = [](char c) { return c > 0x20 && c < 0x7F; };
    if (field.empty() || (plain(field.front()) && plain(field.back()))) return field;
    return lines::trim(field);
}

// `split_csv_line` into views of `line` or, when the line holds quotes, of `scratch`.
void split_fields(std::string_view line, std::string& scratch, std::vector<std::string_view>& fields) {
    // A line always gives at least one field: with no comma the whole line is the field, and a
    // trailing comma adds an empty one.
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
    // Reserving the full line up front is what keeps the earlier views valid: a reallocation
    // during push_back would leave them dangling.
    scratch.reserve(line.size());
    std::size_t start = 0;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') {
            // A quote that is never closed leaves this true to the end of the line, so later
            // commas become part of the last field.
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.push_back(trim_field(std::string_view(scratch).substr(start)));
            // Separating commas are not copied, so the next field begins right where the last one
            // ended. For a,"b,c" the scratch text ends as ab,c and the fields are its parts from 0
            // and from 1: a and b,c.
            start = scratch.size();
        } else {
            scratch.push_back(c);
        }
    }
    fields.push_back(trim_field(std::string_view(scratch).substr(start)));
}

// ---- CSV to Markdown ----

std::size_t row_size(const std::vector<std::string_view>& fields) {
    // Must equal what append_row writes, since the cap check relies on it: 2 bytes in front, 3
    // between neighbours and 3 at the end make 3n + 2. Fields a and b give "| a | b |" and a
    // newline, 10 bytes, which is 8 plus 2 of text.
    std::size_t size = 1 + 3 * fields.size() + 1;
    for (auto field : fields) size += field.size();
    return size;
}

// Expects at least one field, which split_fields guarantees. Any change to the separators has to
// be carried over to row_size.
void append_row(std::string& out, const std::vector<std::string_view>& fields) {
    out += "| ";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += " | ";
        out += fields[i];
    }
    out += " |\n";
}

// Writes the header, the separator row and then one table row per record line. The text a,b
// followed by 1,2 gives "| a | b |", "| --- | --- |" and "| 1 | 2 |".
class CsvToMarkdown final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        RecordLines records(*text);
        auto header_line = records.next();
        if (!header_line) return TransformResult::failed("No CSV data found");
        std::string out;
        std::string scratch;
        std::vector<std::string_view> fields;
        split_fields(*header_line, scratch, fields);
        append_row(out, fields);
        out += "|";
        // Has to run before the loop below, which refills the same vector with the fields of the
        // data rows.
        for (std::size_t i = 0; i < fields.size(); ++i) out += " --- |";
        out += "\n";
        while (auto line = records.next()) {
            split_fields(*line, scratch, fields);
            if (over_cap(out.size() + row_size(fields))) return output_too_large();
            append_row(out, fields);
        }
        // Trimming takes off the newline that append_row leaves after the last row.
        return TransformResult::ok_text(trimmed(std::move(out)));
    }
};

// ---- CSV to SQL ----

// Letters and numeric characters stay, anything else becomes "_"; a leading
// numeric character gets "_" in front.
void append_column_name(std::string& out, std::string_view field) {
    // Only the first character can get the extra "_": "2nd name" becomes "_2nd_name". Kept
    // characters are copied as their original bytes, so letters outside ASCII pass unchanged.
    bool first = true;
    for (auto [cp, offset, length] : base::utf8::CodePoints(field)) {
        bool numeric = unicode::is_numeric(cp);
        if (first && numeric) out += '_';
        first = false;
        if (numeric || unicode::is_alphabetic(cp)) out.append(field.substr(offset, length));
        else out += '_';
    }
}

// The field as an SQL string: in single quotes, each one inside doubled.
void append_quoted(std::string& out, std::string_view field) {
    out += '\'';
    for (std::size_t start = 0;;) {
        std::size_t quote = field.find('\'', start);
        // Copies up to and including the quote, and the line after the break test adds its twin.
        // With no quote left, npos as the length takes the rest of the field. The field it's
        // becomes 'it''s'.
        out += field.substr(start, quote == std::string_view::npos ? quote : quote + 1 - start);
        if (quote == std::string_view::npos) break;
        out += '\'';
        start = quote + 1;
    }
    out += '\'';
}

// Chooses the SQL form of one trimmed field: numbers bare, an empty field or the word null as
// NULL, true and false as keywords, and everything else as a quoted string.
void append_sql_value(std::string& out, std::string_view field) {
    if (formats::is_decimal_float(field)) {
        // A number is copied as written instead of being parsed and printed again, so 1.50 keeps
        // its last zero.
        out += field;
        return;
    }
    if (field.empty()) {
        out += "NULL";
        return;
    }
    // Only short fields can case-map to these words; ASCII ones map as ASCII, without
    // the full case mapping.
    if (field.size() > 24) return append_quoted(out, field);
    if (base::utf8::is_ascii(field)) {
        if (lines::equals_ignoring_ascii_case(field, "null")) {
            out += "NULL";
        } else if (lines::equals_ignoring_ascii_case(field, "true")) {
            out += "TRUE";
        } else if (lines::equals_ignoring_ascii_case(field, "false")) {
            out += "FALSE";
        } else {
            append_quoted(out, field);
        }
        return;
    }
    if (unicode::to_upper(field) == "NULL") {
        out += "NULL";
        return;
    }
    std::string lower = unicode::to_lower(field);
    if (lower == "false" || lower == "true") {
        out += lower == "true" ? "TRUE" : "FALSE";
        return;
    }
    append_quoted(out, field);
}

// Writes one complete INSERT statement per data line, each repeating the column list taken from
// the header.
class CsvToSql final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        RecordLines records(*text);
        auto header_line = records.next();
        auto line = records.next();
        // One test covers both cases: without a header line there is no data line either.
        if (!line) return TransformResult::failed(std::string(kTooFewLines));
        std::string scratch;
        std::vector<std::string_view> fields;
        split_fields(*header_line, scratch, fields);
        // Built once and reused for each statement. It owns its text, so the header's views may be
        // overwritten when the first data line is split.
        std::string prefix = "INSERT INTO table_name (";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) prefix += ", ";
            append_column_name(prefix, fields[i]);
        }
        prefix += ") VALUES (";
        // Room for the likely output at once: a statement per line, its values at
        // most about twice their text. Pages never written are never touched.
        std::size_t statements = static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n')) + 1;
        std::string out;
        // The 3 stands for the ");" and newline that close a statement. A header of id,name makes
        // a prefix of 42 bytes, so 45 per statement; 1000 lines holding 10000 bytes then reserve
        // 45000 + 20000 = 65000.
        std::size_t per_statement = prefix.size() + 3;
        // The division comes first so that the product in the other branch cannot overflow. The
        // result is only an estimate: blank lines and the header are counted too, and the cap is
        // enforced by the checks in the loop.
        std::size_t likely = statements > base::output_limit() / per_statement
                                 ? base::output_limit()
                                 : std::min(statements * per_statement + 2 * text->size(), base::output_limit());
        base::reserve_large(out, likely);
        // Starts with the data line already fetched for the check above.
        for (; line; line = records.next()) {
            if (over_cap(out.size() + prefix.size())) return output_too_large();
            out += prefix;
            split_fields(*line, scratch, fields);
            // The check allows 7 bytes besides the doubled field, which covers the separator and
            // the quotes or a keyword: an empty field needs 6 for ", NULL".
            for (std::size_t i = 0; i < fields.size(); ++i) {
                // A value is at most the field with its quotes doubled, in quotes.
                if (over_cap(out.size() + 2 + 2 * fields[i].size() + 5)) return output_too_large();
                if (i > 0) out += ", ";
                append_sql_value(out, fields[i]);
            }
            if (over_cap(out.size() + 3)) return output_too_large();
            out += ");\n";
        }
        return TransformResult::ok_text(trimmed(std::move(out)));
    }
};

// ---- CSV to JSON ----

void write_field_value(json::Writer& out, std::string_view field) {
    // One sign may precede the digits. The sign is removed only for this test; a minus is put back
    // when the number is read.
    std::string_view digits = field;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // from_chars takes a "-" but no "+".
        std::string_view number = field[0] == '+' ? digits : field;
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        (void)end;
        // An integer beyond 64 bits fails here and goes on to the floating-point branch:
        // 9223372036854775808 is one too large and loses its integer form.
        if (ec == std::errc()) return out.integer(value);
    }
    if (auto number = formats::parse_decimal_float(field)) {
        if (std::isfinite(*number)) return out.number(*number);
        // JSON has no infinity or NaN, so such a value keeps its text as a string.
        return out.string(field);
    }
    if (lines::equals_ignoring_ascii_case(field, "true")) return out.boolean(true);
    if (field.empty()) return out.null();
    if (lines::equals_ignoring_ascii_case(field, "false")) return out.boolean(false);
    if (lines::equals_ignoring_ascii_case(field, "null")) return out.null();
    out.string(field);
}

// Writes one object per data line, with the header's names as keys and each value typed by
// write_field_value.
class CsvToJson final : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        RecordLines records(*text);
        auto header_line = records.next();
        auto line = records.next();
        if (!line) return TransformResult::failed(std::string(kTooFewLines));
        // Objects list their keys sorted; a repeated header name takes its last column.
        std::string header_scratch;
        std::vector<std::string_view> header;
        // The header has its own scratch string because the column names are viewed until the last
        // row, while the row scratch is overwritten on each line.
        split_fields(*header_line, header_scratch, header);
        std::vector<std::pair<std::string_view, std::size_t>> columns;
        columns.reserve(header.size());
        for (std::size_t i = 0; i < header.size(); ++i) columns.emplace_back(header[i], i);
        std::stable_sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        auto last_of_each = [](const auto& a, const auto& b) { return a.first == b.first; };
        std::reverse(columns.begin(), columns.end());
        // unique keeps the first of each run, so the reversal puts the last column in front.
        // Header b,a,b sorts to a1,b0,b2, reverses to b2,b0,a1, is thinned to b2,a1 and reverses
        // back to a1,b2. The sort must be stable, or equal names could lose their column order.
        columns.erase(std::unique(columns.begin(), columns.end(), last_of_each), columns.end());
        std::reverse(columns.begin(), columns.end());

        json::Writer out(json::Layout::Pretty, base::output_limit());
        out.begin_array();
        std::string scratch;
        std::vector<std::string_view> fields;
        for (; line; line = records.next()) {
            split_fields(*line, scratch, fields);
            out.begin_object();
            for (const auto& [name, index] : columns) {
                out.key(name);
                // A short row reads as empty fields, which become null, and fields beyond the
                // header are ignored. Header a,b with the row 1 gives a as 1 and b as null.
                write_field_value(out, index < fields.size() ? fields[index] : std::string_view());
                // Asked after each value, so that a very wide row stops partway instead of at its
                // end.
                if (out.over_limit()) return output_too_large();
            }
            out.end_object();
        }
        out.end_array();
        if (out.over_limit()) return output_too_large();
        return TransformResult::ok_text(out.take());
    }
};

// ---- JSON array to CSV ----

void append_cell_text(std::string& out, std::string_view text) {
    // Quotes are added only where a comma, a quote or a line feed would break the cell. The text
    // say "hi" becomes "say ""hi""".
    if (text.find_first_of(",\"\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    out += lines::replace_all(text, "\"", "\"\"");
    out += '"';
}

// The cell's text, in `cell` (cleared first).
void cell_text(std::string& cell, const nlohmann::json& value) {
    cell.clear();
    // Null leaves an empty cell, the same as a key the object does not have.
    if (value.is_null()) return;
    if (value.is_string()) return append_cell_text(cell, value.get_ref<const std::string&>());
    // Numbers, booleans, and arrays and objects as compact JSON, quoted like texts
    // so that their commas stay inside the cell.
    append_cell_text(cell, json::write(value, json::Layout::Compact));
}

// The first object decides the columns: keys that appear only in later objects are left out, and
// elements that are not objects are skipped.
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

        std::vector<std::string_view> headers;
        std::string out;
        for (const auto& [name, value] : first.items()) {
            if (!headers.empty()) out += ',';
            append_cell_text(out, name);
            // These views point at the keys inside the parsed document, which stays alive until
            // the function returns.
            headers.push_back(name);
        }
        std::string cell;
        for (const auto& element : *document) {
            if (!element.is_object()) continue;
            for (std::size_t i = 0; i < headers.size(); ++i) {
                auto found = element.find(headers[i]);
                // The cell is reused between columns, so it must be emptied here or it would
                // repeat the previous value.
                if (found == element.end()) cell.clear();
                else cell_text(cell, *found);
                if (over_cap(out.size() + 1 + cell.size())) return output_too_large();
                // The line break comes before each row, so the output has no trailing newline.
                // Objects {"a":1,"b":"x,y"} and {"a":2} give the lines a,b then 1,"x,y" then 2
                // with an empty second cell.
                out += i == 0 ? '\n' : ',';
                out += cell;
            }
            // When the first object has no keys the inner loop never runs, so the line break for
            // each object is written here.
            if (headers.empty()) out += '\n';
        }
        return TransformResult::ok_text(std::move(out));
    }
};

}  // namespace

std::vector<std::string> split_csv_line(std::string_view line) {
    std::string scratch;
    std::vector<std::string_view> fields;
    split_fields(line, scratch, fields);
    // Copies the fields into strings of their own, since the views may point into the local
    // scratch.
    return {fields.begin(), fields.end()};
}

// The transform classes are private to this file, so these makers are how other code obtains them,
// as plain TransformHandler objects.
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
