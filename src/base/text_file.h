#pragma once
// Reading a whole file as UTF-8 text, with a size limit so that an outsized file
// in the configuration folder cannot exhaust memory.
#include <cstddef>
#include <filesystem>
#include <string>

#include "base/error.h"

namespace varnel::base {

// The file's bytes; an Io error when it cannot be read (a folder included), is
// not a regular file (a FIFO, a device), is larger than `max_bytes`, or is not
// valid UTF-8.
Result<std::string> read_text_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace varnel::base
