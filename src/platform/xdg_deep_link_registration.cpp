#include "platform/xdg_deep_link_registration.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/atomic_file.h"
#include "platform/desktop_entry.h"
#include "platform/xdg_paths.h"

namespace varnel::platform {

namespace {

constexpr std::string_view kDesktopId = "varnel-url-handler.desktop";
constexpr std::string_view kMime = "x-scheme-handler/varnel";

ServiceResult<std::string> read_if_present(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::string();
    std::ifstream in(path, std::ios::binary);
    if (!in) return service_error(fmt::format("cannot read {}", path.string()));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ServiceResult<void> write(const std::filesystem::path& path, std::string_view text) {
    auto written = base::write_file_atomically(path, text, base::MissingFolders::Create);
    if (!written) return service_error(fmt::format("cannot write {}: {}", path.string(), written.error().text()));
    return {};
}

// Whether every opener reads the path unchanged as one word: the generic xdg-open
// splits Exec at blanks and expands glob characters, whatever its quotes say.
bool plain_path(std::string_view path) {
    for (char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     std::string_view("/._-+,@").find(c) != std::string_view::npos;
        if (!plain) return false;
    }
    return true;
}

// Points `link` at `target`, replacing whatever link was there in one step.
ServiceResult<void> refresh_link(const std::filesystem::path& link, const std::filesystem::path& target) {
    std::error_code ec;
    if (std::filesystem::is_symlink(link, ec) && std::filesystem::read_symlink(link, ec) == target && !ec) return {};
    std::filesystem::create_directories(link.parent_path(), ec);
    if (ec) return service_error(fmt::format("cannot create {}: {}", link.parent_path().string(), ec.message()));
    auto staged = link;
    staged += fmt::format(".new-{}", ::getpid());
    std::filesystem::remove(staged, ec);
    if (::symlink(target.c_str(), staged.c_str()) != 0 || ::rename(staged.c_str(), link.c_str()) != 0) {
        int error = errno;
        std::filesystem::remove(staged, ec);
        return service_error(fmt::format("cannot link {}: {}", link.string(), std::strerror(error)));
    }
    return {};
}

}  // namespace

ServiceResult<DeepLinkRegistration> register_deep_link_handler(const std::filesystem::path& executable,
                                                               const std::filesystem::path& data_home,
                                                               const std::filesystem::path& config_home) {
    DeepLinkRegistration where{data_home / "applications" / kDesktopId, config_home / "mimeapps.list", executable};
    // A program in a folder such as "My Projects" is started through a link.
    if (!plain_path(executable.string())) {
        auto link = data_home / "varnel" / "varnel";
        if (plain_path(link.string())) {
            if (auto linked = refresh_link(link, executable); !linked) return std::unexpected(linked.error());
            where.launcher = link;
        }
    }
    auto exec = desktop_exec_argument(where.launcher.string());
    if (!exec) return std::unexpected(exec.error());
    std::string entry = fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Varnel\n"
        "Comment=Opens varnel links in Varnel\n"
        "Exec={} %u\n"
        "Terminal=false\n"
        "NoDisplay=true\n"
        "MimeType={};\n",
        *exec, kMime);
    if (auto done = write(where.desktop_entry, entry); !done) return std::unexpected(done.error());

    auto mimeapps = read_if_present(where.mimeapps);
    if (!mimeapps) return std::unexpected(mimeapps.error());
    if (auto done = write(where.mimeapps, with_default_application(*mimeapps, kMime, kDesktopId)); !done) {
        return std::unexpected(done.error());
    }
    return where;
}

ServiceResult<DeepLinkRegistration> register_deep_link_handler_for_current_user() {
    auto executable = current_executable();
    if (!executable) return std::unexpected(executable.error());
    auto data = data_home();
    if (!data) return std::unexpected(data.error());
    auto config = config_home();
    if (!config) return std::unexpected(config.error());
    return register_deep_link_handler(*executable, *data, *config);
}

}  // namespace varnel::platform
