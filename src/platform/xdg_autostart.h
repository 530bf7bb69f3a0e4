#pragma once
// Start at login as an XDG autostart entry: <config home>/autostart/varnel.desktop,
// whose Exec line is the program's path and nothing else.
#include <filesystem>

#include "platform/autostart.h"

namespace varnel::platform {

class XdgAutostart final : public StartAtLogin {
public:
    XdgAutostart(std::filesystem::path config_home, std::filesystem::path executable)
        : entry_(std::move(config_home) / "autostart" / "varnel.desktop"), executable_(std::move(executable)) {}
    // From $XDG_CONFIG_HOME (or ~/.config) and the running program's own file.
    static ServiceResult<XdgAutostart> for_current_user();

    ServiceResult<void> enable() override;
    ServiceResult<void> disable() override;
    ServiceResult<bool> is_enabled() override;

    const std::filesystem::path& entry_path() const { return entry_; }

private:
    std::filesystem::path entry_;
    std::filesystem::path executable_;
};

}  // namespace varnel::platform
