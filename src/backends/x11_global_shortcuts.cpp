#include "backends/x11_global_shortcuts.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <fmt/format.h>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/logging.h"

// X11 headers define words such as Always and None as macros: after our own headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "backends/x11_error_trap.h"

namespace varnel::platform {

namespace {

constexpr std::string_view kLogTarget = "varnel::platform::shortcuts";
// While a pressed key is not yet seen up, the keyboard state is polled this often.
constexpr int kKeymapPollMs = 15;

struct KeyMap {
    unsigned alt = Mod1Mask;
    unsigned super = Mod4Mask;
    unsigned num_lock = Mod2Mask;
    std::map<unsigned, std::vector<KeyCode>> keys_of_mask;  // the keys that set each modifier bit
};

unsigned mask_holding(Display* display, const XModifierKeymap* map, KeySym keysym, unsigned fallback) {
    KeyCode code = XKeysymToKeycode(display, keysym);
    if (code == 0) return fallback;
    for (int mod = 0; mod < 8; ++mod) {
        for (int j = 0; j < map->max_keypermod; ++j) {
            if (map->modifiermap[mod * map->max_keypermod + j] == code) return 1u << mod;
        }
    }
    return fallback;
}

KeyMap read_key_map(Display* display) {
    KeyMap result;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (map == nullptr) return result;
    result.alt = mask_holding(display, map, XK_Alt_L, Mod1Mask);
    result.super = mask_holding(display, map, XK_Super_L, Mod4Mask);
    result.num_lock = mask_holding(display, map, XK_Num_Lock, Mod2Mask);
    for (int mod = 0; mod < 8; ++mod) {
        for (int j = 0; j < map->max_keypermod; ++j) {
            KeyCode code = map->modifiermap[mod * map->max_keypermod + j];
            if (code != 0) result.keys_of_mask[1u << mod].push_back(code);
        }
    }
    XFreeModifiermap(map);
    return result;
}

// The keysyms a shortcut's key stands for: its own, and for the keys the keypad
// has too, the keypad's (whatever the NumLock state, both give the same character).
std::vector<KeySym> keysyms_of(const Shortcut& shortcut) {
    std::vector<KeySym> keysyms{shortcut.keysym};
    switch (shortcut.keysym) {
        case XK_plus: keysyms.push_back(XK_KP_Add); break;
        case XK_minus: keysyms.push_back(XK_KP_Subtract); break;
        case XK_asterisk: keysyms.push_back(XK_KP_Multiply); break;
        case XK_slash: keysyms.push_back(XK_KP_Divide); break;
        case XK_Return: keysyms.push_back(XK_KP_Enter); break;
        default: break;
    }
    return keysyms;
}

// A key of the keyboard that gives a keysym, and the modifiers that select the
// keysym's shift level on it: none for the first level, Shift for "+" on the "="
// key of a US keyboard, the third-level modifier for a symbol behind AltGr.
struct KeyPosition {
    KeyCode code;
    unsigned level_mods;
};

// Where the US layout has the keys that give one symbol without Shift: a layout
// with no Latin letters has no key that gives "h", and there a shortcut takes the
// key at the position of "h" on a US keyboard, as users of such layouts expect.
struct UsPosition {
    KeySym keysym;
    const char* key_name;  // the XKB name of the key's position
};

constexpr UsPosition kUsPositions[] = {
    {XK_grave, "TLDE"}, {XK_1, "AE01"}, {XK_2, "AE02"}, {XK_3, "AE03"}, {XK_4, "AE04"}, {XK_5, "AE05"},
    {XK_6, "AE06"}, {XK_7, "AE07"}, {XK_8, "AE08"}, {XK_9, "AE09"}, {XK_0, "AE10"}, {XK_minus, "AE11"},
    {XK_equal, "AE12"}, {XK_q, "AD01"}, {XK_w, "AD02"}, {XK_e, "AD03"}, {XK_r, "AD04"}, {XK_t, "AD05"},
    {XK_y, "AD06"}, {XK_u, "AD07"}, {XK_i, "AD08"}, {XK_o, "AD09"}, {XK_p, "AD10"}, {XK_bracketleft, "AD11"},
    {XK_bracketright, "AD12"}, {XK_a, "AC01"}, {XK_s, "AC02"}, {XK_d, "AC03"}, {XK_f, "AC04"}, {XK_g, "AC05"},
    {XK_h, "AC06"}, {XK_j, "AC07"}, {XK_k, "AC08"}, {XK_l, "AC09"}, {XK_semicolon, "AC10"},
    {XK_apostrophe, "AC11"}, {XK_backslash, "BKSL"}, {XK_z, "AB01"}, {XK_x, "AB02"}, {XK_c, "AB03"},
    {XK_v, "AB04"}, {XK_b, "AB05"}, {XK_n, "AB06"}, {XK_m, "AB07"}, {XK_comma, "AB08"}, {XK_period, "AB09"},
    {XK_slash, "AB10"},
};

class KeyboardMap {
public:
    explicit KeyboardMap(Display* display) : xkb_(XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd)) {
        if (xkb_ != nullptr) XkbGetNames(display, XkbKeyNamesMask, xkb_);
    }
    ~KeyboardMap() {
        if (xkb_ != nullptr) XkbFreeKeyboard(xkb_, 0, True);
    }
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;

