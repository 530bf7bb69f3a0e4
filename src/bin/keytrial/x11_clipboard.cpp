#include "keytrial/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace keytrial {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAttempts = 6;
constexpr std::chrono::milliseconds kPause{5};
// Property writes above this size go in pieces; servers accept far more in one
// request, but a smaller piece keeps every client's queue short.
constexpr std::size_t kMaxPiece = std::size_t{256} << 10;

enum AtomName {
    kClipboard,
    kUtf8String,
    kTextPlainUtf8,
    kTargets,
    kMultiple,
    kTimestamp,
    kIncr,
    kManager,
    kSaveTargets,
    kStampProperty,
    kSaveProperty,
    kNetWmPid,
    kReadProperty,  // one per read attempt, so a late answer to an earlier one is never taken
    kAtomCount = kReadProperty + kAttempts,
};

constexpr const char* kAtomNames[kAtomCount] = {
    "CLIPBOARD",       "UTF8_STRING",     "text/plain;charset=utf-8",
    "TARGETS",         "MULTIPLE",        "TIMESTAMP",
    "INCR",            "CLIPBOARD_MANAGER", "SAVE_TARGETS",
    "KEYTRIAL_STAMP",  "KEYTRIAL_SAVE",   "_NET_WM_PID",
    "KEYTRIAL_READ_1", "KEYTRIAL_READ_2", "KEYTRIAL_READ_3",
    "KEYTRIAL_READ_4", "KEYTRIAL_READ_5", "KEYTRIAL_READ_6",
};

ClipboardError error_of(ClipboardErrorKind kind) { return ClipboardError{kind, {}}; }
ClipboardError unknown(std::string detail) { return ClipboardError{ClipboardErrorKind::Unknown, std::move(detail)}; }
ClipboardError connection_lost() { return unknown("the connection to the X server was lost"); }

// Errors about windows of other programs (gone by the time we write to them) are
// expected; none may end the process, as Xlib's default handler would.
int ignore_error(Display*, XErrorEvent*) { return 0; }
int quiet_io_error(Display*) { return 0; }

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            ++i;
            continue;
        }
        std::size_t length;
        char32_t code;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2, code = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3, code = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4, code = byte & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string latin1_to_utf8(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

std::string too_large(std::size_t limit) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    if (limit % kMiB == 0) return "the clipboard text exceeds " + std::to_string(limit / kMiB) + " MiB";
    return "the clipboard text exceeds " + std::to_string(limit >> 10) + " KiB";
}

struct XFreeDeleter {
    void operator()(unsigned char* data) const {
        if (data) XFree(data);
    }
};
using XData = std::unique_ptr<unsigned char, XFreeDeleter>;

}  // namespace

