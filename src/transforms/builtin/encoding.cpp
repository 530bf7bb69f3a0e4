/*
 * Four text transforms share one path here: execute takes the clipboard's text, hands it to the
 * apply of the concrete class, and wraps the returned string as a text result or passes the error
 * on. Two of them go through the Base64 codec, and the other two call the free functions
 * escape_string and unescape_string, which can also be used without a handler. Nothing is kept
 * between runs except the descriptor each factory passes in.
 */
#include "transforms/builtin/encoding.h"

#include <fmt/format.h>

#include "base/lines.h"
#include "base/size_caps.h"
#include "base/utf8.h"
#include "formats/base64.h"

namespace varnel::transforms::builtin {
namespace {

// The four transforms differ only in the text function they apply.
class TextFunction : public DescribedTransform {
public:
    using DescribedTransform::DescribedTransform;

    Result<TransformResult> execute(const ClipboardContent& content) const override {
        auto text = require_text(content);
        if (!text) return std::unexpected(text.error());
        auto out = apply(*text);
        if (!out) return std::unexpected(out.error());
        return TransformResult::ok_text(std::move(*out));
    }

protected:
    virtual Result<std::string> apply(std::string_view text) const = 0;

};

class Base64EncodeText final : public TextFunction {
public:
    using TextFunction::TextFunction;

protected:
    Result<std::string> apply(std::string_view text) const override {
        // Every group of three bytes, full or begun, becomes four characters, so the size is known
        // before encoding: 4 bytes give (4 + 2) / 3 * 4 = 8.
        base::check_output_size((text.size() + 2) / 3 * 4);
        return formats::base64::encode(text);
    }
};

class Base64DecodeText final : public TextFunction {
public:
    using TextFunction::TextFunction;

protected:
    Result<std::string> apply(std::string_view text) const override {
        // White space around pasted text is dropped first; what stands between the digits is left
        // to the decoder.
        auto bytes = formats::base64::decode(base::lines::trim(text));
        if (!bytes) return std::unexpected(AppError::transform("Invalid Base64: " + bytes.error()));
        // The result is handed on as text, so decoded bytes that are not valid UTF-8 are an error,
        // not output.
        if (auto bad = base::utf8::first_invalid(*bytes)) {
            return std::unexpected(
                AppError::transform(fmt::format("Invalid UTF-8: invalid byte sequence at index {}", *bad)));
        }
        return std::move(*bytes);
    }
};

class EscapeString final : public TextFunction {
public:
    using TextFunction::TextFunction;

protected:
    Result<std::string> apply(std::string_view text) const override { return escape_string(text); }
};

class UnescapeString final : public TextFunction {
public:
    using TextFunction::TextFunction;

protected:
    Result<std::string> apply(std::string_view text) const override { return unescape_string(text); }
};

}  // namespace

std::string escape_string(std::string_view text) {
    base::OutputText out;
    out.reserve(text.size() + text.size() / 8);
    // Going byte by byte is enough for UTF-8: the bytes of a multi-byte character are all 0x80 or
    // above and match no case.
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out.push_back(c);
        }
    }
    return out.take();
}

std::string unescape_string(std::string_view text) {
    std::string out;
    // A pair shrinks to one byte or stays two, so the output never outgrows this reservation.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash that ends the text has no partner and is kept.
        if (c != '\\' || i + 1 == text.size()) {
            out.push_back(c);
            continue;
        }
        // Both bytes of the pair are consumed here, so two backslashes followed by "n" give one
        // backslash and an "n", not a line break.
        char next = text[++i];
        switch (next) {
            case '"': out.push_back('"'); break;
            case '\'': out.push_back('\''); break;
            case '\\': out.push_back('\\'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            // Any other pair stays as written; a multi-byte character's later bytes are never a backslash.
            default:
                out.push_back('\\');
                out.push_back(next);
        }
    }
    return out;
}

std::unique_ptr<TransformHandler> make_base64_encode_text(TransformInfo info) {
    return std::make_unique<Base64EncodeText>(std::move(info));
}

std::unique_ptr<TransformHandler> make_base64_decode_text(TransformInfo info) {
    return std::make_unique<Base64DecodeText>(std::move(info));
}

std::unique_ptr<TransformHandler> make_escape_string(TransformInfo info) {
    return std::make_unique<EscapeString>(std::move(info));
}

std::unique_ptr<TransformHandler> make_unescape_string(TransformInfo info) {
    return std::make_unique<UnescapeString>(std::move(info));
}

}  // namespace varnel::transforms::builtin
