#pragma once
// The vocabulary every transform shares: the transform interface, its descriptor,
// content kinds, the content and outcome records, and a listing row.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace varnel::transforms {

enum class RuntimeType { Native, Wasm, JavaScript, Ai };

std::string_view runtime_text(RuntimeType runtime);        // "native", "wasm", "javascript", "ai"
std::string_view runtime_debug_name(RuntimeType runtime);  // "Native", "Wasm", "JavaScript", "Ai"
std::optional<RuntimeType> runtime_from_text(std::string_view text);

struct TransformSource {
    enum class Kind { Builtin, Plugin, User };
    Kind kind = Kind::Builtin;
    std::string plugin_id;  // for Plugin

    static TransformSource builtin() { return {Kind::Builtin, {}}; }
    static TransformSource user() { return {Kind::User, {}}; }
    static TransformSource plugin(std::string id) { return {Kind::Plugin, std::move(id)}; }
    bool operator==(const TransformSource&) const = default;
    std::string debug() const;
};

struct ContentType {
    enum class Kind { PlainText, Html, Rtf, Csv, Image, Unknown };
    Kind kind = Kind::PlainText;
    std::string mime;  // for Unknown

    static ContentType plain_text() { return {Kind::PlainText, {}}; }
    static ContentType html() { return {Kind::Html, {}}; }
    static ContentType csv() { return {Kind::Csv, {}}; }
    static ContentType image() { return {Kind::Image, {}}; }
    static ContentType unknown(std::string mime) { return {Kind::Unknown, std::move(mime)}; }
    // Full Unicode lower-casing, then an exact lookup; never fails.
    static ContentType from_mime(std::string_view mime);

    bool operator==(const ContentType& other) const {
        return kind == other.kind && (kind != Kind::Unknown || mime == other.mime);
    }
    std::string debug() const;
};

struct ClipboardContent {
    ContentType content_type;
    std::optional<std::string> text;
    std::optional<std::string> html;
    std::optional<std::vector<std::uint8_t>> image;

    // Text-only content built from outside data; invalid UTF-8 is repaired here, once.
    static ClipboardContent from_plain_text(std::string_view bytes);
    static ClipboardContent plain(std::string text);  // text already valid UTF-8
    static ClipboardContent with_html(std::string html, std::optional<std::string> text);
    static ClipboardContent with_image(std::vector<std::uint8_t> png);

    bool looks_like_css() const;
    bool looks_like_html() const;
    bool looks_like_markdown() const;

    std::string debug() const;
};

// How a transform fails. `TransformResult::failed`: the run reached a verdict on
// this content (not the kind it converts, nothing found in it); the answer is
// a result with `success` false and the message as it is. `AppError::transform`:
// the run could not do its work (a helper, service, codec or script failed, a
// size limit was passed, its settings are missing); the message reads
// "Transform error: ...". Existing transforms keep the form their messages have
// always had, since callers and users see the difference.
struct TransformResult {
    bool success = false;
    std::optional<ClipboardContent> content;
    std::optional<std::string> error;
    std::vector<std::string> warnings;

    static TransformResult ok(ClipboardContent content, std::vector<std::string> warnings = {});
    static TransformResult ok_text(std::string text);  // plain-text content
    static TransformResult failed(std::string message);
};

struct TransformInfo {
    std::string id;
    std::string name;
    std::string description;
    std::vector<std::string> input_types;
    std::string output_type;
    TransformSource source;
    bool enabled = true;
    std::optional<std::string> hotkey;
    RuntimeType runtime = RuntimeType::Native;

    bool operator==(const TransformInfo&) const = default;
    std::string debug() const;
};

struct TransformEntry {
    TransformInfo info;
    bool enabled = true;
    std::optional<std::string> hotkey;
};

// The interface of every transform. Objects are immutable once created and shared
// between threads; several runs of one object may be in flight at once.
class TransformHandler {
public:
    virtual ~TransformHandler() = default;

    // The concrete type's name and its fields.
    virtual std::string debug() const;
    virtual const TransformInfo& info() const = 0;
    // Whether this content suits the transform. Default: the input types, then the sniffers.
    virtual bool can_handle(const ClipboardContent& content) const;
    // Runs on the calling task's thread; may block.
    virtual Result<TransformResult> execute(const ClipboardContent& content) const = 0;

    // The object as its concrete type (the core reaches the custom API transform's settings this way).
    template <typename T>
    const T* as() const {
        return dynamic_cast<const T*>(this);
    }

protected:
    // "TypeName" of the most derived class, without namespaces.
    std::string type_name() const;
};

// Base of the transforms that keep their descriptor as given and return it from `info`.
class DescribedTransform : public TransformHandler {
public:
    explicit DescribedTransform(TransformInfo info) : info_(std::move(info)) {}
    const TransformInfo& info() const override { return info_; }

private:
    TransformInfo info_;
};

// The default acceptance test of a descriptor, usable by transforms that extend it.
bool default_can_handle(const TransformInfo& info, const ClipboardContent& content);

// The usual guard of a transform body that needs text.
inline Result<std::string_view> require_text(const ClipboardContent& content) {
    if (!content.text) return std::unexpected(AppError::transform("No text content"));
    return std::string_view(*content.text);
}

}  // namespace varnel::transforms
