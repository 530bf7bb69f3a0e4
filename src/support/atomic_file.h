#pragma once
// Whole-file writes that never leave a truncated file behind: the bytes go to a
// temporary file in the same folder, which is flushed and renamed over the target.
#include <filesystem>
#include <string_view>

#include "transforms/error.h"

namespace varnel::support {

// Creates missing parent folders. On failure the old file, if any, is unchanged.
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace varnel::support