    // The key that gives `keysym` at the lowest level, the first group preferred.
    // Levels reached only through Lock or NumLock do not count: the grabs ignore those.
    std::optional<KeyPosition> locate(KeySym keysym, unsigned lock_mods) const {
        if (xkb_ == nullptr || xkb_->map == nullptr) return std::nullopt;
        std::optional<KeyPosition> best;
        int best_rank = 0;
        for (int code = xkb_->min_key_code; code <= xkb_->max_key_code; ++code) {
            int groups = XkbKeyNumGroups(xkb_, code);
            for (int group = 0; group < groups; ++group) {
                XkbKeyTypePtr type = XkbKeyKeyType(xkb_, code, group);
                for (int level = 0; level < type->num_levels; ++level) {
                    if (XkbKeySymEntry(xkb_, code, level, group) != keysym) continue;
                    auto mods = mods_for_level(*type, level, lock_mods);
                    if (!mods) continue;
                    int rank = group * 256 + level;
                    if (!best || rank < best_rank) {
                        best = KeyPosition{static_cast<KeyCode>(code), *mods};
                        best_rank = rank;
                    }
                }
            }
        }
        return best;
    }

    // The key at the position where the US layout has `keysym`, or none.
    std::optional<KeyPosition> us_position(KeySym keysym) const {
        if (xkb_ == nullptr || xkb_->names == nullptr || xkb_->names->keys == nullptr) return std::nullopt;
        auto position = std::ranges::find(kUsPositions, keysym, &UsPosition::keysym);
        if (position == std::end(kUsPositions)) return std::nullopt;
        std::string_view wanted = position->key_name;
        for (int code = xkb_->min_key_code; code <= xkb_->max_key_code; ++code) {
            const char* name = xkb_->names->keys[code].name;
            if (std::string_view(name, strnlen(name, XkbKeyNameLength)) == wanted) {
                return KeyPosition{static_cast<KeyCode>(code), 0};
            }
        }
        return std::nullopt;
    }

private:
    static std::optional<unsigned> mods_for_level(const XkbKeyTypeRec& type, int level, unsigned lock_mods) {
        if (level == 0) return 0u;
        std::optional<unsigned> fewest;
        for (int i = 0; i < type.map_count; ++i) {
            const XkbKTMapEntryRec& entry = type.map[i];
            // A level behind a modifier that no key sets (mask 0) cannot be reached.
            if (!entry.active || entry.level != level || entry.mods.mask == 0 || (entry.mods.mask & lock_mods) != 0) {
                continue;
            }
            unsigned mask = entry.mods.mask;
            if (!fewest || std::popcount(mask) < std::popcount(*fewest)) fewest = mask;
        }
        return fewest;
    }

    XkbDescPtr xkb_;
};

}  // namespace

struct X11GlobalShortcuts::Impl {
    using GrabKey = std::pair<KeyCode, unsigned>;

    struct Registration {
        Shortcut shortcut;
        std::shared_ptr<ShortcutHandler> handler;
        std::vector<GrabKey> grabs;  // under the current keyboard map; empty when it has no such key
    };

    Dispatcher dispatch;
    int wake_fd = -1;
    std::thread thread;
    std::thread::id thread_id;

    std::mutex request_mutex;
    std::deque<std::function<void()>> requests;
    bool stopping = false;

    // The keysyms the program is sending itself right now: presses of shortcuts on
    // them are ours, not the user's.
    std::mutex injecting_mutex;
    std::multiset<std::uint32_t> injecting;

