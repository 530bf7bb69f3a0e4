#pragma once
// Where the program keeps its files: the configuration folder "Varnel" in the
// user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
#include <filesystem>

#include "base/error.h"

namespace varnel::config {

// The configuration folder, or the Config error "Could not find config directory"
// when no home can be found. Creates nothing and touches no file.
Result<std::filesystem::path> config_dir();

// The user's home folder: $HOME when it is absolute, else the password entry's.
Result<std::filesystem::path> home_dir();

// `config.json` in the configuration folder; an error of config_dir passes through.
Result<std::filesystem::path> config_file_path();

}  // namespace varnel::config
