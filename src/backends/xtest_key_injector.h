#pragma once
// Synthetic keys through the XTest extension, each session on a display connection
// of its own.
#include <string>

#include "platform/key_injector.h"

namespace varnel::platform {

class XTestKeyInjector final : public KeyInjector {
public:
    // `display_name` empty: $DISPLAY.
    explicit XTestKeyInjector(std::string display_name = {}) : display_name_(std::move(display_name)) {}
    ServiceResult<std::unique_ptr<KeyboardSession>> open() override;

private:
    std::string display_name_;
};

}  // namespace varnel::platform
