#pragma once
// The clipboard as keytrial uses it: one UTF-8 text in, one UTF-8 text out.
#include <expected>
#include <string>
#include <string_view>

namespace keytrial {

enum class ClipboardErrorKind {
    ContentNotAvailable,
    ClipboardNotSupported,
    ClipboardOccupied,
    ConversionFailure,
    Unknown,
};

struct ClipboardError {
    ClipboardErrorKind kind = ClipboardErrorKind::Unknown;
    std::string detail;  // the system's description, for Unknown only
};

// The kind followed by its explanation in double quotes, as the failure report shows it.
std::string describe(const ClipboardError& error);

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces the whole clipboard with one text.
    virtual std::expected<void, ClipboardError> set_text(std::string_view text) = 0;
    virtual std::expected<std::string, ClipboardError> get_text() = 0;
};

}  // namespace keytrial
