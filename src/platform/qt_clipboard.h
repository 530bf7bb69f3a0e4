#pragma once
// The X11 CLIPBOARD selection through QClipboard. Both calls are made by task
// threads and run on the Qt main thread; on the main thread itself they answer an
// error. The main thread must stay free after a write: the X server asks the owner
// for the text each time another program pastes.
#include "platform/clipboard.h"

namespace varnel::platform {

class QtClipboard final : public Clipboard {
public:
    ServiceResult<std::string> read_text() override;
    ServiceResult<void> write_text(std::string_view text) override;
};

}  // namespace varnel::platform
