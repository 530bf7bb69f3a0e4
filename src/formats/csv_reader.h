#pragma once
// A CSV reader: comma delimiter; fields in double quotes may hold commas, line
// breaks and doubled quotes (one quote each); line ends are LF, CR or CRLF; empty
// lines are skipped; records may have any number of fields; fields are not
// trimmed. A quote inside an unquoted field, or text after a closing quote, is kept
// as written. A quoted field still open at the end of the text is an error.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::formats {

class CsvReader {
public:
    using Record = std::vector<std::string>;

    explicit CsvReader(std::string_view text) : text_(text) {}

    // The next record; none at the end of the text; an error text on a fault.
    std::expected<std::optional<Record>, std::string> next();

    // Whether only empty lines are left.
    bool at_end() { return !skip_empty_lines(); }

    // The next record field by field, without keeping it: `on_field(index, text)`
    // for each field (the text lives until the call returns). False at the end
    // of the text; an error text on a fault.
    template <typename OnField>
    std::expected<bool, std::string> next_fields(OnField&& on_field) {
        if (!skip_empty_lines()) return false;
        for (std::size_t index = 0;; ++index) {
            auto field = read_field();
            if (!field) return std::unexpected(field.error());
            on_field(index, field->text);
            if (field->last) return true;
        }
    }

private:
    struct Field {
        std::string_view text;
        bool last = false;  // the record ends after it
    };

    bool at_line_end() const;
    void skip_line_end();
    // False at the end of the text.
    bool skip_empty_lines();
    std::expected<Field, std::string> read_field();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::string scratch_;  // a field that needs its quotes undone
};

}  // namespace varnel::formats
