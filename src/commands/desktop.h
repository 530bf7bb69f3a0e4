#pragma once
// The desktop as the commands reach it through the application handle: the
// clipboard, the paste keystroke, the application's windows and the global
// shortcuts of the hotkey pipeline. The tray program provides it over its platform
// services (main/command_desktop.h), the invoke tool likewise or, without a
// display, as UnavailableDesktop; tests use a fake. Errors are the desktop's own
// texts: the commands add whatever prefix their answers carry.
//
// Every call may be made from any task thread and may block while the desktop's
// own thread does the work.
#include <memory>
#include <string>
#include <string_view>

#include "base/service_result.h"

namespace varnel::commands {

using base::ServiceResult;

class DesktopWindow {
public:
    virtual ~DesktopWindow() = default;
    virtual ServiceResult<void> show() = 0;
    virtual ServiceResult<void> set_focus() = 0;
    virtual ServiceResult<void> hide() = 0;
};

class Desktop {
public:
    virtual ~Desktop() = default;

    // The clipboard's text, ending before its first NUL; a clipboard without text
    // is an error.
    virtual ServiceResult<std::string> read_clipboard_text() = 0;
    virtual ServiceResult<void> write_clipboard_text(std::string_view text) = 0;

    // Control down, a click of "v", Control up on a new keyboard connection. The
    // first failure ends the sequence and is the answer; no key stays down.
    virtual ServiceResult<void> send_paste_keys() = 0;

    // The window with this label, or null. A window lives as long as the desktop.
    virtual DesktopWindow* window(std::string_view label) = 0;

    // Global shortcuts by their canonical text (HotkeyCombo::to_canonical_string).
    // Whether the shortcut service reads the text; the error is its parse message.
    virtual ServiceResult<void> check_shortcut(std::string_view canonical) = 0;
    // Registers the shortcut with the handler start-up gives every binding: a
    // press runs the hotkey pipeline for the transform.
    virtual ServiceResult<void> register_hotkey(std::string_view canonical, std::string transform_id) = 0;
    virtual ServiceResult<void> unregister_hotkey(std::string_view canonical) = 0;
};

// A desktop that is not there (no display): every service answers `reason`, and
// there are no windows.
class UnavailableDesktop final : public Desktop {
public:
    explicit UnavailableDesktop(std::string reason) : reason_(std::move(reason)) {}

    ServiceResult<std::string> read_clipboard_text() override { return fail<std::string>(); }
    ServiceResult<void> write_clipboard_text(std::string_view) override { return fail<void>(); }
    ServiceResult<void> send_paste_keys() override { return fail<void>(); }
    DesktopWindow* window(std::string_view) override { return nullptr; }
    ServiceResult<void> check_shortcut(std::string_view) override { return fail<void>(); }
    ServiceResult<void> register_hotkey(std::string_view, std::string) override { return fail<void>(); }
    ServiceResult<void> unregister_hotkey(std::string_view) override { return fail<void>(); }

private:
    template <typename T>
    ServiceResult<T> fail() const {
        return std::unexpected(reason_);
    }
    std::string reason_;
};

}  // namespace varnel::commands
