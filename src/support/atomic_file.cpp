/*
 * Writes the bytes under a temporary name beside the target, so that the rename stays within one
 * folder and swaps the file in one step. After the first failure the remaining steps are skipped,
 * its error is kept, and the temporary file is removed at the end.
 */
#include "support/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace varnel::support {

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// A write may take only part of the bytes, so the loop goes on with the rest, and a call
// interrupted by a signal is repeated.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(AppError::io(ec));

    std::string temp = path.string() + ".tmp-XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(AppError::io(last_error()));
    // Flushed before the rename, so the target's name does not come to stand for data still
    // unwritten.
    bool ok = write_all(fd, bytes) && ::fsync(fd) == 0;
    // Taken at once, because the close below may overwrite errno.
    std::error_code write_error = ok ? std::error_code() : last_error();
    if (::close(fd) != 0 && ok) {
        ok = false;
        write_error = last_error();
    }
    // mkostemp creates the file 0600; the target gets the usual mode for user files.
    if (ok && ::chmod(temp.c_str(), 0644) != 0) {
        ok = false;
        write_error = last_error();
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        write_error = last_error();
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return std::unexpected(AppError::io(write_error));
    }
    return {};
}

}  // namespace varnel::support
