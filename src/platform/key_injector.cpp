/*
 * Sends Ctrl+V to the focused window once the hotkey that asked for it has been let go. The order
 * matters: wait, open the session, release leftover modifiers, then send the keys, with the last
 * two steps run inside the shortcut service's guard when there is one.
 */
#include "platform/key_injector.h"

#include <optional>
#include <thread>

namespace varnel::platform {

ServiceResult<void> send_paste_keys(KeyboardSession& session, OnKeyFailure on_failure) {
    const std::pair<InjectedKey, KeyDirection> steps[] = {
        {InjectedKey::Control, KeyDirection::Press},
        {InjectedKey::V, KeyDirection::Click},
        {InjectedKey::Control, KeyDirection::Release},
    };
    // Starts as a success, so the test below is true until the first failure is stored; later ones
    // are dropped. Under Continue, Control is therefore still released after a failed "v".
    ServiceResult<void> first_failure;
    for (const auto& [key, direction] : steps) {
        auto sent = session.send(key, direction);
        if (sent) continue;
        if (on_failure == OnKeyFailure::Stop) return sent;
        if (first_failure) first_failure = std::move(sent);
    }
    return first_failure;
}

std::expected<void, PasteError> paste_after_hotkey(KeyInjector& injector, GlobalShortcuts* shortcuts,
                                                   OnKeyFailure on_failure, PasteTiming timing) {
    std::this_thread::sleep_for(timing.minimum_wait);
    if (shortcuts != nullptr) shortcuts->wait_for_release(timing.release_limit);
    auto session = injector.open();
    if (!session) return std::unexpected(PasteError{PasteError::Kind::NoKeyboardInput, session.error()});

    // The lambda returns nothing, so its failure leaves through this variable.
    std::optional<PasteError> failed;
    auto inject = [&] {
        auto held = (*session)->release_modifiers();
        if (!held.empty()) {
            std::string names;
            for (const auto& name : held) names += (names.empty() ? "" : ", ") + name;
            failed = PasteError{PasteError::Kind::KeysHeld, "modifier keys are still held down: " + names};
            return;
        }
        auto sent = send_paste_keys(**session, on_failure);
        if (!sent) failed = PasteError{PasteError::Kind::KeyFailed, sent.error()};
    };
    if (shortcuts != nullptr) {
        shortcuts->ignoring_own_keys(kInjectedKeysyms, inject);
    } else {
        // Without a shortcut service there is no hotkey of our own to set off.
        inject();
    }
    if (failed) return std::unexpected(*failed);
    return {};
}

}  // namespace varnel::platform
