#include "backends/x11_clipboard_reader_protocol.h"

#include "base/utf8.h"

namespace varnel::platform::selection {

namespace {

enum class Encoding { Utf8, Latin1 };

std::string to_utf8(const std::string& bytes, Encoding encoding) {
    if (encoding == Encoding::Utf8) return base::utf8::to_valid(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) base::utf8::append(out, c);
    return out;
}

// Appends the property's value to `bytes` and deletes it; `type` is the last
// read's type.
ServiceResult<void> take_property(Owner& owner, std::string& bytes, Type& type) {
    long offset = 0;  // in 32-bit units, as the protocol counts
    while (true) {
        auto piece = owner.read_property(offset);
        if (!piece) return std::unexpected(piece.error());
        type = piece->type;
        if (bytes.size() + piece->bytes.size() + piece->after > kMaxText) {
            owner.delete_property();
            return service_error("the clipboard text exceeds 256 MiB");
        }
        if (piece->format == 8) bytes.append(piece->bytes);
        if (piece->after == 0) break;
        offset += static_cast<long>(piece->items * static_cast<unsigned long>(piece->format / 8) / 4);
    }
    owner.delete_property();
    return {};
}

// The owner sends the text in pieces, each once the last one is taken; an
// empty piece ends it.
ServiceResult<void> read_incrementally(Owner& owner, std::string& text, Type& type) {
    while (true) {
        if (auto arrived = owner.await_piece(); !arrived) return arrived;
        std::size_t before = text.size();
        auto read = take_property(owner, text, type);
        if (!read) return read;
        if (text.size() == before) return {};
    }
}

// Puts the owner's answer in `bytes` and its type in `type`; false when the
// owner refuses the target.
ServiceResult<bool> convert(Owner& owner, Target target, std::string& bytes, Type& type) {
    auto answered = owner.convert(target);
    if (!answered || !*answered) return answered;
    auto read = take_property(owner, bytes, type);
    if (!read) return std::unexpected(read.error());
    if (type != Type::Incr) return true;
    bytes.clear();
    auto pieces = read_incrementally(owner, bytes, type);
    if (!pieces) return std::unexpected(pieces.error());
    return true;
}

}  // namespace

ServiceResult<std::string> read_text(Owner& owner) {
    const std::pair<Target, Encoding> targets[] = {
        {Target::Utf8String, Encoding::Utf8},
        {Target::Utf8Mime, Encoding::Utf8},
        {Target::String, Encoding::Latin1},
    };
    for (const auto& [target, encoding] : targets) {
        std::string bytes;
        Type type = Type::Other;
        auto given = convert(owner, target, bytes, type);
        if (!given) return std::unexpected(given.error());
        // Some owners answer every request with their one format (an image,
        // say): only text in the asked-for encoding counts.
        bool same_encoding =
            encoding == Encoding::Utf8 ? (type == Type::Utf8String || type == Type::Utf8Mime) : type == Type::String;
        if (!*given || !same_encoding) continue;
        std::string text = to_utf8(bytes, encoding);
        if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
        return text;
    }
    return service_error("the clipboard holds no text");
}

}  // namespace varnel::platform::selection
