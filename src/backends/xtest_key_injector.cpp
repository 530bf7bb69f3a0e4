/*
 * Sends fake Control and V events over a connection owned by the session, and waits for the server
 * after each one, so a refusal comes back as the result of that call. Keys pressed and not yet
 * released are remembered and let go when the session ends. Modifiers are released by what the
 * server reports as down, whether or not this session pressed them.
 */
#include "backends/xtest_key_injector.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fmt/format.h>
#include <set>
#include <string>
#include <vector>

#include "backends/x11_error_trap.h"

namespace varnel::platform {

namespace {

class XTestSession final : public KeyboardSession {
public:
    explicit XTestSession(Display* display) : display_(display) { x11::trap_errors(display_); }

    // The sync makes the server handle the queued releases before the connection closes. It and
    // forget_display use the display pointer, so XCloseDisplay comes last.
    ~XTestSession() override {
        for (KeyCode code : held_) XTestFakeKeyEvent(display_, code, False, CurrentTime);
        x11::sync_and_take_error(display_);
        x11::forget_display(display_);
        XCloseDisplay(display_);
    }

    ServiceResult<void> send(InjectedKey key, KeyDirection direction) override {
        KeySym keysym = key == InjectedKey::Control ? XK_Control_L : XK_v;
        KeyCode code = XKeysymToKeycode(display_, keysym);
        // XKeysymToKeycode gives 0 when no key has the symbol, as for "v" on a layout without
        // Latin letters.
        if (code == 0) return service_error(fmt::format("no key of the keyboard gives {}", XKeysymToString(keysym)));
        // X errors arrive later than the calls that cause them. Old ones are dropped here, so the
        // error taken after the sync belongs to this event.
        x11::clear_errors(display_);
        bool ok = true;
        if (direction != KeyDirection::Release) ok = XTestFakeKeyEvent(display_, code, True, CurrentTime) != 0;
        if (ok && direction != KeyDirection::Press) ok = XTestFakeKeyEvent(display_, code, False, CurrentTime) != 0;
        int error = x11::sync_and_take_error(display_);
        if (!ok || error != 0) {
            return service_error(fmt::format("the X server refused the key event{}",
                                             error != 0 ? ": " + x11::error_text(display_, error) : ""));
        }
        // Recorded only once the server has accepted the event. A direction that is neither Press
        // nor Release sends down and then up, so it leaves nothing to remember.
        if (direction == KeyDirection::Press) held_.insert(code);
        if (direction == KeyDirection::Release) held_.erase(code);
        return {};
    }

    std::vector<std::string> release_modifiers() override {
        auto down = modifier_keys_down();
        for (KeyCode code : down) {
            XTestFakeKeyEvent(display_, code, False, CurrentTime);
            held_.erase(code);
        }
        x11::sync_and_take_error(display_);
        std::vector<std::string> still_down;
        // The key state is read again after the sync, so the result names what is still down, not
        // what was asked for.
        for (KeyCode code : modifier_keys_down()) {
            const char* name = XKeysymToString(XkbKeycodeToKeysym(display_, code, 0, 0));
            still_down.push_back(name != nullptr ? name : fmt::format("key {}", code));
        }
        return still_down;
    }

private:
    // The keys of every modifier but Lock (a toggle, not a held key) that are down now.
    std::vector<KeyCode> modifier_keys_down() {
        std::set<KeyCode> modifiers;
        if (XModifierKeymap* map = XGetModifierMapping(display_)) {
            for (int mod = 0; mod < 8; ++mod) {
                if (mod == LockMapIndex) continue;
                for (int j = 0; j < map->max_keypermod; ++j) {
                    // The map has eight rows of max_keypermod codes, with 0 for an empty place: at
                    // 4 codes a row, modifier 2 has places 8 to 11. The set drops a key listed
                    // under two modifiers.
                    if (KeyCode code = map->modifiermap[mod * map->max_keypermod + j]; code != 0) modifiers.insert(code);
                }
            }
            XFreeModifiermap(map);
        }
        char keys[32] = {};
        XQueryKeymap(display_, keys);
        std::vector<KeyCode> down;
        for (KeyCode code : modifiers) {
            // One bit for each key code: code 37 is bit 5 of byte 4.
            if ((keys[code / 8] >> (code % 8)) & 1) down.push_back(code);
        }
        return down;
    }

    Display* display_;
    std::set<KeyCode> held_;
};

}  // namespace

ServiceResult<std::unique_ptr<KeyboardSession>> XTestKeyInjector::open() {
    Display* display = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
    if (display == nullptr) return service_error("cannot open the X display");
    int event_base, error_base, major, minor;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        // No session owns the connection yet, so it is closed here.
        XCloseDisplay(display);
        return service_error("the X server has no XTest extension");
    }
    return std::make_unique<XTestSession>(display);
}

}  // namespace varnel::platform
