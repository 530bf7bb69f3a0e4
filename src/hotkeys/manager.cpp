/*
 * Keeps two maps that mirror each other, so a binding can be found from its display form or from
 * its transform. Text is parsed and normalised before any lock is taken; the conflict check and
 * the changes then run under both write locks. A binding stands in both maps or in neither.
 */
#include "hotkeys/manager.h"

#include "hotkeys/combo.h"

namespace varnel::hotkeys {

Result<void> HotkeyManager::register_hotkey(std::string_view hotkey, std::string_view transform_id) {
    auto combo = parse_hotkey(hotkey);
    if (!combo) return std::unexpected(combo.error());
    std::string display = combo->to_display_string();

    auto by_hotkey = hotkey_to_transform_.write();
    auto by_transform = transform_to_hotkey_.write();
    if (auto held = by_hotkey->find(display); held != by_hotkey->end()) {
        if (held->second == transform_id) return {};
        return std::unexpected(AppError::hotkey_conflict(display, held->second));
    }
    // The old binding goes only after the conflict check, so a refused call leaves it in place.
    // The hotkey map is erased first, because old->second is its key and dies with the second
    // erase.
    if (auto old = by_transform->find(transform_id); old != by_transform->end()) {
        by_hotkey->erase(old->second);
        by_transform->erase(old);
    }
    by_hotkey->emplace(display, std::string(transform_id));
    by_transform->emplace(std::string(transform_id), std::move(display));
    return {};
}

void HotkeyManager::unregister(std::string_view transform_id) {
    auto by_hotkey = hotkey_to_transform_.write();
    auto by_transform = transform_to_hotkey_.write();
    if (auto old = by_transform->find(transform_id); old != by_transform->end()) {
        by_hotkey->erase(old->second);
        by_transform->erase(old);
    }
}

std::optional<std::string> HotkeyManager::hotkey_for(std::string_view transform_id) const {
    auto by_transform = transform_to_hotkey_.read();
    if (auto found = by_transform->find(transform_id); found != by_transform->end()) return found->second;
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> HotkeyManager::bindings() const {
    auto by_hotkey = hotkey_to_transform_.read();
    return {by_hotkey->begin(), by_hotkey->end()};
}

}  // namespace varnel::hotkeys
