/*
 * Encodes parser events as bytes and decodes them again, the writing function and the Reader being
 * mirror images: a change in field order or flags on one side needs the same change on the other.
 * The Reader works on whatever piece of the stream it is given and separates two failures. Data
 * that merely ends too soon is rewound to the start of the event, to be tried again with more
 * bytes, while bytes that can form no event stop it for good. Decoded texts are views into the
 * input, which must outlive the events.
 */
#include "formats/yaml_events.h"

#include <algorithm>

namespace varnel::formats::yaml::events {
namespace {

// Bits of the flag byte, so that 3 means both.
constexpr unsigned char kPlain = 1;
constexpr unsigned char kAnchored = 2;

// An event's fixed fields are put together here and appended at once, with each
// text: a push per byte cost the helper more than the numbers themselves.
class Head {
public:
    // Nothing checks the bound here. The longest run before a flush is a kind, a line, a column, a
    // flag byte and a text size: 1 + 10 + 10 + 1 + 10 = 32 bytes.
    void byte(char c) { bytes_[size_++] = c; }
    // Seven bits per byte, lowest first, the high bit set on all but the last: 300 gives 0xAC
    // 0x02, and 0 gives a single zero byte.
    void number(std::size_t value) {
        while (value >= 0x80) {
            byte(static_cast<char>((value & 0x7F) | 0x80));
            value >>= 7;
        }
        byte(static_cast<char>(value));
    }
    // The text's size, then the text.
    void text(std::string& out, std::string_view text) {
        number(text.size());
        flush(out);
        out.append(text);
    }
    void flush(std::string& out) {
        out.append(bytes_, size_);
        size_ = 0;
    }

private:
    char bytes_[48];  // a kind, a flag byte and three numbers of at most 10 bytes each
    std::size_t size_ = 0;
};

bool has_node_fields(Kind kind) {
    return kind == Kind::Scalar || kind == Kind::Alias || kind == Kind::SequenceStart || kind == Kind::MappingStart;
}

}  // namespace

Position position_of(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    // The mark's three bytes are skipped, so the first character after it is in column 1.
    std::size_t line_start = text.starts_with("\xEF\xBB\xBF") && offset >= 3 ? 3 : 0;
    for (std::size_t i = text.find_first_of("\r\n"); i < offset; i = text.find_first_of("\r\n", i + 1)) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        ++line;
        line_start = i + 1;
    }
    std::size_t column = 1;
    for (std::size_t i = line_start; i < offset; ++i) {
        // UTF-8 continuation bytes have the top bits 10 and are not counted, so a character counts
        // once, at its first byte.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
    }
    return {line, column};
}

void write(std::string& out, const Event& event) {
    Head head;
    head.byte(static_cast<char>(event.kind));
    if (event.kind == Kind::DocumentStart || has_node_fields(event.kind)) {
        head.number(event.line);
        head.number(event.column);
    }
    switch (event.kind) {
        case Kind::Alias: head.text(out, event.anchor.value_or(std::string_view())); break;
        case Kind::Scalar:
        case Kind::SequenceStart:
        case Kind::MappingStart:
            head.byte(static_cast<char>((event.plain ? kPlain : 0) | (event.anchor ? kAnchored : 0)));
            if (event.anchor) head.text(out, *event.anchor);
            head.text(out, event.tag);
            if (event.kind == Kind::Scalar) head.text(out, event.value);
            break;
        case Kind::Fault: head.text(out, event.value); break;
        default: break;
    }
    // Kinds without a text still have their kind byte, and a DocumentStart its position, waiting
    // in the buffer.
    head.flush(out);
}

std::optional<std::size_t> Reader::number() {
    std::size_t value = 0;
    // Ten bytes at most, with shifts from 0 to 63. Running out of data leaves `malformed_` unset,
    // since the rest may still arrive.
    for (unsigned shift = 0; shift < 64 && at_ < data_.size(); shift += 7) {
        auto byte = static_cast<unsigned char>(data_[at_++]);
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return value;
    }
    if (at_ < data_.size()) malformed_ = true;  // longer than 64 bits
    return std::nullopt;
}

std::optional<std::string_view> Reader::text() {
    auto size = number();
    // Compared with what is left rather than by adding to `at_`, which a huge size could make
    // overflow.
    if (!size || *size > data_.size() - at_) return std::nullopt;
    std::string_view out = data_.substr(at_, *size);
    at_ += *size;
    return out;
}

std::optional<Event> Reader::next() {
    if (malformed_) return std::nullopt;
    std::size_t start = at_;
    auto event = read_event();
    // Goes back over a partly read event, so that `used` counts whole events only and the caller
    // can keep the remainder.
    if (!event) at_ = start;
    return event;
}

std::optional<Event> Reader::read_event() {
    if (at_ >= data_.size()) return std::nullopt;
    Event event;
    event.kind = static_cast<Kind>(data_[at_++]);
    switch (event.kind) {
        case Kind::DocumentStart:
        case Kind::Scalar:
        case Kind::Alias:
        case Kind::SequenceStart:
        case Kind::MappingStart: {
            auto line = number();
            auto column = number();
            if (!line || !column) return std::nullopt;
            event.line = *line;
            event.column = *column;
            break;
        }
        case Kind::SequenceEnd:
        case Kind::MappingEnd:
        case Kind::End:
        case Kind::Fault: break;
        default:
            malformed_ = true;
            return std::nullopt;
    }
    // Aliases must be taken here, before the node branch, whose test they would also pass: they
    // carry no flag byte and no tag.
    if (event.kind == Kind::Alias || event.kind == Kind::Fault) {
        auto name = text();
        if (!name) return std::nullopt;
        if (event.kind == Kind::Alias) {
            event.anchor = *name;
        } else {
            event.value = *name;
        }
    } else if (has_node_fields(event.kind)) {
        if (at_ >= data_.size()) return std::nullopt;
        auto flags = static_cast<unsigned char>(data_[at_++]);
        event.plain = flags & kPlain;
        if (flags & kAnchored) {
            event.anchor = text();
            // An empty optional here means the text was cut short, not that the node has no
            // anchor.
            if (!event.anchor) return std::nullopt;
        }
        auto tag = text();
        if (!tag) return std::nullopt;
        event.tag = *tag;
        if (event.kind == Kind::Scalar) {
            auto value = text();
            if (!value) return std::nullopt;
            event.value = *value;
        }
    }
    return event;
}

}  // namespace varnel::formats::yaml::events
