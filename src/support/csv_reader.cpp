/*
 * Walks a position through borrowed text and hands out one record for each call of next(), which
 * builds each field from an optional quoted part and the unquoted text after it. The line counter
 * moves with the position and serves the error text. The text must outlive the reader.
 */
#include "support/csv_reader.h"

#include <fmt/format.h>

namespace varnel::support {

// Reads text_[pos_] unchecked, so callers test pos_ against the size first.
bool CsvReader::at_line_end() const { return text_[pos_] == '\n' || text_[pos_] == '\r'; }

void CsvReader::skip_line_end() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
}

std::expected<std::optional<CsvReader::Record>, std::string> CsvReader::next() {
    while (pos_ < text_.size() && at_line_end()) skip_line_end();  // empty lines
    if (pos_ >= text_.size()) return std::nullopt;

    Record record;
    std::string field;
    while (true) {
        if (pos_ < text_.size() && text_[pos_] == '"') {
            std::size_t opened = line_;
            ++pos_;
            while (true) {
                if (pos_ >= text_.size()) {
                    return std::unexpected(fmt::format("quoted field opened on line {} is never closed", opened));
                }
                char c = text_[pos_];
                if (c == '"') {
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                        field += '"';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                // A CRLF inside quotes counts once: its CR is passed over here and its LF counts.
                if (c == '\n' || (c == '\r' && !(pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n'))) ++line_;
                field += c;
                ++pos_;
            }
        }
        // Unquoted text, or what follows a closing quote, up to the next delimiter.
        while (pos_ < text_.size() && text_[pos_] != ',' && !at_line_end()) field += text_[pos_++];
        // A comma at the very end still yields an empty last field: "a," gives "a" and "".
        record.push_back(std::move(field));
        field.clear();
        if (pos_ >= text_.size()) break;
        if (text_[pos_] == ',') {
            ++pos_;
            continue;
        }
        skip_line_end();
        break;
    }
    return record;
}

}  // namespace varnel::support
