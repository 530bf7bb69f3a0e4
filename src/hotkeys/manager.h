#pragma once
// The two-way table between hotkeys and transforms: one hotkey per transform and
// one transform per hotkey, keyed by the display form so that every spelling of a
// combination is one binding. Nothing here is persisted or registered with the
// desktop; callers do that with the texts it answers.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/fair_lock.h"

namespace varnel::hotkeys {

class HotkeyManager {
public:
    HotkeyManager() = default;
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Binds the hotkey (any text parse_hotkey takes) to the transform, replacing the
    // transform's previous binding. Fails with the parse error, or with
    // HotkeyConflict when another transform holds the same display form; a failure
    // changes nothing.
    Result<void> register_hotkey(std::string_view hotkey, std::string_view transform_id);
    // Removes the transform's binding, if it has one.
    void unregister(std::string_view transform_id);

    // The display form bound to the transform, or none.
    std::optional<std::string> hotkey_for(std::string_view transform_id) const;
    // Every binding as (display form, transform id), in no defined order.
    std::vector<std::pair<std::string, std::string>> bindings() const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Map = std::unordered_map<std::string, std::string, Hash, std::equal_to<>>;

    // Writers lock hotkey_to_transform_ first, then transform_to_hotkey_, and hold
    // both across the check and the update; readers take one lock each.
    base::FairRwLocked<Map> hotkey_to_transform_;
    base::FairRwLocked<Map> transform_to_hotkey_;
};

}  // namespace varnel::hotkeys
