#include "platform/key_injector.h"

#include <thread>

namespace varnel::platform {

ServiceResult<void> send_paste_keys(KeyboardSession& session, OnKeyFailure on_failure) {
    const std::pair<InjectedKey, KeyDirection> steps[] = {
        {InjectedKey::Control, KeyDirection::Press},
        {InjectedKey::V, KeyDirection::Click},
        {InjectedKey::Control, KeyDirection::Release},
    };
    for (const auto& [key, direction] : steps) {
        auto sent = session.send(key, direction);
        if (!sent && on_failure == OnKeyFailure::Stop) return sent;
    }
    return {};
}

ServiceResult<void> paste_after_hotkey(KeyInjector& injector, GlobalShortcuts* shortcuts, OnKeyFailure on_failure,
                                       PasteTiming timing) {
    std::this_thread::sleep_for(timing.minimum_wait);
    if (shortcuts != nullptr) shortcuts->wait_for_release(timing.release_limit);
    auto session = injector.open();
    if (!session) return std::unexpected(session.error());
    return send_paste_keys(**session, on_failure);
}

}  // namespace varnel::platform
