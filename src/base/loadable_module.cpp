/*
 * Opens shared modules and fetches their function tables. load() looks the file up in a
 * process-wide map, opens it on the first request, then calls its entry with this program's
 * version, the table name and the log callbacks. The lock covers the map and the opening, not the
 * entry call.
 */
#include "base/loadable_module.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <system_error>

#include "base/version.h"

namespace varnel::base::modules {
namespace {

// Static storage matters: ModuleLog keeps the pointer it is given.
const Host kHost{
    [](std::string_view target, log::Level level) { return log::enabled(target, level); },
    [](std::string_view target, log::Level level, std::string_view message) { log::write(target, level, message); },
};

// A null handle marks a failed opening, with the reason in `error`.
struct Opened {
    void* handle = nullptr;
    std::string error;
};

// The modules opened so far, by file name; entries are never removed.
std::mutex& opened_lock() {
    static std::mutex lock;
    return lock;
}
std::map<std::string, Opened, std::less<>>& opened() {
    static std::map<std::string, Opened, std::less<>> modules;
    return modules;
}

Opened open_module(std::string_view file) {
    std::filesystem::path path = program_folder() / file;
    // Without a folder the path would be a bare file name, which dlopen looks for in the system's
    // library search path.
    if (path.is_relative()) return {nullptr, std::string(file) + ": the program's folder is unknown"};
    // Every symbol now (a broken module fails here, not halfway through a call),
    // and private to the module.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return {nullptr, why ? why : path.string() + ": cannot be opened"};
    }
    return {handle, {}};
}

}  // namespace

std::filesystem::path program_folder() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::expected<const void*, std::string> load(std::string_view file, std::string_view name) {
    void* handle = nullptr;
    {
        std::lock_guard guard(opened_lock());
        auto& modules = opened();
        auto it = modules.find(file);
        // A failed opening is stored as well, so later calls report the same error without another
        // try.
        if (it == modules.end()) it = modules.emplace(std::string(file), open_module(file)).first;
        if (!it->second.handle) return std::unexpected("module " + std::string(file) + " not loaded: " + it->second.error);
        // The handle stays valid after the lock is released because modules are not closed.
        handle = it->second.handle;
    }
    auto entry = reinterpret_cast<Entry>(dlsym(handle, kEntrySymbol));
    if (!entry) return std::unexpected("module " + std::string(file) + " has no entry");
    const void* table = entry(kVersion.data(), std::string(name).c_str(), &kHost);
    if (!table) {
        return std::unexpected("module " + std::string(file) + " does not match this program (" + std::string(name) +
                               ", version " + std::string(kVersion) + ")");
    }
    return table;
}

}  // namespace varnel::base::modules
