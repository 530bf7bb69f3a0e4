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

namespace varnel::support {

class CsvReader {
public:
    using Record = std::vector<std::string>;

    explicit CsvReader(std::string_view text) : text_(text) {}

    // The next record; none at the end of the text; an error text on a fault.
    std::expected<std::optional<Record>, std::string> next();

private:
    bool at_line_end() const;
    void skip_line_end();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
};

}  // namespace varnel::support
