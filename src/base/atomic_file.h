#pragma once
// Replacing a file's whole content so that neither a crash nor a full disk can
// leave it cut short: the bytes go to a new file in the same folder, are flushed
// to the disk, and the new file is then renamed over the old one. Readers see the
// old content or the new, never a part.
#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace varnel::base {

// Writes `bytes` as the whole content of `path`, creating the file when it is
// missing. On failure (an Io error) the temporary file is removed and the old
// file is left as it was. A missing folder is an error unless `folders` says to
// create it. A symbolic link at `path` is followed: its target is replaced and the
// link stays. The new file keeps the old one's permission bits; a first file gets
// 0666 less the umask.
enum class MissingFolders { Fail, Create };
Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                                   MissingFolders folders = MissingFolders::Fail);

}  // namespace varnel::base
