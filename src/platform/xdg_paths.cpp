#include "platform/xdg_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

namespace varnel::platform {

namespace {

std::filesystem::path absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return value;
}

ServiceResult<std::filesystem::path> home_based(const char* variable, const char* fallback) {
    if (auto path = absolute_env(variable); !path.empty()) return path;
    auto home = absolute_env("HOME");
    if (home.empty()) return service_error(fmt::format("neither {} nor HOME is set", variable));
    return home / fallback;
}

}  // namespace

ServiceResult<std::filesystem::path> config_home() { return home_based("XDG_CONFIG_HOME", ".config"); }

ServiceResult<std::filesystem::path> data_home() { return home_based("XDG_DATA_HOME", ".local/share"); }

ServiceResult<std::filesystem::path> varnel_config_dir() {
    auto base = config_home();
    if (!base) return base;
    return *base / "Varnel";
}

ServiceResult<void> ensure_private_dir(const std::filesystem::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return service_error(fmt::format("cannot create {}: {}", dir.string(), std::strerror(errno)));
    }
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0) {
        return service_error(fmt::format("cannot inspect {}: {}", dir.string(), std::strerror(errno)));
    }
    if (!S_ISDIR(info.st_mode)) return service_error(fmt::format("{} is not a folder", dir.string()));
    if (info.st_uid != ::getuid()) return service_error(fmt::format("{} belongs to another user", dir.string()));
    if ((info.st_mode & 077) != 0) return service_error(fmt::format("{} is open to other users", dir.string()));
    return {};
}

ServiceResult<std::filesystem::path> private_runtime_dir() {
    // Not $XDG_RUNTIME_DIR itself: a start from a shell without it would look
    // elsewhere than the running instance did.
    std::filesystem::path session = fmt::format("/run/user/{}", ::getuid());
    struct stat info {};
    bool session_usable = ::lstat(session.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                          info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
    std::filesystem::path dir =
        session_usable ? session / "varnel" : std::filesystem::path(fmt::format("/tmp/varnel-{}", ::getuid()));
    auto made = ensure_private_dir(dir);
    if (!made) return std::unexpected(made.error());
    return dir;
}

std::string display_folder_name(std::string_view display) {
    std::string_view host, number = display;
    if (auto colon = display.rfind(':'); colon != std::string_view::npos) {
        host = display.substr(0, colon);
        number = display.substr(colon + 1);
    }
    number = number.substr(0, number.find('.'));  // the screen does not matter
    std::string name = "display-";
    auto append = [&](std::string_view part) {
        for (char c : part) {
            bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                         c == '-';
            name += plain ? c : '_';
        }
    };
    if (!host.empty() && host != "unix") {
        append(host);
        name += '-';
    }
    append(number);
    return name;
}

ServiceResult<std::filesystem::path> instance_runtime_dir() {
    auto base = private_runtime_dir();
    if (!base) return base;
    const char* display = std::getenv("DISPLAY");
    std::filesystem::path dir = *base / display_folder_name(display != nullptr ? display : "");
    auto made = ensure_private_dir(dir);
    if (!made) return std::unexpected(made.error());
    return dir;
}

ServiceResult<std::filesystem::path> current_executable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return service_error("cannot find the program's own file: " + ec.message());
    return path;
}

}  // namespace varnel::platform
