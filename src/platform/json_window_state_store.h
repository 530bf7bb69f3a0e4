#pragma once
// Window states in ".window-state.json" in the configuration folder: one JSON
// object with a member per window label. Saving one window keeps the others; a
// file that cannot be read as such is replaced on the next save. Any thread.
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/window_state.h"

namespace varnel::platform {

class JsonWindowStateStore final : public WindowStateStore {
public:
    explicit JsonWindowStateStore(std::filesystem::path file) : file_(std::move(file)) {}
    // <configuration folder>/.window-state.json
    static ServiceResult<std::unique_ptr<JsonWindowStateStore>> for_current_user();

    ServiceResult<std::optional<WindowState>> load(std::string_view label) override;
    ServiceResult<void> save(std::string_view label, const WindowState& state) override;

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::mutex mutex_;
};

}  // namespace varnel::platform
