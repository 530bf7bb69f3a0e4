// Loading and saving config.json.
#include <sys/stat.h>

#include <fmt/format.h>

#include <filesystem>

#include "base/atomic_file.h"
#include "base/debug_text.h"
#include "base/logging.h"
#include "base/text_file.h"
#include "config/config_json.h"
#include "config/paths.h"
#include "config/records.h"
#include "formats/json_reader.h"

namespace varnel::config {

namespace {

constexpr std::string_view kLogTarget = "varnel::config";
// Far above any real configuration; a larger file is treated as unreadable.
constexpr std::size_t kMaxConfigBytes = 64 * 1024 * 1024;

// Carries the read error in two forms, the message for display and a debug text that spells out
// the position, such as "line: 3, column: 7".
AppError json_error(const formats::ReadError& error) {
    std::string debug = fmt::format("Error({}, line: {}, column: {})", base::debug_quote(error.message),
                                    error.position.line, error.position.column);
    return AppError::json({formats::json_error_text(error), std::move(debug), nullptr});
}

// Whether the file's metadata can be read: only then is it read, and never written.
bool file_exists(const std::filesystem::path& path) {
    // stat follows symbolic links, so a link whose target is gone counts as no file, while a
    // directory of that name counts as existing.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Defaults are used only when no file is found. A file that is too large, unreadable or malformed
// returns its error instead, so the user's settings are not replaced by defaults.
Result<AppConfig> AppConfig::load() {
    auto path = config_file_path();
    if (!path) return std::unexpected(path.error());
    if (file_exists(*path)) {
        auto text = base::read_text_file(*path, kMaxConfigBytes);
        if (!text) return std::unexpected(text.error());
        auto config = parse_app_config(*text);
        if (!config) return std::unexpected(json_error(config.error()));
        // Moves the record out of the expected; returning *config alone would copy all its maps.
        return std::move(*config);
    }
    log::info(kLogTarget, "No config file found, creating defaults");
    AppConfig defaults;
    if (auto saved = defaults.save(); !saved) return std::unexpected(saved.error());
    return defaults;
}

// Each step returns its error at once, so the file is written only after the folder is known to
// exist.
Result<void> AppConfig::save() const {
    auto dir = config_dir();
    if (!dir) return std::unexpected(dir.error());
    auto path = config_file_path();
    if (!path) return std::unexpected(path.error());
    std::error_code ec;
    // The overload with an error code reports failure without throwing. A folder that already
    // exists is no error, so this can run on every save.
    std::filesystem::create_directories(*dir, ec);
    if (ec) return std::unexpected(AppError::io(ec));
    // The whole text is built in memory before the write starts. A failed write returns here, so
    // the debug line below stands only for completed saves.
    if (auto written = base::write_file_atomically(*path, config_file_text(*this)); !written) return written;
    log::debug(kLogTarget, "Saved config to {}", base::debug_quote(path->string()));
    return {};
}

}  // namespace varnel::config
