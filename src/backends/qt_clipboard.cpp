#include "backends/qt_clipboard.h"

#include "backends/x11_clipboard_owner.h"
#include "backends/x11_clipboard_reader.h"
#include "platform/main_thread.h"

namespace varnel::platform {

QtClipboard::QtClipboard(std::chrono::milliseconds read_wait) : read_wait_(read_wait) {}

// Closing the owner lets a clipboard manager copy the text first.
QtClipboard::~QtClipboard() = default;

ServiceResult<std::string> QtClipboard::read_text() {
    // Both calls wait on other connections, which the event loop must never do.
    if (is_main_thread()) return main_thread_would_wait();
    return read_clipboard_text(read_wait_);
}

ServiceResult<void> QtClipboard::write_text(std::string_view text) {
    if (is_main_thread()) return main_thread_would_wait();
    std::lock_guard guard(owner_mutex_);
    if (!owner_) {
        auto opened = X11ClipboardOwner::open();
        if (!opened) return std::unexpected(opened.error());
        owner_ = std::move(*opened);
    }
    return owner_->offer(std::string(text));
}

}  // namespace varnel::platform
