/*
 * Plays the other programs on an X display for the tests: it sends keys and switches layouts
 * through command-line tools, asks the server about its state, and acts as clipboard owner,
 * clipboard reader, clipboard manager, key grabber or focused window. The query functions open a
 * connection for one question and close it again, while each class keeps its own connection in a
 * hidden State. The two that serve selections run a polling thread over that connection; their
 * constructors finish their own X calls before starting it and their destructors join it before
 * closing, so two threads do not use one Display at once. A failed connection leaves ok_ unset by
 * the constructor, so callers check it before using the object.
 */
#include "x11_test_tools.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "backends/x11_clipboard_reader.h"
#include "common/run_tool.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace varnel::testing {

// The arguments go to the tool as a plain argument list. True means the tool exited with status 0;
// it does not show that a window or a grab received the keys, so tests wait for that separately.
bool xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, "").status == 0;
}

bool num_lock_active() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XkbStateRec state{};
    XkbGetState(display, XkbUseCoreKbd, &state);
    KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    // Num Lock has no fixed modifier bit, so the mask comes from the current keymap. It is 0 when
    // no modifier is bound to the key, and the result is then false whatever is locked.
    unsigned mask = XkbKeysymToModifiers(display, XK_Num_Lock);
    XCloseDisplay(display);
    return num_lock != 0 && (state.locked_mods & mask) != 0;
}

bool clear_clipboard() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    // Naming None as owner drops the selection without a new owner taking it. The request is only
    // buffered by Xlib; the sync has the server handle it before the owner is asked for.
    XSetSelectionOwner(display, clipboard, None, CurrentTime);
    XSync(display, False);
    bool cleared = XGetSelectionOwner(display, clipboard) == None;
    XCloseDisplay(display);
    return cleared;
}

// Unset covers every case without a usable answer: no display, no such property, another type or
// format, or a value outside the three known states.
WmState wm_state(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return WmState::Unset;
    Atom property = XInternAtom(display, "WM_STATE", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    WmState state = WmState::Unset;
    if (XGetWindowProperty(display, window, property, 0, 2, False, property, &type, &format, &count, &after, &data) ==
            Success &&
        type == property && format == 32 && count >= 1) {
        // Xlib hands over format 32 items as an array of long, which is 8 bytes each on 64-bit
        // Linux, so reading them as 32-bit integers would go wrong from the second item on.
        switch (reinterpret_cast<long*>(data)[0]) {
            case WithdrawnState: state = WmState::Withdrawn; break;
            case NormalState: state = WmState::Normal; break;
            case IconicState: state = WmState::Iconic; break;
            default: break;
        }
    }
    if (data != nullptr) XFree(data);
    XCloseDisplay(display);
    return state;
}

// The sign looked for is a single WINDOW value on the root window, which window managers following
// the EWMH convention set. One that does not set it counts as not running.
bool window_manager_running() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    Atom property = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool running = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type,
                                      &format, &count, &after, &data) == Success &&
                   type == XA_WINDOW && count == 1;
    if (data != nullptr) XFree(data);
    XCloseDisplay(display);
    return running;
}

// {"us", "dvorak"} gives a layout and its variant. The change applies to the whole X server and
// outlasts the call, so a test that switches layouts has to switch back for the ones after it.
bool setxkbmap(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/setxkbmap"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, "").status == 0;
}

// The object's thread and its caller share this state. Only the atomics may be touched from
// outside while the thread runs; the display and the held requests belong to the thread until it
// is joined.
struct ClipboardOwner::State {
    std::string text;
    Display* display = nullptr;
    Window window = 0;
    std::atomic<bool> answering{false};
    std::atomic<bool> stopping{false};
    std::atomic<int> requests{0};
    // Requests not answered yet, in order of arrival. Each is kept whole because the reply needs
    // its requestor, target, property and time.
    std::vector<XSelectionRequestEvent> held;
    std::thread thread;

