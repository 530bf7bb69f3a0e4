/*
 * Walks the text once with a single cursor, taking one field per call together with the comma or
 * line end behind it, so the cursor then rests on the next field. A record ends at the field
 * marked `last`, and `next` copies its fields into owned strings. Unquoted fields are views into
 * the source text, while quoted ones view a shared scratch string that the next quoted field
 * overwrites.
 */
#include "formats/csv_reader.h"

#include <fmt/format.h>

namespace varnel::formats {

// Needs `pos_` inside the text; the callers check that first.
bool CsvReader::at_line_end() const { return text_[pos_] == '\n' || text_[pos_] == '\r'; }

void CsvReader::skip_line_end() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
}

bool CsvReader::skip_empty_lines() {
    while (pos_ < text_.size() && at_line_end()) skip_line_end();
    return pos_ < text_.size();
}

std::expected<CsvReader::Field, std::string> CsvReader::read_field() {
    std::size_t start = pos_;
    bool quoted = pos_ < text_.size() && text_[pos_] == '"';
    if (quoted) {
        scratch_.clear();
        std::size_t opened = line_;
        ++pos_;
        while (true) {
            if (pos_ >= text_.size()) {
                return std::unexpected(fmt::format("quoted field opened on line {} is never closed", opened));
            }
            char c = text_[pos_];
            if (c == '"') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                    scratch_ += '"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            // In a CRLF the CR is passed over here and the LF counts, so the pair adds one line.
            if (c == '\n' || (c == '\r' && !(pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n'))) ++line_;
            scratch_ += c;
            ++pos_;
        }
    }
    // Unquoted text, or what follows a closing quote, up to the next delimiter.
    std::size_t rest = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && !at_line_end()) ++pos_;
    Field field;
    if (quoted) {
        scratch_.append(text_.substr(rest, pos_ - rest));
        field.text = scratch_;
    } else {
        field.text = text_.substr(start, pos_ - start);
    }
    if (pos_ >= text_.size()) {
        field.last = true;
    } else if (text_[pos_] == ',') {
        // A comma that ends the text still leaves a field to read: `a,` gives `a` and then an
        // empty last field.
        ++pos_;
    } else {
        skip_line_end();
        field.last = true;
    }
    return field;
}

std::expected<std::optional<CsvReader::Record>, std::string> CsvReader::next() {
    Record record;
    auto read = next_fields([&](std::size_t, std::string_view field) { record.emplace_back(field); });
    if (!read) return std::unexpected(read.error());
    if (!*read) return std::nullopt;
    return record;
}

}  // namespace varnel::formats
