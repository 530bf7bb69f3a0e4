#pragma once
// The descriptor is built on a thread of its own with an 8 MiB stack, while the
// main thread waits for it and keeps the stack the system gave it.
#include <functional>
#include <string>
#include <variant>

#include "shell/descriptor.h"

namespace varnel::shell {

inline constexpr std::size_t kDescriptorThreadStack = 8 * 1024 * 1024;

// The thread could not be created: the operating system's error text.
struct ThreadStartFailed {
    std::string error;
};
// The body ended abnormally (an exception), so no descriptor exists.
struct DescriptorPanicked {};

using DescriptorOutcome = std::variant<AppDescriptor, ThreadStartFailed, DescriptorPanicked>;

// The thread's body: builds the descriptor.
AppDescriptor descriptor_thread_body();

// Runs `body` on a new thread with `stack_size` bytes of stack and waits for it.
DescriptorOutcome build_descriptor_on_thread(const std::function<AppDescriptor()>& body,
                                             std::size_t stack_size = kDescriptorThreadStack);

}  // namespace varnel::shell
