/*
 * Reads the CLIPBOARD selection over an X connection of its own, so it needs no Qt and no main
 * thread. The reader asks the owner for one text format after another; the owner puts its answer
 * in a property of a hidden window, from which it is copied in chunks or, for an incremental
 * transfer, piece by piece. Waits run against a deadline, so a silent owner ends in an error
 * instead of a hang. The result is UTF-8, cut at the first NUL.
 */
#include "platform/x11_clipboard_reader.h"

#include <poll.h>

#include <fmt/format.h>

#include "support/utf8.h"

// X11 headers define words such as Always and None as macros: after our own headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/x11_error_trap.h"

namespace varnel::platform {

namespace {

using Clock = std::chrono::steady_clock;

enum class Encoding { Utf8, Latin1 };

// A Latin-1 byte is its own code point: 0xE9 becomes the two bytes 0xC3 0xA9. The loop variable is
// unsigned so that bytes from 0x80 up do not turn negative.
std::string to_utf8(const std::string& bytes, Encoding encoding) {
    if (encoding == Encoding::Utf8) return support::utf8::to_valid(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) support::utf8::append(out, c);
    return out;
}

class SelectionReader {
public:
    // Errors are trapped before the first request. The window is never mapped; it exists to
    // receive the answer, and property events are selected at once because incremental transfers
    // are announced through them.
    SelectionReader(Display* display, std::chrono::milliseconds wait) : display_(display), wait_(wait) {
        x11::trap_errors(display_);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display_, window_, PropertyChangeMask);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        property_ = XInternAtom(display_, "VARNEL_CLIPBOARD", False);
        incr_ = XInternAtom(display_, "INCR", False);
    }
    // The sync makes errors from the last requests arrive while the trap still knows this display.
    ~SelectionReader() {
        XDestroyWindow(display_, window_);
        x11::sync_and_take_error(display_);
        x11::forget_display(display_);
    }

    ServiceResult<std::string> read() {
        if (XGetSelectionOwner(display_, clipboard_) == None) return service_error("the clipboard holds no text");
        // One bounded wait for the whole read: an owner that answers refuses at once.
        deadline_ = Clock::now() + wait_;
        Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        Atom utf8_mime = XInternAtom(display_, "text/plain;charset=utf-8", False);
        const std::pair<Atom, Encoding> targets[] = {
            {utf8, Encoding::Utf8},
            {utf8_mime, Encoding::Utf8},
            {XA_STRING, Encoding::Latin1},
        };
        // UTF-8 comes first because Latin-1 cannot hold every character. A refusal moves on to the
        // next target, but a timeout or read error ends the whole read.
        for (const auto& [target, encoding] : targets) {
            std::string bytes;
            Atom type = None;
            auto given = convert(target, bytes, type);
            if (!given) return std::unexpected(given.error());
            // Some owners answer every request with their one format (an image,
            // say): only text in the asked-for encoding counts.
            bool same_encoding = encoding == Encoding::Utf8 ? (type == utf8 || type == utf8_mime) : type == XA_STRING;
            if (*given && same_encoding) return to_utf8(bytes, encoding);
        }
        return service_error("the clipboard holds no text");
    }

private:
    std::string silent_owner() const {
        return fmt::format("the program that holds the clipboard did not answer within {} ms", wait_.count());
    }

    // Waits for an event that `match` takes, until the deadline.
    template <typename Match>
    bool wait_for(Match match, XEvent& found) {
        while (true) {
            // Events Xlib has already queued would not wake poll, so the queue is emptied first;
            // XPending also flushes our pending requests. Events that do not match are discarded.
            while (XPending(display_) > 0) {
                XNextEvent(display_, &found);
                if (match(found)) return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) return false;
            // The added millisecond makes up for the truncated remainder, which could otherwise
            // make poll return just short of the deadline.
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
        }
    }