    // Service thread only.
    Display* display = nullptr;
    int xkb_event_base = -1;
    KeyMap keys;
    std::vector<Registration> registrations;
    std::map<GrabKey, std::shared_ptr<ShortcutHandler>> grabs;
    std::map<KeyCode, std::shared_ptr<ShortcutHandler>> down;  // pressed through a grab, not yet seen up
    bool keyboard_changed = false;
    bool suspended = false;  // every registration is kept without grabs

    // Keys of the combinations pressed and not yet released; waiters read it.
    std::mutex held_mutex;
    std::condition_variable held_cv;
    std::vector<std::vector<KeyCode>> held_chords;

    ~Impl() {
        if (wake_fd >= 0) ::close(wake_fd);
    }

    void wake() {
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_fd, &one, sizeof one);
    }

    template <typename F>
    auto call(F&& fn) -> decltype(fn()) {
        if (std::this_thread::get_id() == thread_id) return fn();
        using R = decltype(fn());
        auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
        auto result = task->get_future();
        {
            std::lock_guard guard(request_mutex);
            requests.push_back([task] { (*task)(); });
        }
        wake();
        return result.get();
    }

    void deliver(const std::shared_ptr<ShortcutHandler>& handler, ShortcutState state) {
        auto run = [handler, state] { (*handler)(state); };
        if (dispatch) {
            dispatch(run);
        } else {
            run();
        }
    }

    unsigned x_modifiers(unsigned modifiers) const {
        unsigned mask = 0;
        if (modifiers & kCtrl) mask |= ControlMask;
        if (modifiers & kAlt) mask |= keys.alt;
        if (modifiers & kShift) mask |= ShiftMask;
        if (modifiers & kSuper) mask |= keys.super;
        return mask;
    }

    unsigned lock_mods() const { return LockMask | keys.num_lock; }

    // The modifiers of a key event that a grab is matched on: all but the locks.
    unsigned relevant_state(unsigned state) const { return state & 0xFFu & ~lock_mods(); }

    std::vector<unsigned> lock_variants() const {
        std::set<unsigned> variants{0u, unsigned(LockMask), keys.num_lock, LockMask | keys.num_lock};
        return {variants.begin(), variants.end()};
    }

    void set_grabs(KeyCode code, unsigned mask, bool grab) {
        for (int screen = 0; screen < ScreenCount(display); ++screen) {
            Window root = RootWindow(display, screen);
            for (unsigned variant : lock_variants()) {
                if (grab) {
                    XGrabKey(display, code, mask | variant, root, False, GrabModeAsync, GrabModeAsync);
                } else {
                    XUngrabKey(display, code, mask | variant, root);
                }
            }
        }
    }

    Registration* find(const Shortcut& shortcut) {
        for (auto& registration : registrations) {
            const Shortcut& s = registration.shortcut;
            if (s.modifiers == shortcut.modifiers && s.keysym == shortcut.keysym) return &registration;
        }
        return nullptr;
    }

    // The grabs that serve a shortcut under the current keyboard map: one per key
    // that gives one of its keysyms, with the modifiers of the shortcut and of the
    // keysym's level on that key.
    // When no key gives the symbol in any group, the key at its US-layout position
    // serves (`by_position` says so).
    ServiceResult<std::vector<GrabKey>> grab_keys(const Shortcut& shortcut, const KeyboardMap& map,
                                                  bool* by_position = nullptr) const {
        std::vector<GrabKey> keys_found;
        for (KeySym keysym : keysyms_of(shortcut)) {
            auto position = map.locate(keysym, lock_mods());
            if (!position) continue;
            GrabKey key{position->code, x_modifiers(shortcut.modifiers) | position->level_mods};
            if (std::ranges::find(keys_found, key) == keys_found.end()) keys_found.push_back(key);
        }
        if (keys_found.empty()) {
            if (auto position = map.us_position(shortcut.keysym)) {
                if (by_position != nullptr) *by_position = true;
                return std::vector<GrabKey>{{position->code, x_modifiers(shortcut.modifiers)}};
            }
            return service_error(fmt::format("no key of the keyboard gives {}", shortcut.text));
        }
        return keys_found;
    }

    // Takes the grabs of a registration; none or all of them.
    ServiceResult<void> take_grabs(Registration& registration, const KeyboardMap& map) {
        registration.grabs.clear();
        const Shortcut& shortcut = registration.shortcut;
        bool by_position = false;
        auto wanted = grab_keys(shortcut, map, &by_position);
        if (!wanted) return std::unexpected(wanted.error());
        for (const auto& key : *wanted) {
            if (grabs.contains(key)) {
                for (const auto& other : registrations) {
                    if (&other != &registration && std::ranges::find(other.grabs, key) != other.grabs.end()) {
                        return service_error(
                            fmt::format("{} is the same key combination as {}", shortcut.text, other.shortcut.text));
                    }
                }
                return service_error(fmt::format("{} is already registered", shortcut.text));
            }
        }
        x11::clear_errors(display);
        for (const auto& key : *wanted) set_grabs(key.first, key.second, true);
        if (int error = x11::sync_and_take_error(display); error != 0) {
            for (const auto& key : *wanted) set_grabs(key.first, key.second, false);  // drops only those we got
            x11::sync_and_take_error(display);
            if (error == BadAccess) {
                return service_error(fmt::format("{} is already taken by another program", shortcut.text));
            }
            return service_error(
                fmt::format("the X server refused {}: {}", shortcut.text, x11::error_text(display, error)));
        }
        for (const auto& key : *wanted) grabs[key] = registration.handler;
        registration.grabs = std::move(*wanted);
        if (by_position) {
            log::info(kLogTarget, "No key of the keyboard layout gives {}; using the key at its place on a US keyboard",
                      shortcut.text);
        }
        return {};
    }

    void drop_grabs(Registration& registration) {
        for (const auto& key : registration.grabs) {
            set_grabs(key.first, key.second, false);
            grabs.erase(key);
        }
        registration.grabs.clear();
    }

    ServiceResult<void> grab(const Shortcut& shortcut, ShortcutHandler handler) {
        if (find(shortcut) != nullptr) return service_error(fmt::format("{} is already registered", shortcut.text));
        Registration registration{shortcut, std::make_shared<ShortcutHandler>(std::move(handler)), {}};
        auto taken = take_grabs(registration, KeyboardMap(display));
        if (!taken) return taken;
        // Suspended: the grab was only a check; resuming takes it for good.
        if (suspended) {
            drop_grabs(registration);
            x11::sync_and_take_error(display);
        }
        registrations.push_back(std::move(registration));
        return {};
    }

    ServiceResult<void> ungrab(const Shortcut& shortcut) {
        Registration* registration = find(shortcut);
        if (registration == nullptr) return service_error(fmt::format("{} is not registered", shortcut.text));
        drop_grabs(*registration);
        if (int error = x11::sync_and_take_error(display); error != 0) {
            log::warn(kLogTarget, "Releasing {} failed: {}", shortcut.text, x11::error_text(display, error));
        }
        registrations.erase(registrations.begin() + (registration - registrations.data()));
        return {};
    }

    // The keyboard map may have changed (another layout, say): the same keysyms
    // then sit on other keys, and the shortcuts whose keys moved are grabbed again
    // where they are now. The server also says so when input merely comes from
    // another device with the same map; then nothing moves and no grab is touched,
    // so no press is missed meanwhile.
    void follow_keyboard_change() {
        keyboard_changed = false;
        keys = read_key_map(display);
        if (suspended) return;  // resuming locates every key afresh
        KeyboardMap map(display);
        std::vector<Registration*> moved;
        for (auto& registration : registrations) {
            auto wanted = grab_keys(registration.shortcut, map);
            bool unchanged = wanted ? *wanted == registration.grabs : registration.grabs.empty();
            if (unchanged) continue;
            drop_grabs(registration);
            moved.push_back(&registration);
        }
        if (moved.empty()) return;
        x11::sync_and_take_error(display);
        for (Registration* registration : moved) {
            if (auto taken = take_grabs(*registration, map); !taken) {
                log::warn(kLogTarget, "Shortcut {} does not work with the new keyboard layout: {}",
                          registration->shortcut.text, taken.error());
            }
        }
        log::debug(kLogTarget, "Keyboard layout changed; {} shortcuts grabbed again", moved.size());
    }

    void suspend(bool on) {
        if (on == suspended) return;
        suspended = on;
        if (on) {
            for (auto& registration : registrations) drop_grabs(registration);
            x11::sync_and_take_error(display);
            log::info(kLogTarget, "Global shortcuts suspended");
            return;
        }
        keys = read_key_map(display);
        KeyboardMap map(display);
        for (auto& registration : registrations) {
            if (auto taken = take_grabs(registration, map); !taken) {
                log::warn(kLogTarget, "Shortcut {} could not be taken back: {}", registration.shortcut.text,
                          taken.error());
            }
        }
        log::info(kLogTarget, "Global shortcuts resumed");
    }

    void on_press(const XKeyEvent& event) {
        auto it = grabs.find({static_cast<KeyCode>(event.keycode), relevant_state(event.state)});
        if (it == grabs.end()) return;
        // The press activated the grab: give the keyboard back, or keys sent before
        // the user lets go (the synthetic paste) would come to us.
        XUngrabKeyboard(display, CurrentTime);
        XFlush(display);
        if (is_own_key(it->second)) return;
        KeyCode code = it->first.first;
        if (down.contains(code)) return;  // auto-repeat of a held key
        down[code] = it->second;
        std::vector<KeyCode> chord{code};
        for (const auto& [mask, codes] : keys.keys_of_mask) {
            if (it->first.second & mask) chord.insert(chord.end(), codes.begin(), codes.end());
        }
        {
            std::lock_guard guard(held_mutex);
            held_chords.push_back(std::move(chord));
        }
        deliver(it->second, ShortcutState::Pressed);
    }

    bool is_own_key(const std::shared_ptr<ShortcutHandler>& handler) {
        std::lock_guard guard(injecting_mutex);
        if (injecting.empty()) return false;
        for (const auto& registration : registrations) {
            if (registration.handler == handler) return injecting.contains(registration.shortcut.keysym);
        }
        return false;
    }

    void on_release(const XKeyEvent& event) {
        auto it = down.find(static_cast<KeyCode>(event.keycode));
        if (it == down.end()) return;
        auto handler = it->second;
        down.erase(it);
        deliver(handler, ShortcutState::Released);
    }

    void handle(XEvent& event) {
        if (event.type == KeyPress) on_press(event.xkey);
        if (event.type == KeyRelease) on_release(event.xkey);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request != MappingPointer) keyboard_changed = true;
        }
        if (xkb_event_base >= 0 && event.type == xkb_event_base) {
            auto* xkb = reinterpret_cast<XkbEvent*>(&event);
            if (xkb->any.xkb_type == XkbNewKeyboardNotify || xkb->any.xkb_type == XkbMapNotify) {
                XkbRefreshKeyboardMapping(&xkb->map);
                keyboard_changed = true;
            }
        }
    }

    void handle_pending_events() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handle(event);
        }
        if (keyboard_changed) follow_keyboard_change();
    }

    bool tracking() {
        std::lock_guard guard(held_mutex);
        return !down.empty() || !held_chords.empty();
    }

    void poll_keyboard() {
        char state[32];
        XQueryKeymap(display, state);
        // Events the server sent before this answer are queued now, among them
        // auto-repeat presses of a key that has been let go since. Taken while the
        // key still counts as held they are repeats; taken after its release, each
        // would start the transform again.
        while (XEventsQueued(display, QueuedAlready) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            handle(event);
        }
        auto is_down = [&](KeyCode code) { return (state[code / 8] >> (code % 8)) & 1; };
        for (auto it = down.begin(); it != down.end();) {
            if (is_down(it->first)) {
                ++it;
                continue;
            }
            auto handler = it->second;
            it = down.erase(it);
            deliver(handler, ShortcutState::Released);
        }
        std::lock_guard guard(held_mutex);
        std::erase_if(held_chords, [&](const std::vector<KeyCode>& chord) {
            for (KeyCode code : chord) {
                if (is_down(code)) return false;
            }
            return true;
        });
        if (held_chords.empty()) held_cv.notify_all();
    }

    bool run_requests() {
        std::deque<std::function<void()>> batch;
        bool stop;
        {
            std::lock_guard guard(request_mutex);
            batch.swap(requests);
            stop = stopping;
        }
        for (auto& request : batch) request();
        return !stop;
    }

    void loop() {
        while (run_requests()) {
            handle_pending_events();
            XFlush(display);
            bool track = tracking();
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake_fd, POLLIN, 0}};
            ::poll(fds, 2, track ? kKeymapPollMs : -1);
            if (fds[1].revents & POLLIN) {
                std::uint64_t count;
                [[maybe_unused]] auto n = ::read(wake_fd, &count, sizeof count);
            }
            if (track) poll_keyboard();
        }
        for (const auto& [key, handler] : grabs) set_grabs(key.first, key.second, false);
        x11::sync_and_take_error(display);
        x11::forget_display(display);
        XCloseDisplay(display);
        std::lock_guard guard(held_mutex);
        held_chords.clear();
        held_cv.notify_all();
    }

    // Runs on the service thread: opens the connection, then serves until stopped.
    void body(std::string display_name, bool use_default, std::promise<ServiceResult<void>> ready) {
        thread_id = std::this_thread::get_id();
        display = XOpenDisplay(use_default ? nullptr : display_name.c_str());
        if (display == nullptr) {
            ready.set_value(service_error("cannot open the X display"));
            return;
        }
        x11::trap_errors(display);
        int opcode = 0, error_base = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (XkbQueryExtension(display, &opcode, &xkb_event_base, &error_base, &major, &minor)) {
            unsigned changes = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
            XkbSelectEvents(display, XkbUseCoreKbd, changes, changes);
        } else {
            xkb_event_base = -1;
        }
        keys = read_key_map(display);
        Bool supported = False;
        XkbSetDetectableAutoRepeat(display, True, &supported);
        ready.set_value({});
        loop();
    }
};