    // Follows the selection protocol: the data goes into the requestor's property first and the
    // SelectionNotify after it, since the requestor reads the property as soon as the event
    // arrives. The text is written in one piece, whatever its length.
    void reply(const XSelectionRequestEvent& request) {
        Atom targets = XInternAtom(display, "TARGETS", False);
        Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        XSelectionEvent notify{};
        notify.type = SelectionNotify;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.time = request.time;
        notify.property = request.property;
        if (request.target == targets) {
            Atom offered[] = {targets, utf8};
            XChangeProperty(display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), 2);
        } else if (request.target == utf8) {
            XChangeProperty(display, request.requestor, request.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        } else {
            // A notify with no property is how a refusal is told. Leaving it out would keep the
            // requestor waiting until its own time limit.
            notify.property = None;
        }
        XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&notify));
        XFlush(display);
    }

    // Requests are counted on arrival, even while answers are withheld, so a test can see that one
    // is pending. Once answering is set, the next round, about 5 ms later, replies to the whole
    // backlog. Requests still held when stopping is set get no reply.
    void serve() {
        while (!stopping) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != SelectionRequest) continue;
                ++requests;
                held.push_back(event.xselectionrequest);
            }
            if (answering) {
                for (const auto& request : held) reply(request);
                held.clear();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

ClipboardOwner::ClipboardOwner(std::string text, bool answering) : state_(std::make_unique<State>()) {
    state_->text = std::move(text);
    state_->answering = answering;
    state_->display = XOpenDisplay(nullptr);
    if (state_->display == nullptr) return;
    Display* display = state_->display;
    state_->window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    XSetSelectionOwner(display, clipboard, state_->window, CurrentTime);
    XSync(display, False);
    // Asking the server who owns the selection is the check, as setting an owner reports no result
    // itself.
    ok_ = XGetSelectionOwner(display, clipboard) == state_->window;
    // The thread gets the address of the State, not of the outer object; the State stays put on
    // the heap and is freed only after the destructor has joined the thread.
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

ClipboardOwner::~ClipboardOwner() {
    if (state_->display == nullptr) return;
    // The flag ends the serving loop, the join waits for its last use of the display, and only
    // then can the window and connection go. With no display the thread was never started.
    state_->stopping = true;
    if (state_->thread.joinable()) state_->thread.join();
    XDestroyWindow(state_->display, state_->window);
    XCloseDisplay(state_->display);
}

int ClipboardOwner::requests() const { return state_->requests; }

void ClipboardOwner::answer() { state_->answering = true; }

struct ForeignGrab::State {
    Display* display = nullptr;
    KeyCode code = 0;
    unsigned mask = 0;
};

// Takes the key for exactly the given modifiers: ("j", true, true) grabs Ctrl+Alt+J with no lock
// on, and not the variants with Caps Lock or Num Lock. The grab lasts as long as the object.
ForeignGrab::ForeignGrab(const char* keysym_name, bool ctrl, bool alt) : state_(std::make_unique<State>()) {
    state_->display = XOpenDisplay(nullptr);
    if (state_->display == nullptr) return;
    state_->code = XKeysymToKeycode(state_->display, XStringToKeysym(keysym_name));
    state_->mask = (ctrl ? ControlMask : 0) | (alt ? Mod1Mask : 0);
    XGrabKey(state_->display, state_->code, state_->mask, DefaultRootWindow(state_->display), False, GrabModeAsync,
             GrabModeAsync);
    // Has the server process the grab before the constructor returns, so that a later attempt by
    // another client meets it.
    XSync(state_->display, False);
    ok_ = state_->code != 0;
}

ForeignGrab::~ForeignGrab() {
    if (state_->display == nullptr) return;
    XUngrabKey(state_->display, state_->code, state_->mask, DefaultRootWindow(state_->display));
    XCloseDisplay(state_->display);
}

// One connection, window and property serve one conversion at a time. The reading methods use the
// display unchecked, so they need ok() to hold and must not follow disconnect().
struct ClipboardRequestor::State {
    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = None, property = None;

    // Waits up to five seconds for an event that `match` takes.
    template <typename Match>
    bool wait_for(Match match, XEvent& found) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            // XPending also sends buffered requests once the queue is empty, which is what gets
            // the caller's conversion request out. Events that do not match are dropped, so a
            // later wait cannot find them.
            while (XPending(display) > 0) {
                XNextEvent(display, &found);
                if (match(found)) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    bool selection_answered(Atom into) {
        XEvent event;
        bool answered = wait_for(
            [&](const XEvent& e) { return e.type == SelectionNotify && e.xselection.requestor == window; }, event);
        // A refusal arrives as the same event with property None, so it fails this comparison. The
        // event is filled in only if one arrived, hence the order of the test.
        return answered && event.xselection.property == into;
    }

    // Leaves the property in place; deleting it is a signal to the owner in a piecewise transfer,
    // so that is left to the callers. A property that does not exist gives an answer with empty
    // bytes and type, not nullopt.
    std::optional<Answer> read(Atom from) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units: 1 << 22 of them are 16 MiB, and anything beyond
        // that is not read.
        if (XGetWindowProperty(display, window, from, 0, 1L << 22, False, AnyPropertyType, &type, &format, &items,
                               &after, &data) != Success) {
            return std::nullopt;
        }
        // The size is that of Xlib's copy in memory, not of the data on the wire: three atoms take
        // 24 bytes where long has 8, while five items of format 8 take 5.
        std::size_t size = format == 32 ? items * sizeof(long) : items * static_cast<std::size_t>(format / 8);
        Answer answer;
        if (data != nullptr) answer.bytes.assign(reinterpret_cast<const char*>(data), size);
        if (data != nullptr) XFree(data);
        if (type != None) {
            char* name = XGetAtomName(display, type);
            answer.type = name;
            XFree(name);
        }
        return answer;
    }
};

ClipboardRequestor::ClipboardRequestor() : state_(std::make_unique<State>()) {
    state_->display = XOpenDisplay(nullptr);
    if (state_->display == nullptr) return;
    Display* display = state_->display;
    state_->window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Property changes are reported only if asked for, and next_piece depends on them.
    // SelectionNotify needs no mask, as it is sent straight to the window's creator.
    XSelectInput(display, state_->window, PropertyChangeMask);
    state_->clipboard = XInternAtom(display, "CLIPBOARD", False);
    state_->property = XInternAtom(display, "VARNEL_TEST_PASTE", False);
    ok_ = true;
}

ClipboardRequestor::~ClipboardRequestor() { disconnect(); }

// Closing the connection also makes the server destroy the window, so an owner still sending sees
// its requestor vanish. The null display makes a second call, such as the destructor's, do
// nothing.
void ClipboardRequestor::disconnect() {
    if (state_->display == nullptr) return;
    XCloseDisplay(state_->display);
    state_->display = nullptr;
}

// Gives nullopt on refusal or after five seconds. For a long text the owner may answer with type
// INCR; the bytes are then not the text, which follows through next_piece.
std::optional<ClipboardRequestor::Answer> ClipboardRequestor::convert(const std::string& target) {
    Display* display = state_->display;
    // Clears what an earlier conversion left, so that old data cannot pass for the new answer.
    XDeleteProperty(display, state_->window, state_->property);
    XConvertSelection(display, state_->clipboard, XInternAtom(display, target.c_str(), False), state_->property,
                      state_->window, CurrentTime);
    if (!state_->selection_answered(state_->property)) return std::nullopt;
    return state_->read(state_->property);
}

std::optional<std::string> ClipboardRequestor::next_piece() {
    Display* display = state_->display;
    // In an INCR transfer this deletion tells the owner to write the next piece, so it must come
    // before the wait.
    XDeleteProperty(display, state_->window, state_->property);
    XEvent event;
    bool arrived = state_->wait_for(
        [&](const XEvent& e) {
            // The deletion above causes a PropertyNotify too, with state PropertyDelete; without
            // the state test it would pass for a new piece. An empty piece is returned as an empty
            // string, which marks the end of the transfer, unlike nullopt for none in time.
            return e.type == PropertyNotify && e.xproperty.window == state_->window &&
                   e.xproperty.atom == state_->property && e.xproperty.state == PropertyNewValue;
        },
        event);
    if (!arrived) return std::nullopt;
    auto piece = state_->read(state_->property);
    if (!piece) return std::nullopt;
    return piece->bytes;
}

// Asks for several targets in one MULTIPLE request. The result has one entry per target in the
// same order, and an entry stays nullopt if that target, or the whole request, was not answered.
std::vector<std::optional<std::string>> ClipboardRequestor::convert_multiple(const std::vector<std::string>& targets) {
    Display* display = state_->display;
    Atom pairs_property = XInternAtom(display, "VARNEL_TEST_PAIRS", False);
    // Target and destination alternate: two targets give {target 0, part 0, target 1, part 1}.
    // They are long because Xlib takes format 32 data in that form.
    std::vector<long> pairs;
    std::vector<Atom> into;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        into.push_back(XInternAtom(display, ("VARNEL_TEST_PART" + std::to_string(i)).c_str(), False));
        pairs.push_back(static_cast<long>(XInternAtom(display, targets[i].c_str(), False)));
        pairs.push_back(static_cast<long>(into.back()));
    }
    XChangeProperty(display, state_->window, pairs_property, XInternAtom(display, "ATOM_PAIR", False), 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    XConvertSelection(display, state_->clipboard, XInternAtom(display, "MULTIPLE", False), pairs_property,
                      state_->window, CurrentTime);
    std::vector<std::optional<std::string>> answers(targets.size());
    if (!state_->selection_answered(pairs_property)) return answers;
    auto answered = state_->read(pairs_property);
    // The owner may rewrite the list but not resize it. Two targets must come back as 4 longs, 32
    // bytes where long has 8, or the copy below would not fit the vector.
    if (!answered || answered->bytes.size() != pairs.size() * sizeof(long)) return answers;
    std::memcpy(pairs.data(), answered->bytes.data(), answered->bytes.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The owner marks a target it could not convert by putting None in the destination half of
        // its pair; for target 1 that is pairs[3].
        if (static_cast<Atom>(pairs[2 * i + 1]) == None) continue;
        if (auto part = state_->read(into[i])) answers[i] = part->bytes;
    }
    return answers;
}

struct ClipboardManager::State {
    Display* display = nullptr;
    Window window = 0;
    std::atomic<bool> stopping{false};
    // Guards the saved text, which the thread writes and saved() reads from the caller's thread.
    mutable std::mutex mutex;
    std::optional<std::string> saved;
    std::thread thread;

    // Handles one request at a time and replies to SAVE_TARGETS only after the clipboard has been
    // read. A clipboard owner waiting for that reply must therefore go on answering requests
    // itself, or the read gets no text. Other targets are refused.
    void serve() {
        Atom save_targets = XInternAtom(display, "SAVE_TARGETS", False);
        while (!stopping) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != SelectionRequest) continue;
                const auto& request = event.xselectionrequest;
                XSelectionEvent notify{};
                notify.type = SelectionNotify;
                notify.requestor = request.requestor;
                notify.selection = request.selection;
                notify.target = request.target;
                notify.time = request.time;
                notify.property = None;
                if (request.target == save_targets) {
                    // Over a connection of its own: this one only answers when done.
                    auto text = platform::read_clipboard_text(std::chrono::seconds(5));
                    std::lock_guard guard(mutex);
                    // A failed read keeps the text saved before and is reported to the requestor
                    // as a refusal.
                    if (text) saved = *text;
                    notify.property = text ? save_targets : None;
                }
                XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&notify));
                XFlush(display);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

ClipboardManager::ClipboardManager() : state_(std::make_unique<State>()) {
    state_->display = XOpenDisplay(nullptr);
    if (state_->display == nullptr) return;
    Display* display = state_->display;
    state_->window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    // Owning this selection is how a clipboard manager makes itself known; clients send their
    // SAVE_TARGETS request to its owner.
    XSetSelectionOwner(display, manager, state_->window, CurrentTime);
    XSync(display, False);
    ok_ = XGetSelectionOwner(display, manager) == state_->window;
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
}

ClipboardManager::~ClipboardManager() {
    if (state_->display == nullptr) return;
    state_->stopping = true;
    if (state_->thread.joinable()) state_->thread.join();
    XDestroyWindow(state_->display, state_->window);
    XCloseDisplay(state_->display);
}

// Returns a copy made under the lock, as the thread may replace the text at any time. It is
// nullopt until a first save succeeds.
std::optional<std::string> ClipboardManager::saved() const {
    std::lock_guard guard(state_->mutex);
    return state_->saved;
}

struct FocusedWindow::State {
    Display* display = nullptr;
    Window window = 0;
};

FocusedWindow::FocusedWindow() : state_(std::make_unique<State>()) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    state_->display = display;
    Window root = DefaultRootWindow(display);
    state_->window = XCreateSimpleWindow(display, root, 10, 10, 200, 100, 0, 0, 0);
    // StructureNotifyMask brings the MapNotify waited for below; the key masks bring the events
    // that presses_within reads.
    XSelectInput(display, state_->window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display, state_->window);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool mapped = false;
    while (!mapped && std::chrono::steady_clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            mapped = mapped || event.type == MapNotify;
        }
        if (!mapped) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The server refuses the input focus to a window that is not viewable, so focus is set only
    // after mapping. Without it ok_ stays unset.
    if (!mapped) return;
    XSetInputFocus(display, state_->window, RevertToParent, CurrentTime);
    XSync(display, False);
    ok_ = true;
}

FocusedWindow::~FocusedWindow() {
    if (state_->display == nullptr) return;
    XDestroyWindow(state_->display, state_->window);
    XCloseDisplay(state_->display);
}

// Runs for the whole limit, even when keys have come, so an empty result means that none arrived
// in that time. Presses queued before the call are included, and those returned are not seen
// again.
std::vector<FocusedWindow::ReceivedKey> FocusedWindow::presses_within(std::chrono::milliseconds limit) {
    std::vector<ReceivedKey> presses;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(state_->display) > 0) {
            XEvent event;
            XNextEvent(state_->display, &event);
            if (event.type != KeyPress) continue;
            // Index 0 is the key's unshifted symbol, so Shift+J is reported as "j" with shift set.
            KeySym keysym = XLookupKeysym(&event.xkey, 0);
            const char* name = XKeysymToString(keysym);
            // The state holds the modifiers as they were just before the event: pressing Control
            // alone is reported without ctrl, and the next key pressed while it is down has it.
            unsigned state = event.xkey.state;
            presses.push_back({name ? name : "", (state & ControlMask) != 0, (state & Mod1Mask) != 0,
                               (state & ShiftMask) != 0});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return presses;
}

}  // namespace varnel::testing
