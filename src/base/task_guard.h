#pragma once
// The exception boundary of a task: whatever a library or an allocation throws
// inside a call becomes that call's error instead of ending the program. Every
// place where work starts on a thread of its own (a task, a hotkey press, a
// command) runs its body through `run_guarded`.
#include <exception>
#include <type_traits>
#include <utility>

#include "base/error.h"

namespace varnel::base {

// The error an escaped exception becomes: "Not enough memory to finish" for a
// failed allocation, "Unexpected internal error" for anything else. The
// exception's own text is logged at debug level only, since library texts may
// quote the input.
AppError error_from_exception(std::exception_ptr error);

template <typename T>
struct is_result : std::false_type {};
template <typename T>
struct is_result<Result<T>> : std::true_type {};

// Calls `fn`, which returns a Result<T>; an exception it lets escape comes back
// as the error of that Result.
template <typename F>
auto run_guarded(F&& fn) -> std::invoke_result_t<F> {
    static_assert(is_result<std::invoke_result_t<F>>::value, "run_guarded needs a callable returning Result<T>");
    try {
        return std::forward<F>(fn)();
    } catch (...) {
        return std::unexpected(error_from_exception(std::current_exception()));
    }
}

}  // namespace varnel::base
