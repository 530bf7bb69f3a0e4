#pragma once
// Holds the X11 CLIPBOARD selection with a text and answers other programs' paste
// requests from a display connection and a thread of its own, so that no paste
// waits on the Qt event loop. The text is kept as the UTF-8 bytes it was given:
// UTF8_STRING and the text/plain targets serve them as they are, STRING and TEXT
// serve a Latin-1 form made once, on the first request for it. An answer larger
// than one piece goes out in pieces (the INCR protocol), one per request the
// reader takes. On destruction, a clipboard manager on the display is asked to
// keep the text before the connection closes.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/service_result.h"

namespace varnel::platform {

struct ClipboardOwnerOptions {
    // An INCR reader that takes no piece for this long is dropped.
    std::chrono::milliseconds stalled_reader = std::chrono::seconds(10);
    // How long a clipboard manager may take to copy the text on destruction.
    std::chrono::milliseconds hand_over_wait = std::chrono::seconds(3);
};

class X11ClipboardOwner {
public:
    using Options = ClipboardOwnerOptions;

    // Opens the connection (`display_name` empty: $DISPLAY) and starts serving.
    static ServiceResult<std::unique_ptr<X11ClipboardOwner>> open(const std::string& display_name = {},
                                                                  Options options = {});
    ~X11ClipboardOwner();
    X11ClipboardOwner(const X11ClipboardOwner&) = delete;
    X11ClipboardOwner& operator=(const X11ClipboardOwner&) = delete;

    // Takes the clipboard with `text`, replacing what it held. Pieces already on
    // their way to a reader keep coming from the text they started with. Errors:
    // another program kept the clipboard; the service thread did not answer.
    ServiceResult<void> offer(std::string text);

    // Whether the clipboard is still ours (another program may have taken it since).
    bool owns_clipboard() const;
    // Readers being sent an answer in pieces right now.
    std::size_t transfers_in_progress() const;

private:
    struct Impl;
    explicit X11ClipboardOwner(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnel::platform
