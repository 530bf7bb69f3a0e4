#pragma once
// The X11 CLIPBOARD selection as UTF-8 text, on a display connection of its own.
// Xlib's headers stay in the source file: their macros (None, Bool, Status) clash
// with much C++ code.
#include "keytrial/clipboard.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace keytrial {

struct X11ClipboardLimits {
    std::size_t max_text = std::size_t{8} << 20;  // larger texts are refused when read
    // How long one attempt waits for the owner's first answer; a read makes up to six.
    std::chrono::milliseconds answer_wait{250};
    // How long an incremental transfer may stall between two pieces.
    std::chrono::milliseconds transfer_wait{2000};
    // How long a clipboard manager gets to take the text over at exit.
    std::chrono::milliseconds hand_over_wait{2000};
};

// Setting the text makes this program the selection's owner: it answers other
// programs' requests (UTF8_STRING, text/plain;charset=utf-8, TARGETS, TIMESTAMP,
// MULTIPLE, incremental transfers for large texts) whenever it waits on the X
// server, and only then. Every wait is bounded. The display is opened by the
// first operation; without one, each operation fails as not supported.
class X11Clipboard final : public Clipboard {
public:
    explicit X11Clipboard(X11ClipboardLimits limits = {});
    ~X11Clipboard() override;
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    std::expected<void, ClipboardError> set_text(std::string_view text) override;
    std::expected<std::string, ClipboardError> get_text() override;

    // An X selection ends with its owner. While this still owns the clipboard and
    // a clipboard manager runs, asks the manager to take the text over and serves
    // it until the manager answers or hand_over_wait passes; otherwise does nothing.
    void hand_over();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace keytrial
