/*
 * Keeps window states as members of one JSON object, read afresh from disk on each load and save.
 * A load turns the member into a WindowState through strict checks, while a save replaces one
 * member and writes the whole object back. Both hold the same mutex from start to end. Errors
 * travel as text in the result, with the file or the window label added on the way up.
 */
#include "platform/json_window_state_store.h"

#include <fmt/format.h>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/atomic_file.h"
#include "platform/xdg_paths.h"

namespace varnel::platform {

namespace {

using nlohmann::json;

// Bounds for a stored entry: positions lie in -100000 to 100000, width and height in 1 to 100000.
// One value outside makes the whole entry fail to load.
constexpr int kMaxExtent = 100000;

// The file's object; an absent file is an empty one.
ServiceResult<json> read_all(const std::filesystem::path& file) {
    // With an error code exists() does not throw, and a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return json::object();
    std::ifstream in(file, std::ios::binary);
    if (!in) return service_error(fmt::format("cannot read {}", file.string()));
    std::ostringstream text;
    text << in.rdbuf();
    try {
        json value = json::parse(text.str());
        if (!value.is_object()) return service_error(fmt::format("{} does not hold a JSON object", file.string()));
        return value;
    } catch (const json::exception& e) {
        return service_error(fmt::format("{} is not valid JSON: {}", file.string(), e.what()));
    }
}

// The range is checked in 64 bits before narrowing, so 4294967297 is refused instead of wrapping
// to 1. A number written as 800.0 is refused too, since JSON parsing makes it a float.
ServiceResult<int> integer(const json& entry, const char* key, int low, int high) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer()) return service_error(fmt::format("\"{}\" is not an integer", key));
    auto value = it->get<std::int64_t>();
    if (value < low || value > high) return service_error(fmt::format("\"{}\" is out of range", key));
    return static_cast<int>(value);
}

ServiceResult<bool> flag(const json& entry, const char* key) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_boolean()) return service_error(fmt::format("\"{}\" is not a boolean", key));
    return it->get<bool>();
}

// Every member must be present with the right type; the first that is not ends the reading, so no
// half-filled state is returned.
ServiceResult<WindowState> state_of(const json& entry) {
    if (!entry.is_object()) return service_error("the entry is not an object");
    WindowState state;
    // Each row pairs a key with a pointer into the local state. The keys must match those entry_of
    // writes, or saved entries no longer load.
    for (auto [key, field, low, high] : {std::tuple{"x", &state.x, -kMaxExtent, kMaxExtent},
                                         {"y", &state.y, -kMaxExtent, kMaxExtent},
                                         {"width", &state.width, 1, kMaxExtent},
                                         {"height", &state.height, 1, kMaxExtent}}) {
        auto value = integer(entry, key, low, high);
        if (!value) return std::unexpected(value.error());
        *field = *value;
    }
    for (auto [key, field] : {std::pair{"maximized", &state.maximized},
                              {"visible", &state.visible},
                              {"decorated", &state.decorated},
                              {"fullscreen", &state.fullscreen}}) {
        auto value = flag(entry, key);
        if (!value) return std::unexpected(value.error());
        *field = *value;
    }
    return state;
}

json entry_of(const WindowState& state) {
    return json{{"x", state.x},
                        {"y", state.y},
                        {"width", state.width},
                        {"height", state.height},
                        {"maximized", state.maximized},
                        {"visible", state.visible},
                        {"decorated", state.decorated},
                        {"fullscreen", state.fullscreen}};
}

}  // namespace

ServiceResult<std::unique_ptr<JsonWindowStateStore>> JsonWindowStateStore::for_current_user() {
    auto dir = varnel_config_dir();
    if (!dir) return std::unexpected(dir.error());
    return std::make_unique<JsonWindowStateStore>(*dir / ".window-state.json");
}

ServiceResult<std::optional<WindowState>> JsonWindowStateStore::load(std::string_view label) {
    std::lock_guard guard(mutex_);
    auto all = read_all(file_);
    if (!all) return std::unexpected(all.error());
    auto it = all->find(std::string(label));
    // No entry is a success with an empty optional; a damaged entry is an error. Callers can thus
    // tell a new window from a bad file.
    if (it == all->end()) return std::optional<WindowState>();
    auto state = state_of(*it);
    if (!state) return service_error(fmt::format("the saved state of window \"{}\": {}", label, state.error()));
    return std::optional<WindowState>(*state);
}

// The lock spans reading, changing and writing, so two threads saving different labels through
// this store do not drop each other's entry.
ServiceResult<void> JsonWindowStateStore::save(std::string_view label, const WindowState& state) {
    std::lock_guard guard(mutex_);
    auto all = read_all(file_);
    json saved = all ? *all : json::object();  // an unreadable file only held window states
    saved[std::string(label)] = entry_of(state);
    // The atomic write keeps a failed save from leaving a partly written file in place of the old
    // states.
    auto written = base::write_file_atomically(file_, saved.dump(2), base::MissingFolders::Create);
    if (!written) return service_error(fmt::format("cannot write {}: {}", file_.string(), written.error().text()));
    return {};
}

}  // namespace varnel::platform
