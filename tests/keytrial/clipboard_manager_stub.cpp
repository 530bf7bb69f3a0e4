// A minimal clipboard manager for the tests: it owns CLIPBOARD_MANAGER and, when
// the clipboard's owner asks it to save the clipboard (SAVE_TARGETS), fetches the
// owner's targets and its UTF-8 text in one MULTIPLE request, takes the clipboard
// over and serves that text until it is stopped. Small texts only.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Set once in main before the first request is served and shared by all the functions here; the
// program has one thread and one connection.
Display* display;
Window window;
Atom clipboard, manager, save_targets, multiple, targets, utf8, atom_pair;

// Tells XIfEvent which event to take. The selection atom travels as a pointer because the callback
// has a single untyped argument.
Bool is_notify_for(Display*, XEvent* event, XPointer selection) {
    return event->type == SelectionNotify && event->xselection.selection == *reinterpret_cast<Atom*>(selection);
}

// Reads a property of our window and deletes it in the same call, so an old answer cannot be taken
// for a new one. A missing or unreadable property gives an empty vector.
std::vector<unsigned char> take_property(Atom property, Atom* type) {
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<unsigned char> bytes;
    if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, type, &format, &count,
                           &after, &data) == Success &&
        data) {
        // Xlib returns items of format 32 as C longs, whatever their size on the wire. With 8-byte
        // longs, three atoms take 24 bytes, while three items of format 8 take 3.
        std::size_t unit = format == 32 ? sizeof(long) : format / 8;
        bytes.assign(data, data + count * unit);
        XFree(data);
    }
    return bytes;
}

// The clipboard's text, read from its owner, or nothing when the owner fails the check.
bool fetch_text(std::string& text) {
    Atom text_property = XInternAtom(display, "STUB_TEXT", False);
    Atom targets_property = XInternAtom(display, "STUB_TARGETS", False);
    Atom pairs_property = XInternAtom(display, "STUB_PAIRS", False);
    // Pairs of a target and the property for its answer. Separate properties keep the two answers
    // from overwriting each other.
    Atom pairs[] = {targets, targets_property, utf8, text_property};
    XChangeProperty(display, window, pairs_property, atom_pair, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(pairs), 4);
    XConvertSelection(display, clipboard, multiple, pairs_property, window, CurrentTime);
    XEvent event;
    // Takes only the matching event and leaves the others queued, so requests arriving meanwhile
    // are still served by the main loop.
    XIfEvent(display, &event, is_notify_for, reinterpret_cast<XPointer>(&clipboard));
    // None means that the owner refused the whole request.
    if (event.xselection.property == None) return false;
    Atom type;
    auto answered = take_property(pairs_property, &type);
    auto* answered_pairs = reinterpret_cast<Atom*>(answered.data());
    // The owner puts None in place of the property of a conversion that failed, so places 1 and 3
    // are checked. The size comes first, as a shorter answer has no such places.
    if (answered.size() != 4 * sizeof(long) || answered_pairs[1] == None || answered_pairs[3] == None) return false;
    auto offered = take_property(targets_property, &type);
    bool has_utf8 = false;
    for (std::size_t i = 0; i < offered.size() / sizeof(long); ++i) {
        has_utf8 = has_utf8 || reinterpret_cast<Atom*>(offered.data())[i] == utf8;
    }
    auto bytes = take_property(text_property, &type);
    // The type now belongs to the text, the last property read. An owner sending a large text in
    // pieces answers with type INCR and is turned down here.
    if (!has_utf8 || type != utf8) return false;
    // Assigned only after every check, so a failed save leaves the previously saved text as it
    // was.
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// Ends a request. The selection, target and time are copied from it so the requestor can match the
// answer, and a property of None means refusal.
void reply(const XSelectionRequestEvent& request, Atom property) {
    XEvent event{};
    event.xselection.type = SelectionNotify;
    event.xselection.requestor = request.requestor;
    event.xselection.selection = request.selection;
    event.xselection.target = request.target;
    event.xselection.property = property;
    event.xselection.time = request.time;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display, request.requestor, False, NoEventMask, &event);
}

}  // namespace

int main() {
    display = XOpenDisplay(nullptr);
    if (!display) return 1;
    // Never mapped; it exists to own the selections and to receive properties.
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    clipboard = XInternAtom(display, "CLIPBOARD", False);
    manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    save_targets = XInternAtom(display, "SAVE_TARGETS", False);
    multiple = XInternAtom(display, "MULTIPLE", False);
    targets = XInternAtom(display, "TARGETS", False);
    utf8 = XInternAtom(display, "UTF8_STRING", False);
    atom_pair = XInternAtom(display, "ATOM_PAIR", False);
    XSetSelectionOwner(display, manager, window, CurrentTime);
    // XSetSelectionOwner returns no verdict, so ownership is confirmed by asking.
    if (XGetSelectionOwner(display, manager) != window) return 1;

    std::string saved;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (request.selection == manager && request.target == save_targets) {
            bool ok = fetch_text(saved);
            // The clipboard is taken over before the reply is sent, so an owner that exits on
            // hearing of success leaves no gap.
            if (ok) XSetSelectionOwner(display, clipboard, window, CurrentTime);
            reply(request, ok ? request.property : None);
        } else if (request.selection == clipboard && request.target == utf8) {
            // The text must be in place before the notification, because the requestor reads it on
            // being notified.
            XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(saved.data()), static_cast<int>(saved.size()));
            reply(request, request.property);
        } else {
            // Everything else, a request for TARGETS included, is refused openly so that the
            // requestor does not wait for an answer.
            reply(request, None);
        }
        // XNextEvent may return queued events without flushing, so the reply is pushed out here.
        XFlush(display);
    }
}
