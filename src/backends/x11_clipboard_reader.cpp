/*
 * Fetches the clipboard text in one blocking call on a private display connection.
 * read_clipboard_text() opens the connection and builds an X11Owner on it, whose read() hands
 * itself to selection::read_text(). That function steers the conversation and calls back into
 * convert(), read_property(), delete_property() and await_piece(), which turn each step into X
 * requests and bounded waits. These steps share one window property, one deadline and the buffer
 * of the last read. All of it has to stay on one thread, because the error trap keeps its record
 * per thread.
 */
#include "backends/x11_clipboard_reader.h"

#include <poll.h>

#include <fmt/format.h>

// X11 headers define words such as Always and None as macros: after our own headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "backends/x11_error_trap.h"

namespace varnel::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The owner reached over a display connection: a window of our own receives its
// answers in a property.
class X11Owner final : public selection::Owner {
public:
    X11Owner(Display* display, std::chrono::milliseconds wait) : display_(display), wait_(wait) {
        x11::trap_errors(display_);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        // PropertyNotify comes only to clients that select it, and await_piece() depends on it;
        // SelectionNotify arrives without being selected.
        XSelectInput(display_, window_, PropertyChangeMask);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        property_ = XInternAtom(display_, "VARNEL_CLIPBOARD", False);
        incr_ = XInternAtom(display_, "INCR", False);
        utf8_ = XInternAtom(display_, "UTF8_STRING", False);
        utf8_mime_ = XInternAtom(display_, "text/plain;charset=utf-8", False);
    }
    ~X11Owner() override {
        release();
        XDestroyWindow(display_, window_);
        // Syncing carries out the destroy request while the trap still has its entry for this
        // display; after forget_display() it would create the entry again.
        x11::sync_and_take_error(display_);
        x11::forget_display(display_);
    }

    ServiceResult<std::string> read() {
        if (XGetSelectionOwner(display_, clipboard_) == None) return service_error("the clipboard holds no text");
        // One bounded wait for the whole read: an owner that answers refuses at once.
        deadline_ = Clock::now() + wait_;
        return selection::read_text(*this);
    }

    ServiceResult<bool> convert(selection::Target target) override {
        Atom atom = target == selection::Target::Utf8String ? utf8_
                    : target == selection::Target::Utf8Mime ? utf8_mime_
                                                            : XA_STRING;
        // Clears what an earlier target may have left, so that it cannot be read as the answer to
        // this one.
        XDeleteProperty(display_, window_, property_);
        XConvertSelection(display_, clipboard_, atom, property_, window_, CurrentTime);
        XEvent event;
        // Events that do not match are dropped, and this matters for INCR: the property change
        // that announces the transfer comes before SelectionNotify and is used up here, so
        // await_piece() does not take it for the first piece.
        bool answered = wait_for(
            [&](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.requestor == window_ &&
                       e.xselection.selection == clipboard_;
            },
            event);
        if (!answered) return service_error(silent_owner());
        return event.xselection.property != None;
    }

    ServiceResult<selection::Piece> read_property(long offset) override {
        release();
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        // The length counts 32-bit units, so one call brings at most 4 MiB. Of a 10 MiB text in
        // 8-bit items, the first call leaves 6 MiB in `after`, and the caller goes on from offset
        // 1048576.
        if (XGetWindowProperty(display_, window_, property_, offset, 1L << 20, False, AnyPropertyType, &type, &format,
                               &items, &after, &data_) != Success) {
            data_ = nullptr;
            return service_error("cannot read the clipboard's answer");
        }
        std::size_t size = items * static_cast<std::size_t>(format / 8);
        // Where long has 8 bytes, three such items take 24 bytes here, not the 12 they had on the
        // wire.
        if (format == 32) size = items * sizeof(long);  // Xlib hands 32-bit items as longs
        selection::Piece piece{type_of(type), format, items, after, {}};
        if (data_ != nullptr) piece.bytes = {reinterpret_cast<const char*>(data_), size};
        return piece;
    }

    void delete_property() override {
        release();
        // During an INCR transfer this deletion is what asks the owner for the next piece.
        XDeleteProperty(display_, window_, property_);
    }

    // Each piece has the whole wait to arrive.
    ServiceResult<void> await_piece() override {
        // The whole read can therefore outlast `wait_`: with 500 ms, 20 slow pieces may take
        // nearly 10 s.
        deadline_ = Clock::now() + wait_;
        XEvent event;
        bool arrived = wait_for(
            [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == window_ && e.xproperty.atom == property_ &&
                       e.xproperty.state == PropertyNewValue;
            },
            event);
        if (!arrived) return service_error(silent_owner());
        return {};
    }

private:
    selection::Type type_of(Atom type) const {
        if (type == utf8_) return selection::Type::Utf8String;
        if (type == utf8_mime_) return selection::Type::Utf8Mime;
        if (type == XA_STRING) return selection::Type::String;
        if (type == incr_) return selection::Type::Incr;
        // An absent property (type None) ends here as well, and read_text() moves on to the next
        // target.
        return selection::Type::Other;
    }

    void release() {
        if (data_ != nullptr) XFree(data_);
        data_ = nullptr;
    }

    std::string silent_owner() const {
        return fmt::format("the program that holds the clipboard did not answer within {} ms", wait_.count());
    }

    // Waits for an event that `match` takes, until the deadline.
    template <typename Match>
    bool wait_for(Match match, XEvent& found) {
        while (true) {
            // Xlib may already have read the answer into its queue, where poll() would not see it,
            // so the queue is emptied before each sleep. XPending() also sends requests still
            // buffered.
            while (XPending(display_) > 0) {
                XNextEvent(display_, &found);
                if (match(found)) return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) return false;
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
        }
    }

    Display* display_;
    std::chrono::milliseconds wait_;
    Window window_ = 0;
    Atom clipboard_ = None, property_ = None, incr_ = None, utf8_ = None, utf8_mime_ = None;
    unsigned char* data_ = nullptr;  // of the last read, held until the next call
    // Set by read() and await_piece(); convert() relies on the one read() set.
    Clock::time_point deadline_;
};

}  // namespace

ServiceResult<std::string> read_clipboard_text(std::chrono::milliseconds wait, const std::string& display_name) {
    Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    if (display == nullptr) return service_error("cannot open the X display");
    ServiceResult<std::string> text;
    {
        // The inner scope ends the owner before XCloseDisplay(), since its destructor still sends
        // requests on the connection.
        X11Owner owner(display, wait);
        text = owner.read();
    }
    XCloseDisplay(display);
    return text;
}

}  // namespace varnel::platform