struct X11Clipboard::State {
    // A large text going to a requestor piece by piece: each piece is written when
    // the requestor has deleted the previous one, an empty piece ends it.
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        std::shared_ptr<const std::string> text;
        std::size_t sent = 0;
        Clock::time_point deadline;
    };
    // What the owner stored for one conversion.
    struct Answer {
        Atom type = None;
        std::string bytes;
    };
    using Reply = std::expected<std::optional<Answer>, ClipboardError>;  // nullopt: refused

    X11ClipboardLimits limits;
    Display* display = nullptr;
    Window window = None;
    Atom atoms[kAtomCount] = {};
    std::size_t piece = kMaxPiece;
    bool lost = false;

    // What this program serves while it owns the selection, and since when.
    std::shared_ptr<const std::string> text;
    Time owned_since = CurrentTime;
    std::vector<Transfer> transfers;

    ~State() {
        if (!display) return;
        if (!lost) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }

    std::expected<void, ClipboardError> connect() {
        if (lost) return std::unexpected(connection_lost());
        if (display) return {};
        static std::once_flag handlers;
        std::call_once(handlers, [] {
            XSetErrorHandler(ignore_error);
            XSetIOErrorHandler(quiet_io_error);
        });
        display = XOpenDisplay(nullptr);
        if (!display) return std::unexpected(error_of(ClipboardErrorKind::ClipboardNotSupported));
        // A lost connection marks this clipboard instead of ending the process.
        XSetIOErrorExitHandler(
            display, [](Display*, void* self) { static_cast<State*>(self)->lost = true; }, this);
        XInternAtoms(display, const_cast<char**>(kAtomNames), kAtomCount, False, atoms);

        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                               CopyFromParent, CWEventMask, &attributes);
        // Names the selection owner for tools that show or filter by program.
        XStoreName(display, window, "keytrial");
        XClassHint class_hint{const_cast<char*>("keytrial"), const_cast<char*>("Varnel")};
        XSetClassHint(display, window, &class_hint);
        long pid = getpid();
        XChangeProperty(display, window, atoms[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);

        long max_request = XExtendedMaxRequestSize(display);
        if (max_request == 0) max_request = XMaxRequestSize(display);
        piece = std::min(kMaxPiece, static_cast<std::size_t>(max_request) * 4 - 1024);
        if (lost) return std::unexpected(connection_lost());
        return {};
    }

    // --- The event loop ---

    // Handles events, serving other programs' requests, until `wanted` accepts one
    // (true) or the deadline passes or the connection is lost (false).
    template <class Wanted>
    bool pump(Clock::time_point deadline, Wanted&& wanted) {
        for (;;) {
            while (!lost && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                serve(event);
                if (wanted(event)) return true;
            }
            if (lost) return false;
            auto now = Clock::now();
            expire_transfers(now);
            if (now >= deadline) return false;
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            if (poll(&connection, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
                lost = true;
                return false;
            }
        }
    }

    void idle(std::chrono::milliseconds duration) {
        pump(Clock::now() + duration, [](const XEvent&) { return false; });
    }

    // The X server's current time: selection requests and ownership want a real
    // timestamp. A zero-length append to our own property makes the server send it.
    std::optional<Time> server_time() {
        XChangeProperty(display, window, atoms[kStampProperty], XA_STRING, 8, PropModeAppend, nullptr, 0);
        Time time = CurrentTime;
        bool seen = pump(Clock::now() + limits.transfer_wait, [&](const XEvent& event) {
            if (event.type != PropertyNotify || event.xproperty.window != window ||
                event.xproperty.atom != atoms[kStampProperty]) {
                return false;
            }
            time = event.xproperty.time;
            return true;
        });
        if (!seen) return std::nullopt;
        return time;
    }

    // --- Serving other programs while this owns the selection ---

    void serve(const XEvent& event) {
        if (event.type == SelectionRequest) {
            answer(event.xselectionrequest);
        } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
            continue_transfer(event.xproperty.window, event.xproperty.atom);
        }
        // SelectionClear needs nothing: the server sends requests to the owner
        // only, and a clear still queued when this took the selection back must
        // not drop the new text.
    }

    void answer(const XSelectionRequestEvent& request) {
        XEvent reply{};
        XSelectionEvent& notify = reply.xselection;
        notify.type = SelectionNotify;
        notify.display = request.display;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.time = request.time;
        notify.property = None;
        // A requestor that names no property is an old client: the target names it.
        Atom property = request.property == None ? request.target : request.property;
        bool current = request.time == CurrentTime || request.time >= owned_since;
        if (request.selection == atoms[kClipboard] && text && current) {
            bool done = request.target == atoms[kMultiple]
                            ? request.property != None && convert_multiple(request.requestor, property)
                            : convert(request.requestor, request.target, property);
            if (done) notify.property = property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    }

    bool convert(Window requestor, Atom target, Atom property) {
        if (target == atoms[kTargets]) {
            Atom targets[] = {atoms[kTargets], atoms[kMultiple], atoms[kTimestamp], atoms[kUtf8String],
                              atoms[kTextPlainUtf8]};
            XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets), std::size(targets));
            return true;
        }
        if (target == atoms[kTimestamp]) {
            long time = static_cast<long>(owned_since);
            XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&time), 1);
            return true;
        }
        if (target == atoms[kUtf8String] || target == atoms[kTextPlainUtf8]) {
            send_text(requestor, property, target);
            return true;
        }
        return false;
    }

    // MULTIPLE: the property holds (target, property) pairs; each refused pair gets
    // None as its property, and the list goes back.
    bool convert_multiple(Window requestor, Atom property) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* raw = nullptr;
        int status = XGetWindowProperty(display, requestor, property, 0, 1 << 16, False, AnyPropertyType, &type,
                                        &format, &count, &after, &raw);
        XData data(raw);
        if (status != Success || format != 32 || count % 2 != 0 || after != 0) return false;
        auto* pairs = reinterpret_cast<Atom*>(data.get());
        for (unsigned long i = 0; i < count; i += 2) {
            if (pairs[i] == atoms[kMultiple] || pairs[i + 1] == None ||
                !convert(requestor, pairs[i], pairs[i + 1])) {
                pairs[i + 1] = None;
            }
        }
        XChangeProperty(display, requestor, property, type, 32, PropModeReplace, data.get(),
                        static_cast<int>(count));
        return true;
    }

    void send_text(Window requestor, Atom property, Atom type) {
        std::erase_if(transfers, [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
        if (text->size() <= piece) {
            XChangeProperty(display, requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text->data()), static_cast<int>(text->size()));
            return;
        }
        // Our own window already reports its property changes.
        if (requestor != window) XSelectInput(display, requestor, PropertyChangeMask);
        long lower_bound = static_cast<long>(std::min<std::size_t>(text->size(), UINT32_MAX));
        XChangeProperty(display, requestor, property, atoms[kIncr], 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&lower_bound), 1);
        transfers.push_back({requestor, property, type, text, 0, Clock::now() + limits.transfer_wait});
    }

    void continue_transfer(Window requestor, Atom property) {
        auto it = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& t) {
            return t.requestor == requestor && t.property == property;
        });
        if (it == transfers.end()) return;
        std::size_t size = std::min(piece, it->text->size() - it->sent);
        XChangeProperty(display, requestor, property, it->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->text->data() + it->sent),
                        static_cast<int>(size));
        it->sent += size;
        it->deadline = Clock::now() + limits.transfer_wait;
        if (size == 0) end_transfer(it);
    }

    void end_transfer(std::vector<Transfer>::iterator it) {
        Window requestor = it->requestor;
        transfers.erase(it);
        bool more = std::any_of(transfers.begin(), transfers.end(),
                                [&](const Transfer& t) { return t.requestor == requestor; });
        if (!more && requestor != window) XSelectInput(display, requestor, NoEventMask);
    }

    // A requestor that stops taking pieces (or has gone) is given up on.
    void expire_transfers(Clock::time_point now) {
        for (auto it = transfers.begin(); it != transfers.end();) {
            if (it->deadline <= now) {
                end_transfer(it);
                it = transfers.begin();
            } else {
                ++it;
            }
        }
    }

    // --- Reading the selection ---

    // One conversion of the clipboard to `target` into our `property`.
    Reply request(Atom target, Atom property) {
        // A transfer to ourselves left over from an abandoned read would write into it.
        std::erase_if(transfers, [&](const Transfer& t) { return t.requestor == window && t.property == property; });
        XDeleteProperty(display, window, property);
        // CurrentTime spares a round trip for a timestamp; a timestamp we have seen
        // could predate another owner's, who would then refuse.
        XConvertSelection(display, atoms[kClipboard], target, property, window, CurrentTime);
        Atom stored = None;
        bool answered = pump(Clock::now() + limits.answer_wait, [&](const XEvent& event) {
            const XSelectionEvent& notify = event.xselection;
            if (event.type != SelectionNotify || notify.requestor != window || notify.selection != atoms[kClipboard] ||
                notify.target != target || (notify.property != property && notify.property != None)) {
                return false;
            }
            stored = notify.property;
            return true;
        });
        if (lost) return std::unexpected(connection_lost());
        if (!answered) return std::unexpected(error_of(ClipboardErrorKind::ClipboardOccupied));
        if (stored == None) return std::optional<Answer>{};
        return read_answer(property);
    }

    Reply read_answer(Atom property) {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* raw = nullptr;
        // Deleting the property tells the owner we have it (and starts an incremental transfer).
        int status = XGetWindowProperty(display, window, property, 0, static_cast<long>(limits.max_text / 4 + 1),
                                        True, AnyPropertyType, &type, &format, &count, &after, &raw);
        XData data(raw);
        if (lost) return std::unexpected(connection_lost());
        if (status != Success || type == None) return std::unexpected(unknown("the clipboard owner stored no answer"));
        if (type == atoms[kIncr]) {
            // The size is a lower bound, and some owners leave it out.
            if (format == 32 && count >= 1 &&
                static_cast<unsigned long>(reinterpret_cast<long*>(data.get())[0]) > limits.max_text) {
                return std::unexpected(unknown(too_large(limits.max_text)));
            }
            return receive_pieces(property);
        }
        if (after > 0) {
            XDeleteProperty(display, window, property);
            return std::unexpected(unknown(too_large(limits.max_text)));
        }
        if (format != 8) return std::unexpected(error_of(ClipboardErrorKind::ConversionFailure));
        return Answer{type, std::string(reinterpret_cast<const char*>(data.get()), count)};
    }

    Reply receive_pieces(Atom property) {
        Answer answer;
        for (;;) {
            bool arrived = pump(Clock::now() + limits.transfer_wait, [&](const XEvent& event) {
                return event.type == PropertyNotify && event.xproperty.window == window &&
                       event.xproperty.atom == property && event.xproperty.state == PropertyNewValue;
            });
            if (lost) return std::unexpected(connection_lost());
            if (!arrived) return std::unexpected(error_of(ClipboardErrorKind::ClipboardOccupied));
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* raw = nullptr;
            long room = static_cast<long>((limits.max_text - answer.bytes.size()) / 4 + 1);
            int status = XGetWindowProperty(display, window, property, 0, room, True, AnyPropertyType, &type,
                                            &format, &count, &after, &raw);
            XData data(raw);
            if (lost) return std::unexpected(connection_lost());
            if (status != Success || type == None) continue;  // a deletion's echo
            if (count == 0) {  // the empty piece that ends the transfer
                if (answer.type == None) answer.type = type;
                return answer;
            }
            if (format != 8) return std::unexpected(error_of(ClipboardErrorKind::ConversionFailure));
            if (after > 0 || answer.bytes.size() + count > limits.max_text) {
                return std::unexpected(unknown(too_large(limits.max_text)));
            }
            answer.type = type;
            answer.bytes.append(reinterpret_cast<const char*>(data.get()), count);
        }
    }

    // The text of an answer; nullopt when the owner answered with something else
    // than text, as some do for every target they are asked for.
    std::expected<std::optional<std::string>, ClipboardError> decode(Answer answer) {
        if (answer.type == atoms[kUtf8String] || answer.type == atoms[kTextPlainUtf8]) {
            if (!valid_utf8(answer.bytes)) return std::unexpected(error_of(ClipboardErrorKind::ConversionFailure));
            return std::move(answer.bytes);
        }
        if (answer.type == XA_STRING) return latin1_to_utf8(answer.bytes);
        return std::nullopt;
    }

    // UTF-8 text, else Latin-1 text from owners that offer only that.
    std::expected<std::string, ClipboardError> read_once(Atom property) {
        for (Atom target : {atoms[kUtf8String], Atom{XA_STRING}}) {
            Reply reply = request(target, property);
            if (!reply) return std::unexpected(reply.error());
            if (!*reply) continue;
            auto text = decode(std::move(**reply));
            if (!text) return std::unexpected(text.error());
            if (*text) return std::move(**text);
        }
        return std::unexpected(error_of(ClipboardErrorKind::ContentNotAvailable));
    }
};

