/*
 * Works out the folders from the environment, with the password database as a fallback for the
 * home folder. config_file_path builds on config_dir, so both follow the same choice. Nothing is
 * cached: each call reads the environment again.
 */
#include "config/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace varnel::config {

namespace {

// An environment variable that holds an absolute path (relative ones are ignored,
// as the XDG rules say).
std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so the next source is tried.
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> home_from_passwd() {
    // sysconf gives -1 when it has no size to suggest, and then 16384 bytes are used.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry is reported as success with a null result, so both have to be
    // tested.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    if (!found->pw_dir || found->pw_dir[0] != '/') return std::nullopt;
    // pw_dir points into the local buffer, so the path must take its copy before the function
    // returns.
    return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> user_config_home() {
    // XDG_CONFIG_HOME is used as it is: /srv/conf leads to /srv/conf/Varnel, while HOME=/home/ana
    // alone leads to /home/ana/.config/Varnel.
    if (auto xdg = absolute_env("XDG_CONFIG_HOME")) return xdg;
    auto home = absolute_env("HOME");
    if (!home) home = home_from_passwd();
    if (!home) return std::nullopt;
    return *home / ".config";
}

}  // namespace

Result<std::filesystem::path> config_dir() {
    auto base = user_config_home();
    if (!base) return std::unexpected(AppError::config("Could not find config directory"));
    return *base / "Varnel";
}

Result<std::filesystem::path> home_dir() {
    auto home = absolute_env("HOME");
    if (!home) home = home_from_passwd();
    if (!home) return std::unexpected(AppError::config("Could not find the home directory"));
    return *home;
}

Result<std::filesystem::path> config_file_path() {
    auto dir = config_dir();
    if (!dir) return std::unexpected(dir.error());
    return *dir / "config.json";
}

}  // namespace varnel::config
