/*
 * Writes the new content to a randomly named temporary file beside the real target, gives it the
 * old permission bits, flushes and closes it, and then renames it. The flush must come before the
 * rename, or a crash could leave the new name on content that never reached the disk. An error at
 * any step returns at once, and the temporary's destructor cleans up.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <random>
#include <string>

namespace varnel::base {

namespace {

namespace fs = std::filesystem;

AppError os_error(int code) { return AppError::io(std::error_code(code, std::generic_category())); }

// The file that a write to `path` must replace: the target of a symbolic link,
// so that a linked configuration file stays linked.
fs::path file_to_replace(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    // Follows a whole chain of links: a to b to c gives c. The temporary is then made in c's
    // folder, as a rename cannot cross file systems.
    fs::path target = fs::canonical(path, ec);
    return ec ? path : target;
}

std::string random_suffix() {
    // One engine for each thread, so no lock is needed.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return fmt::format("{:016x}", engine());
}

// A new file next to the one it will replace; removed again unless committed.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    // For "conf/app.toml" the name is "conf/.app.toml.tmp-" and 16 hex digits. A bare file name
    // uses the current folder.
    Result<void> create(const fs::path& beside) {
        fs::path folder = beside.has_parent_path() ? beside.parent_path() : fs::path(".");
        std::string stem = "." + beside.filename().string() + ".tmp-";
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::path candidate = folder / (stem + random_suffix());
            int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd >= 0) {
                fd_ = fd;
                path_ = std::move(candidate);
                return {};
            }
            // O_EXCL refuses a name that exists, and only then is another tried; other errors
            // would come back with each new name.
            if (errno != EEXIST) return std::unexpected(os_error(errno));
        }
        return std::unexpected(os_error(EEXIST));
    }

    Result<void> write_all(std::string_view bytes) {
        while (!bytes.empty()) {
            // write may take fewer bytes than asked: if it takes 4 of 10, the next round goes on
            // with the other 6.
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(os_error(errno));
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }

    Result<void> take_mode_of(const fs::path& old_file) {
        struct stat st {};
        // With no regular file to copy from, the mode given at creation stays.
        if (::stat(old_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
        if (::fchmod(fd_, st.st_mode & 07777) != 0) return std::unexpected(os_error(errno));
        return {};
    }

    Result<void> flush_and_close() {
        if (::fsync(fd_) != 0) return std::unexpected(os_error(errno));
        int fd = fd_;
        // Cleared before close, so that the destructor does not close the number again after a
        // failure, when another thread may already have it.
        fd_ = -1;
        if (::close(fd) != 0) return std::unexpected(os_error(errno));
        return {};
    }

    Result<void> rename_over(const fs::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) return std::unexpected(os_error(errno));
        // The temporary name is gone after the rename; an empty path tells the destructor that
        // nothing is left to remove.
        path_.clear();
        return {};
    }

private:
    int fd_ = -1;
    fs::path path_;
};

// Makes the rename itself durable. The new content is already in place when this
// fails, so a failure is not reported.
void flush_folder(const fs::path& file) {
    fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Result<void> write_file_atomically(const fs::path& path, std::string_view bytes, MissingFolders folders) {
    if (folders == MissingFolders::Create && path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return std::unexpected(AppError::io(ec));
    }
    fs::path target = file_to_replace(path);
    // Lives until the function returns, so each early return below removes the temporary file.
    TempFile temp;
    if (auto ok = temp.create(target); !ok) return ok;
    if (auto ok = temp.write_all(bytes); !ok) return ok;
    if (auto ok = temp.take_mode_of(target); !ok) return ok;
    if (auto ok = temp.flush_and_close(); !ok) return ok;
    if (auto ok = temp.rename_over(target); !ok) return ok;
    flush_folder(target);
    return {};
}

}  // namespace varnel::base