ServiceResult<std::unique_ptr<X11GlobalShortcuts>> X11GlobalShortcuts::open(Dispatcher dispatch,
                                                                            const char* display_name) {
    auto impl = std::make_unique<Impl>();
    impl->dispatch = std::move(dispatch);
    impl->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->wake_fd < 0) return service_error("cannot create the wake-up descriptor");
    std::promise<ServiceResult<void>> ready;
    auto opened = ready.get_future();
    Impl* raw = impl.get();
    raw->thread = std::thread([raw, name = std::string(display_name ? display_name : ""),
                               use_default = display_name == nullptr, ready = std::move(ready)]() mutable {
        raw->body(std::move(name), use_default, std::move(ready));
    });
    auto result = opened.get();
    if (!result) {
        raw->thread.join();
        return std::unexpected(result.error());
    }
    return std::unique_ptr<X11GlobalShortcuts>(new X11GlobalShortcuts(std::move(impl)));
}

X11GlobalShortcuts::X11GlobalShortcuts(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

X11GlobalShortcuts::~X11GlobalShortcuts() {
    {
        std::lock_guard guard(impl_->request_mutex);
        impl_->stopping = true;
    }
    impl_->wake();
    impl_->thread.join();
}

ServiceResult<void> X11GlobalShortcuts::register_shortcut(const Shortcut& shortcut, ShortcutHandler handler) {
    if (!handler) return service_error("a shortcut needs a handler");
    return impl_->call([&] { return impl_->grab(shortcut, std::move(handler)); });
}

ServiceResult<void> X11GlobalShortcuts::unregister_shortcut(const Shortcut& shortcut) {
    return impl_->call([&] { return impl_->ungrab(shortcut); });
}

bool X11GlobalShortcuts::is_registered(const Shortcut& shortcut) {
    return impl_->call([&] { return impl_->find(shortcut) != nullptr; });
}

void X11GlobalShortcuts::ignoring_own_keys(std::span<const std::uint32_t> own_keysyms,
                                           const std::function<void()>& inject) {
    {
        std::lock_guard guard(impl_->injecting_mutex);
        impl_->injecting.insert(own_keysyms.begin(), own_keysyms.end());
    }
    inject();
    // The presses those keys caused are on their way to the service's connection:
    // a round trip on it brings them in, and they are dropped before presses count again.
    impl_->call([&] {
        XSync(impl_->display, False);
        impl_->handle_pending_events();
    });
    std::lock_guard guard(impl_->injecting_mutex);
    for (std::uint32_t keysym : own_keysyms) impl_->injecting.erase(impl_->injecting.find(keysym));
}

void X11GlobalShortcuts::set_suspended(bool suspended) {
    impl_->call([&] { impl_->suspend(suspended); });
}

bool X11GlobalShortcuts::wait_for_release(std::chrono::milliseconds limit) {
    std::unique_lock guard(impl_->held_mutex);
    if (std::this_thread::get_id() == impl_->thread_id) return impl_->held_chords.empty();
    return impl_->held_cv.wait_for(guard, limit, [&] { return impl_->held_chords.empty(); });
}

}  // namespace varnel::platform
