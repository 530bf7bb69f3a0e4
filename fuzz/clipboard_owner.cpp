// The clipboard reader against a hostile owner: the input plays the program that
// holds the selection. Front to back it says how the owner answers each request
// of the reader:
//   a conversion:  0 silence, 1 refusal, anything else an answer (a property follows)
//   an INCR piece: 0 silence, anything else the next piece (a property follows)
//   a property:    type (modulo the five types), format (modulo 4: none, 8, 16,
//                  32 bits), a size byte (1: a property larger than the text cap),
//                  a 16-bit little-endian length, then that many bytes.
// The display's part is played as Xlib plays it (reads from a 32-bit offset, the
// bytes still unread, 32-bit items handed over as longs), but a read returns at
// most 1 KiB rather than 4 MiB, so that fuzz-sized properties take several reads.
// When the input runs out the owner falls silent.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "backends/x11_clipboard_reader_protocol.h"
#include "base/utf8.h"
#include "fuzz_input.h"

namespace {

using namespace varnel::platform;
using namespace varnel::platform::selection;

constexpr std::size_t kReadBytes = 1024;

class HostileOwner final : public Owner {
public:
    explicit HostileOwner(std::string_view script) : script_(script) {}

    ServiceResult<bool> convert(Target) override {
        int answer = next();
        if (answer <= 0) return service_error("silent");
        if (answer == 1) return false;
        set_property();
        return true;
    }

    ServiceResult<Piece> read_property(long offset) override {
        if (!present_) return Piece{};  // no property: type None, format 0
        std::size_t unit = format_ / 8;
        std::size_t total = (data_.size() + padding_) / unit * unit;
        std::size_t start = static_cast<std::size_t>(offset) * 4;
        if (offset < 0 || start > total) return service_error("BadValue");
        std::size_t end = std::min(total, start + kReadBytes);
        std::size_t items = (end - start) / unit;
        std::size_t taken = items * unit;
        held_ = start < data_.size() ? data_.substr(start, taken) : std::string();
        held_.resize(taken, '\0');  // the part past the input reads as zeros
        if (format_ == 32) {  // Xlib widens each 32-bit item to a long
            std::string wide;
            for (std::size_t i = 0; i < held_.size(); i += 4) {
                wide += held_.substr(i, 4);
                wide.append(sizeof(long) - 4, '\0');
            }
            held_ = std::move(wide);
        }
        return Piece{type_, static_cast<int>(format_), items, total - start - items * unit, held_};
    }

    void delete_property() override { present_ = false; }

    ServiceResult<void> await_piece() override {
        if (next() <= 0) return service_error("silent");
        set_property();
        return {};
    }

private:
    int next() {
        if (script_.empty()) return -1;
        auto c = static_cast<unsigned char>(script_.front());
        script_.remove_prefix(1);
        return c;
    }

    void set_property() {
        int type = std::max(next(), 0), format = std::max(next(), 0), size = next();
        int low = std::max(next(), 0), high = std::max(next(), 0);
        std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(low | high << 8), script_.size());
        type_ = static_cast<Type>(type % 5);
        constexpr std::size_t kFormats[] = {0, 8, 16, 32};
        format_ = kFormats[format % 4];
        present_ = format_ != 0;
        data_ = std::string(script_.substr(0, length));
        script_.remove_prefix(length);
        padding_ = size == 1 ? kMaxText + 1 : 0;
    }

    std::string_view script_;
    bool present_ = false;
    Type type_ = Type::Other;
    std::size_t format_ = 0;
    std::string data_;
    std::size_t padding_ = 0;
    std::string held_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    varnel::fuzz::quiet_log();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HostileOwner owner(varnel::fuzz::text_of(data, size));
    auto text = read_text(owner);
    if (text && (!varnel::base::utf8::is_valid(*text) || text->find('\0') != std::string::npos ||
                 text->size() > kMaxText)) {
        std::fprintf(stderr, "the reader answered text that is not clean UTF-8 within the cap\n");
        std::abort();
    }
    return 0;
}
