#include "platform/xdg_autostart.h"

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/text_file.h"
#include "platform/desktop_entry.h"
#include "platform/xdg_paths.h"

namespace varnel::platform {

namespace {

// Far more than any desktop entry; a larger file is not read whole.
constexpr std::size_t kMaxEntryBytes = 1 << 20;

}  // namespace

ServiceResult<XdgAutostart> XdgAutostart::for_current_user() {
    auto home = config_home();
    if (!home) return std::unexpected(home.error());
    auto executable = current_executable();
    if (!executable) return std::unexpected(executable.error());
    return XdgAutostart(*home, *executable);
}

ServiceResult<void> XdgAutostart::enable() {
    auto exec = desktop_exec_argument(executable_.string());
    if (!exec) return std::unexpected(exec.error());
    std::string entry = fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Varnel\n"
        "Comment=A clipboard transformation tool\n"
        "Exec={}\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n",
        *exec);
    auto written = base::write_file_atomically(entry_, entry, base::MissingFolders::Create);
    if (!written) return service_error(written.error().text());
    return {};
}

ServiceResult<void> XdgAutostart::disable() {
    std::error_code ec;
    std::filesystem::remove(entry_, ec);
    if (ec) return service_error(fmt::format("cannot remove {}: {}", entry_.string(), ec.message()));
    return {};
}

ServiceResult<bool> XdgAutostart::is_enabled() {
    std::error_code ec;
    bool present = std::filesystem::is_regular_file(entry_, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        return service_error(fmt::format("cannot inspect {}: {}", entry_.string(), ec.message()));
    }
    if (!present) return false;
    auto text = base::read_text_file(entry_, kMaxEntryBytes);
    if (!text) return service_error(fmt::format("cannot read {}: {}", entry_.string(), text.error().text()));
    return autostart_entry_active(*text);
}

}  // namespace varnel::platform
