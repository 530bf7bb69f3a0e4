/*
 * Reads a file into memory in chunks, enforcing the size cap as bytes arrive, then checks the
 * whole text as UTF-8 at the end. A descriptor guard closes the file on every return path.
 */
#include "support/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>

#include "support/utf8.h"

namespace varnel::support {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

AppError os_error(int code) { return AppError::io(std::error_code(code, std::generic_category())); }

}  // namespace

Result<std::string> read_text_file(const std::filesystem::path& path, std::size_t max_bytes) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return std::unexpected(os_error(errno));
    std::string data;
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error(errno));
        }
        if (n == 0) break;
        // Tested before appending, so data never outgrows max_bytes; a file of exactly that size
        // passes.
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

}  // namespace varnel::support
