#pragma once
// A window of the application as the handlers see it: shown, focused, hidden, and
// told about its events. Window "main" is the settings window.
#include <functional>
#include <string>
#include <string_view>

#include "platform/service_result.h"

namespace varnel::shell {

class WindowEvent {
public:
    enum class Kind { CloseRequested, Resized, Moved, Focused, Unfocused };

    explicit WindowEvent(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    // Only a close request can be refused; the window then stays.
    void prevent_close() { close_prevented_ = kind_ == Kind::CloseRequested; }
    bool close_prevented() const { return close_prevented_; }

private:
    Kind kind_;
    bool close_prevented_ = false;
};

using WindowEventHandler = std::function<void(WindowEvent&)>;

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual platform::ServiceResult<void> show() = 0;
    virtual platform::ServiceResult<void> set_focus() = 0;
    virtual platform::ServiceResult<void> hide() = 0;
    virtual bool is_visible() const = 0;
    // One handler; a later call replaces it.
    virtual void on_window_event(WindowEventHandler handler) = 0;
};

}  // namespace varnel::shell
