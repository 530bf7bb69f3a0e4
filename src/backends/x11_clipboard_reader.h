#pragma once
// Reads the text of the X11 CLIPBOARD selection over a display connection of its
// own, on the calling thread, so that no event loop waits while the program that
// holds the clipboard answers. The owner is asked for UTF-8 text, then for
// Latin-1 text; a large text comes in pieces (the INCR protocol).
#include <chrono>
#include <cstddef>
#include <string>

#include "backends/x11_clipboard_reader_protocol.h"
#include "platform/service_result.h"

namespace varnel::platform {

// A clipboard text longer than this is refused rather than held in memory.
inline constexpr std::size_t kMaxClipboardText = selection::kMaxText;

// The clipboard's text as valid UTF-8 (ill-formed bytes become U+FFFD). Errors:
// no text on the clipboard; the owner stays silent for `wait` (a time-out, said
// as such); a text over kMaxClipboardText; no display. `display_name` empty: $DISPLAY.
ServiceResult<std::string> read_clipboard_text(std::chrono::milliseconds wait, const std::string& display_name = {});

}  // namespace varnel::platform
