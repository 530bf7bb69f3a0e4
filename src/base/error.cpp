/*
 * Builds AppError values whose payload takes one of three shapes: a single text, a pair of
 * strings, or a library error with its own debug text. The factories fill the fields that suit the
 * kind, and display() and debug() switch on the kind to choose which fields to read. A new kind
 * therefore needs a case in display() and kind_name(), and one in debug() too unless its payload
 * is a single text.
 */
#include "base/error.h"

#include <fmt/format.h>

#include "base/debug_text.h"

namespace varnel {

using base::debug_quote;

// The payload sits in first_ and second_; text_ stays empty, so text() gives nothing for this
// kind.
AppError AppError::incompatible_content(std::string expected, std::string actual) {
    AppError e(Kind::IncompatibleContent, std::string());
    e.first_ = std::move(expected);
    e.second_ = std::move(actual);
    return e;
}

// Uses the same two fields as incompatible_content(), so hotkey_text() and expected() return the
// same string; look at kind() before choosing an accessor.
AppError AppError::hotkey_conflict(std::string hotkey, std::string existing_transform) {
    AppError e(Kind::HotkeyConflict, std::string());
    e.first_ = std::move(hotkey);
    e.second_ = std::move(existing_transform);
    return e;
}

// The library's display text becomes text_, which lets display() and text() treat a wrapped error
// like a plain one.
AppError::AppError(Kind kind, LibraryError error)
    : kind_(kind), text_(std::move(error.display)), library_debug_(std::move(error.debug)), cause_(error.cause) {}

std::string os_error_text(std::error_code code) { return fmt::format("{} (os error {})", code.message(), code.value()); }

std::string os_error_text(int errno_value) { return os_error_text(std::error_code(errno_value, std::system_category())); }

AppError AppError::io(std::error_code code) {
    std::string message = code.message();
    LibraryError error{os_error_text(code),
                       fmt::format("Os {{ code: {}, message: {} }}", code.value(), debug_quote(message)), nullptr};
    AppError e(Kind::Io, std::move(error));
    // Io errors made from a LibraryError or by io_other() skip this step and keep a default
    // error_code, whose value is 0.
    e.os_error_ = code;
    return e;
}

AppError AppError::io_other(std::string_view kind, std::string message) {
    // Must come before message is moved into the LibraryError below, or the debug text would quote
    // a moved-from string.
    std::string debug = fmt::format("Custom {{ kind: {}, error: {} }}", kind, debug_quote(message));
    return AppError(Kind::Io, LibraryError{std::move(message), std::move(debug), nullptr});
}

std::string_view kind_name(AppError::Kind kind) {
    switch (kind) {
        case AppError::Kind::Clipboard: return "Clipboard";
        case AppError::Kind::Transform: return "Transform";
        case AppError::Kind::TransformNotFound: return "TransformNotFound";
        case AppError::Kind::IncompatibleContent: return "IncompatibleContent";
        case AppError::Kind::Hotkey: return "Hotkey";
        case AppError::Kind::HotkeyConflict: return "HotkeyConflict";
        case AppError::Kind::Config: return "Config";
        case AppError::Kind::Plugin: return "Plugin";
        case AppError::Kind::PluginNotFound: return "PluginNotFound";
        case AppError::Kind::Io: return "Io";
        case AppError::Kind::Json: return "Json";
        case AppError::Kind::TomlParse: return "TomlParse";
        case AppError::Kind::AiTransform: return "AiTransform";
        case AppError::Kind::Network: return "Network";
    }
    return "Unknown";
}

std::string AppError::display() const {
    switch (kind_) {
        case Kind::Clipboard: return "Clipboard error: " + text_;
        case Kind::Transform: return "Transform error: " + text_;
        case Kind::TransformNotFound: return "Transform not found: " + text_;
        case Kind::IncompatibleContent: return "Incompatible content type: expected " + first_ + ", got " + second_;
        case Kind::Hotkey: return "Hotkey error: " + text_;
        case Kind::HotkeyConflict: return "Hotkey conflict: " + first_ + " is already bound to " + second_;
        case Kind::Config: return "Config error: " + text_;
        case Kind::Plugin: return "Plugin error: " + text_;
        case Kind::PluginNotFound: return "Plugin not found: " + text_;
        case Kind::Io: return "IO error: " + text_;
        case Kind::Json: return "JSON error: " + text_;
        case Kind::TomlParse: return "TOML parse error: " + text_;
        case Kind::AiTransform: return "AI transform error: " + text_;
        case Kind::Network: return "Network error: " + text_;
    }
    return text_;
}

std::string AppError::debug() const {
    switch (kind_) {
        case Kind::IncompatibleContent:
            return fmt::format("IncompatibleContent {{ expected: {}, actual: {} }}", debug_quote(first_),
                               debug_quote(second_));
        case Kind::HotkeyConflict:
            return fmt::format("HotkeyConflict {{ hotkey: {}, existing_transform: {} }}", debug_quote(first_),
                               debug_quote(second_));
        // library_debug_ is already in debug form, so it goes in unquoted, while the default case
        // quotes text_. An OS error with code 2 starts "Io(Os { code: 2, message: ".
        case Kind::Io:
        case Kind::Json:
        case Kind::TomlParse:
            return fmt::format("{}({})", kind_name(kind_), library_debug_);
        default:
            return fmt::format("{}({})", kind_name(kind_), debug_quote(text_));
    }
}

// Debug text, cause and OS code do not count: two Io errors with the same display text are equal
// even if only one was made from an error_code.
bool AppError::operator==(const AppError& other) const {
    return kind_ == other.kind_ && text_ == other.text_ && first_ == other.first_ && second_ == other.second_;
}

}  // namespace varnel
