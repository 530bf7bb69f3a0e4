#pragma once
// The YAML parser's events as the reader's helper program writes them to its
// standard output, and their decoding on the reader's side. One event is a kind
// byte, then its fields: sizes and positions as unsigned LEB128 numbers, texts as
// a size and the bytes. The stream ends with an End or a Fault event; a stream
// that stops before one comes from a helper that did not finish.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::formats::yaml::events {

enum class Kind : char {
    DocumentStart = 'D',
    Scalar = 'S',
    Alias = 'A',
    SequenceStart = '[',
    MappingStart = '{',
    SequenceEnd = ']',
    MappingEnd = '}',
    End = 'E',    // the stream read without fault
    Fault = 'X',  // the parser's refusal; `value` describes it
};

struct Event {
    Kind kind = Kind::End;
    // Where the node starts (its anchor or tag when it has them), from 1; 0 when unknown.
    std::size_t line = 0, column = 0;
    bool plain = false;                     // Scalar: in plain style
    std::optional<std::string_view> anchor;  // Scalar, starts: the anchor it defines; Alias: the name
    std::string_view tag;                   // Scalar, starts: the tag as resolved, empty for none
    std::string_view value;                 // Scalar: the content; Fault: the description
};

// The position of a byte offset as the parser gives it, both from 1: lines end at
// "\r\n", "\r" or "\n", columns count characters, and a byte order mark takes no column.
struct Position {
    std::size_t line = 0, column = 0;
};
Position position_of(std::string_view text, std::size_t offset);

// Appends the event to `out`.
void write(std::string& out, const Event& event);

// Reads events one by one from a helper's output, whole or as far as it came.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    // The next event; nothing at the end of the data or where it is cut short or malformed.
    std::optional<Event> next();

    // How much of the data the events read so far took: an event cut short at the
    // end is left whole for a reading that has more of the output.
    std::size_t used() const { return at_; }
    // Whether reading stopped at bytes that no more output can make an event of.
    bool malformed() const { return malformed_; }

private:
    std::optional<std::size_t> number();
    std::optional<std::string_view> text();
    std::optional<Event> read_event();

    std::string_view data_;
    std::size_t at_ = 0;
    bool malformed_ = false;
};

}  // namespace varnel::formats::yaml::events
