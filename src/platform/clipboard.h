#pragma once
// The clipboard as text only.
#include <string>
#include <string_view>

#include "platform/service_result.h"

namespace varnel::platform {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // The clipboard's text as UTF-8, ending before its first NUL character. A
    // clipboard without text (empty, or only an image) is an error.
    virtual ServiceResult<std::string> read_text() = 0;
    // Replaces the clipboard's content with the text and nothing else.
    virtual ServiceResult<void> write_text(std::string_view text) = 0;
};

}  // namespace varnel::platform
