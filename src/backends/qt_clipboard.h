#pragma once
// The X11 CLIPBOARD selection. Both calls are made by task threads; on the Qt main
// thread itself they answer an error. A write hands the text to a selection owner
// with a connection and thread of its own (X11ClipboardOwner, started on the first
// write), which answers other programs' pastes for as long as the text stays on the
// clipboard. A read asks the owner over a connection of its own, on the calling
// thread, so that an owner that never answers holds up that thread alone, for at
// most the read's wait, and is reported as a time-out. Reading our own text back
// goes the same way: the owner's thread answers it.
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/clipboard.h"

namespace varnel::platform {

class X11ClipboardOwner;

class QtClipboard final : public Clipboard {
public:
    explicit QtClipboard(std::chrono::milliseconds read_wait = std::chrono::seconds(5));
    ~QtClipboard() override;
    ServiceResult<std::string> read_text() override;
    ServiceResult<void> write_text(std::string_view text) override;

private:
    std::chrono::milliseconds read_wait_;
    std::mutex owner_mutex_;
    std::unique_ptr<X11ClipboardOwner> owner_;
};

}  // namespace varnel::platform
