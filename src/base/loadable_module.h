#pragma once
// The code that needs the network or the media libraries lives in shared modules
// (varnel-net.so, varnel-media.so) that the program opens on first use, so that a
// process that never sends a request or draws a picture never loads those
// libraries and their dependencies. A module lies beside the program file (found
// through /proc/self/exe) and exports one entry, `varnel_module_entry`, that hands
// out its tables of functions by name. The tables are declared by the layer that
// calls them (base/http_transport.h, media_api/image_module.h,
// transforms/builtin/media_module.h); a module and its program come from one build.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/logging.h"

namespace varnel::base::modules {

// What every module receives from the program: its log, so that module records
// pass the program's filter and sink.
struct Host {
    bool (*log_enabled)(std::string_view target, log::Level level);
    void (*log_write)(std::string_view target, log::Level level, std::string_view message);
};

// The entry: the table `name` for a program of `version`, or null when the module
// has no such table or was built for another version.
using Entry = const void* (*)(const char* version, const char* name, const Host* host);
inline constexpr const char* kEntrySymbol = "varnel_module_entry";

// The folder of the running program file.
std::filesystem::path program_folder();

// The table `name` of the module `file` in the program's folder. The module is
// opened once per process and stays open; a failure is remembered too. The error
// names the module and says why ("... cannot open shared object file ...").
std::expected<const void*, std::string> load(std::string_view file, std::string_view name);

template <typename Table>
std::expected<const Table*, std::string> table(std::string_view file, std::string_view name) {
    auto found = load(file, name);
    if (!found) return std::unexpected(std::move(found.error()));
    return static_cast<const Table*>(*found);
}

}  // namespace varnel::base::modules
