#pragma once
// The X11 CLIPBOARD selection. Both calls are made by task threads; on the Qt main
// thread itself they answer an error. A write goes through QClipboard on the main
// thread, which must stay free afterwards: the X server asks the owner for the
// text each time another program pastes. A read asks the owner over a connection
// of its own, on the calling thread, so that an owner that never answers holds up
// that thread alone, for at most the read's wait, and is reported as a time-out.
#include <chrono>

#include "platform/clipboard.h"

namespace varnel::platform {

class QtClipboard final : public Clipboard {
public:
    explicit QtClipboard(std::chrono::milliseconds read_wait = std::chrono::seconds(5)) : read_wait_(read_wait) {}
    ServiceResult<std::string> read_text() override;
    ServiceResult<void> write_text(std::string_view text) override;

private:
    std::chrono::milliseconds read_wait_;
};

}  // namespace varnel::platform
