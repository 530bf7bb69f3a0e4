#include "base/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>

#include "base/utf8.h"

namespace varnel::base {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

AppError os_error(int code) { return AppError::io(std::error_code(code, std::generic_category())); }

// Only regular files (links to them included) are read: a FIFO, a device or a
// link to standard input could block start-up or never end. A folder keeps the
// system's own error.
Result<void> check_regular(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error(EISDIR));
    return std::unexpected(AppError::io_other("InvalidInput", "not a regular file"));
}

}  // namespace

Result<std::string> read_text_file(const std::filesystem::path& path, std::size_t max_bytes) {
    // Looked at before opening (opening a device can have effects of its own)
    // and again after, on what was opened.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(os_error(errno));
    if (auto regular = check_regular(st); !regular) return std::unexpected(regular.error());
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return std::unexpected(os_error(errno));
    if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error(errno));
    if (auto regular = check_regular(st); !regular) return std::unexpected(regular.error());
    std::string data;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error(errno));
        }
        if (n == 0) break;
        if (data.size() + static_cast<std::size_t>(n) > max_bytes) {
            return std::unexpected(
                AppError::io_other("InvalidData", fmt::format("file is larger than {} bytes", max_bytes)));
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    if (!utf8::is_valid(data)) {
        return std::unexpected(AppError::io_other("InvalidData", "file is not valid UTF-8"));
    }
    return data;
}

}  // namespace varnel::base
