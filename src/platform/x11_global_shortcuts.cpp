#include "platform/x11_global_shortcuts.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <fmt/format.h>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "support/logging.h"

// X11 headers define words such as Always and None as macros: after our own headers.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/x11_error_trap.h"

namespace varnel::platform {

namespace {

constexpr std::string_view kLog = "varnel::platform::shortcuts";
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

}  // namespace

struct X11GlobalShortcuts::Impl {
    using GrabKey = std::pair<KeyCode, unsigned>;

    Dispatcher dispatch;
    int wake_fd = -1;
    std::thread thread;
    std::thread::id thread_id;

    std::mutex request_mutex;
    std::deque<std::function<void()>> requests;
    bool stopping = false;

    // Service thread only.
    Display* display = nullptr;
    KeyMap keys;
    std::map<GrabKey, std::shared_ptr<ShortcutHandler>> grabs;
    std::map<KeyCode, std::shared_ptr<ShortcutHandler>> down;  // pressed through a grab, not yet seen up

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

    unsigned relevant_state(unsigned state) const {
        return state & (ControlMask | ShiftMask | keys.alt | keys.super);
    }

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

    ServiceResult<void> grab(const Shortcut& shortcut, ShortcutHandler handler) {
        KeyCode code = XKeysymToKeycode(display, shortcut.keysym);
        if (code == 0) return service_error(fmt::format("no key of the keyboard gives {}", shortcut.text));
        GrabKey key{code, x_modifiers(shortcut.modifiers)};
        if (grabs.contains(key)) return service_error(fmt::format("{} is already registered", shortcut.text));
        x11::clear_errors(display);
        set_grabs(key.first, key.second, true);
        if (int error = x11::sync_and_take_error(display); error != 0) {
            set_grabs(key.first, key.second, false);  // drops only the variants we did get
            x11::sync_and_take_error(display);
            if (error == BadAccess) {
                return service_error(fmt::format("{} is already taken by another program", shortcut.text));
            }
            return service_error(
                fmt::format("the X server refused {}: {}", shortcut.text, x11::error_text(display, error)));
        }
        grabs[key] = std::make_shared<ShortcutHandler>(std::move(handler));
        return {};
    }

    std::optional<GrabKey> find(const Shortcut& shortcut) const {
        KeyCode code = XKeysymToKeycode(display, shortcut.keysym);
        GrabKey key{code, x_modifiers(shortcut.modifiers)};
        if (code == 0 || !grabs.contains(key)) return {};
        return key;
    }

    ServiceResult<void> ungrab(const Shortcut& shortcut) {
        auto key = find(shortcut);
        if (!key) return service_error(fmt::format("{} is not registered", shortcut.text));
        set_grabs(key->first, key->second, false);
        if (int error = x11::sync_and_take_error(display); error != 0) {
            log::warn(kLog, "Releasing {} failed: {}", shortcut.text, x11::error_text(display, error));
        }
        grabs.erase(*key);
        return {};
    }

    void on_press(const XKeyEvent& event) {
        auto it = grabs.find({static_cast<KeyCode>(event.keycode), relevant_state(event.state)});
        if (it == grabs.end()) return;
        // The press activated the grab: give the keyboard back, or keys sent before
        // the user lets go (the synthetic paste) would come to us.
        XUngrabKeyboard(display, CurrentTime);
        XFlush(display);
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

    void on_release(const XKeyEvent& event) {
        auto it = down.find(static_cast<KeyCode>(event.keycode));
        if (it == down.end()) return;
        auto handler = it->second;
        down.erase(it);
        deliver(handler, ShortcutState::Released);
    }

    bool tracking() {
        std::lock_guard guard(held_mutex);
        return !down.empty() || !held_chords.empty();
    }

    void poll_keyboard() {
        char state[32];
        XQueryKeymap(display, state);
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
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == KeyPress) on_press(event.xkey);
                if (event.type == KeyRelease) on_release(event.xkey);
            }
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
    return impl_->call([&] { return impl_->find(shortcut).has_value(); });
}

bool X11GlobalShortcuts::wait_for_release(std::chrono::milliseconds limit) {
    std::unique_lock guard(impl_->held_mutex);
    if (std::this_thread::get_id() == impl_->thread_id) return impl_->held_chords.empty();
    return impl_->held_cv.wait_for(guard, limit, [&] { return impl_->held_chords.empty(); });
}

}  // namespace varnel::platform
