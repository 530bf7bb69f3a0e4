#pragma once
// AppError: the one error type of the system. Its display text is what users and
// the settings page see; its debug text appears only in fatal start-up messages.
#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace varnel {

// An error of a library (file access, the JSON reader or writer, the TOML reader)
// as AppError wraps it: its own display and debug texts, and the original cause.
// "<message> (os error N)": how an operating-system error reads in every text.
std::string os_error_text(std::error_code code);
std::string os_error_text(int errno_value);

struct LibraryError {
    std::string display;
    std::string debug;
    std::exception_ptr cause;
};

class AppError {
public:
    enum class Kind {
        Clipboard,
        Transform,
        TransformNotFound,
        IncompatibleContent,
        Hotkey,
        HotkeyConflict,
        Config,
        Plugin,
        PluginNotFound,
        Io,
        Json,
        TomlParse,
        AiTransform,
        Network,
    };

    static AppError clipboard(std::string text) { return AppError(Kind::Clipboard, std::move(text)); }
    static AppError transform(std::string text) { return AppError(Kind::Transform, std::move(text)); }
    static AppError transform_not_found(std::string id) { return AppError(Kind::TransformNotFound, std::move(id)); }
    static AppError incompatible_content(std::string expected, std::string actual);
    static AppError hotkey(std::string text) { return AppError(Kind::Hotkey, std::move(text)); }
    static AppError hotkey_conflict(std::string hotkey, std::string existing_transform);
    static AppError config(std::string text) { return AppError(Kind::Config, std::move(text)); }
    static AppError plugin(std::string text) { return AppError(Kind::Plugin, std::move(text)); }
    static AppError plugin_not_found(std::string id) { return AppError(Kind::PluginNotFound, std::move(id)); }
    static AppError ai_transform(std::string text) { return AppError(Kind::AiTransform, std::move(text)); }
    static AppError network(std::string text) { return AppError(Kind::Network, std::move(text)); }

    // Library errors, wrapped unchanged.
    static AppError io(LibraryError error) { return AppError(Kind::Io, std::move(error)); }
    static AppError json(LibraryError error) { return AppError(Kind::Json, std::move(error)); }
    static AppError toml_parse(LibraryError error) { return AppError(Kind::TomlParse, std::move(error)); }
    // An operating-system error, displayed as "<message> (os error N)".
    static AppError io(std::error_code code);
    // An I/O error that is not an OS error (such as a file that is not UTF-8).
    static AppError io_other(std::string_view kind, std::string message);

    Kind kind() const { return kind_; }
    // The payload: the text, the id, or the wrapped error's display text.
    const std::string& text() const { return text_; }
    const std::string& expected() const { return first_; }  // IncompatibleContent
    const std::string& actual() const { return second_; }
    const std::string& hotkey_text() const { return first_; }  // HotkeyConflict
    const std::string& existing_transform() const { return second_; }
    const std::exception_ptr& cause() const { return cause_; }
    // The OS error of an Io error made from one.
    std::error_code os_error() const { return os_error_; }

    std::string display() const;
    std::string debug() const;

    bool operator==(const AppError& other) const;

private:
    AppError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    AppError(Kind kind, LibraryError error);

    Kind kind_;
    std::string text_;
    std::string first_;
    std::string second_;
    std::string library_debug_;
    std::exception_ptr cause_;
    std::error_code os_error_;
};

std::string_view kind_name(AppError::Kind kind);

template <typename T>
using Result = std::expected<T, AppError>;

}  // namespace varnel