    // Puts the owner's answer in `bytes` and its type in `type`; false when the
    // owner refuses the target.
    ServiceResult<bool> convert(Atom target, std::string& bytes, Atom& type) {
        // Removes what an earlier attempt may have left, so that it cannot be taken for this
        // answer.
        XDeleteProperty(display_, window_, property_);
        XConvertSelection(display_, clipboard_, target, property_, window_, CurrentTime);
        XEvent event;
        bool answered = wait_for(
            [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == window_ &&
                       e.xselection.selection == clipboard_;
            },
            event);
        if (!answered) return service_error(silent_owner());
        if (event.xselection.property == None) return false;

        auto read = take_property(bytes, type);
        if (!read) return std::unexpected(read.error());
        // An INCR answer carries a size hint, not text, so its bytes are dropped. take_property
        // has already deleted it, which is the owner's signal to send the first piece.
        if (type != incr_) return true;
        bytes.clear();
        auto pieces = read_incrementally(bytes, type);
        if (!pieces) return std::unexpected(pieces.error());
        return true;
    }

    // Appends the property's value to `bytes` and deletes it.
    ServiceResult<void> take_property(std::string& bytes, Atom& type) {
        long offset = 0;  // in 32-bit units, as the protocol counts
        while (true) {
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // Asks for up to 1048576 units, 4 MiB, per round; `after` receives the number of bytes
            // still unread.
            if (XGetWindowProperty(display_, window_, property_, offset, 1L << 20, False, AnyPropertyType, &type,
                                   &format, &items, &after, &data) != Success) {
                return service_error("cannot read the clipboard's answer");
            }
            std::size_t size = items * static_cast<std::size_t>(format / 8);
            if (format == 32) size = items * sizeof(long);  // Xlib hands 32-bit items as longs
            // Counting `after` refuses an oversized value on the first round, before the rest is
            // fetched. In an incremental transfer `bytes` holds the earlier pieces, so the limit
            // covers their sum.
            if (bytes.size() + size + after > kMaxClipboardText) {
                if (data != nullptr) XFree(data);
                XDeleteProperty(display_, window_, property_);
                return service_error("the clipboard text exceeds 256 MiB");
            }
            if (data != nullptr) {
                // Text comes in 8-bit items; other formats add nothing.
                if (format == 8) bytes.append(reinterpret_cast<const char*>(data), size);
                XFree(data);
            }
            if (after == 0) break;
            // A full round of 4194304 bytes moves the offset on by 1048576 units.
            offset += static_cast<long>(items * static_cast<unsigned long>(format / 8) / 4);
        }
        XDeleteProperty(display_, window_, property_);
        return {};
    }

    // The owner sends the text in pieces, each once the last one is taken; an
    // empty piece ends it. Each piece has the whole wait to arrive.
    ServiceResult<void> read_incrementally(std::string& text, Atom& type) {
        while (true) {
            deadline_ = Clock::now() + wait_;
            XEvent event;
            bool arrived = wait_for(
                [&](const XEvent& e) {
                    // Our own deletions raise PropertyNotify too, with state PropertyDelete;
                    // without the state test they would pass for new pieces.
                    return e.type == PropertyNotify && e.xproperty.window == window_ &&
                           e.xproperty.atom == property_ && e.xproperty.state == PropertyNewValue;
                },
                event);
            if (!arrived) return service_error(silent_owner());
            std::size_t before = text.size();
            auto read = take_property(text, type);
            if (!read) return std::unexpected(read.error());
            // By now `type` is that of the last piece rather than INCR, and read() checks it
            // against the requested encoding.
            if (text.size() == before) return {};
        }
    }

    Display* display_;
    std::chrono::milliseconds wait_;
    Window window_ = 0;
    Atom clipboard_ = None, property_ = None, incr_ = None;
    Clock::time_point deadline_;
};

}  // namespace

ServiceResult<std::string> read_clipboard_text(std::chrono::milliseconds wait, const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (display == nullptr) return service_error("cannot open the X display");
    ServiceResult<std::string> text;
    {
        // The inner scope destroys the reader, which still uses the connection, before
        // XCloseDisplay.
        SelectionReader reader(display, wait);
        text = reader.read();
    }
    XCloseDisplay(display);
    if (!text) return text;
    text->resize(text->find('\0') == std::string::npos ? text->size() : text->find('\0'));
    return text;
}

}  // namespace varnel::platform
