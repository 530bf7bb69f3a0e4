/*
 * Looks up windows and requests exit through the shared context; exit does nothing while no exit
 * function is set.
 */
#include "shell/app_handle.h"

namespace varnel::shell {

Window* AppHandle::get_window(std::string_view label) const {
    auto it = context_->windows.find(label);
    return it == context_->windows.end() ? nullptr : it->second;
}

void AppHandle::exit(int code) const {
    if (context_->exit) context_->exit(code);
}

}  // namespace varnel::shell