X11Clipboard::X11Clipboard(X11ClipboardLimits limits) : state_(std::make_unique<State>()) {
    state_->limits = limits;
}

X11Clipboard::~X11Clipboard() = default;

std::expected<void, ClipboardError> X11Clipboard::set_text(std::string_view text) {
    State& s = *state_;
    if (auto connected = s.connect(); !connected) return connected;
    auto copy = std::make_shared<const std::string>(text);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) s.idle(kPause);
        auto time = s.server_time();
        if (s.lost) return std::unexpected(connection_lost());
        if (!time) continue;
        XSetSelectionOwner(s.display, s.atoms[kClipboard], s.window, *time);
        Window owner = XGetSelectionOwner(s.display, s.atoms[kClipboard]);
        if (s.lost) return std::unexpected(connection_lost());
        if (owner == s.window) {
            s.text = std::move(copy);
            s.owned_since = *time;
            return {};
        }
    }
    return std::unexpected(error_of(ClipboardErrorKind::ClipboardOccupied));
}

std::expected<std::string, ClipboardError> X11Clipboard::get_text() {
    State& s = *state_;
    if (auto connected = s.connect(); !connected) return std::unexpected(connected.error());
    // With no owner the server itself refuses at once.
    std::expected<std::string, ClipboardError> text = std::unexpected(error_of(ClipboardErrorKind::ClipboardOccupied));
    // Only an owner that does not answer in time is asked again.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) s.idle(kPause);
        text = s.read_once(s.atoms[kReadProperty + attempt]);
        if (text || text.error().kind != ClipboardErrorKind::ClipboardOccupied) break;
    }
    return text;
}

void X11Clipboard::hand_over() {
    State& s = *state_;
    if (!s.display || s.lost || !s.text) return;
    if (XGetSelectionOwner(s.display, s.atoms[kManager]) == None) return;
    if (XGetSelectionOwner(s.display, s.atoms[kClipboard]) != s.window) return;
    auto time = s.server_time();
    if (!time) return;
    // The targets worth saving; the manager asks for each and then owns the clipboard.
    Atom targets[] = {s.atoms[kUtf8String], s.atoms[kTextPlainUtf8]};
    XChangeProperty(s.display, s.window, s.atoms[kSaveProperty], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(targets), std::size(targets));
    XConvertSelection(s.display, s.atoms[kManager], s.atoms[kSaveTargets], s.atoms[kSaveProperty], s.window, *time);
    s.pump(Clock::now() + s.limits.hand_over_wait, [&](const XEvent& event) {
        return event.type == SelectionNotify && event.xselection.selection == s.atoms[kManager] &&
               event.xselection.target == s.atoms[kSaveTargets];
    });
}

}  // namespace keytrial
