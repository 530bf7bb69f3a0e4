/*
 * Rethrows a captured exception to sort it by type and turn it into a transform error.
 */
#include "base/task_guard.h"

#include <new>
#include <stdexcept>

#include "base/logging.h"
#include "base/size_caps.h"

namespace varnel::base {

namespace {

constexpr std::string_view kLogTarget = "varnel::base::tasks";

}  // namespace

// `error` must hold an exception. The specific handlers have to stay ahead of `std::exception`,
// their common base, which would otherwise catch them first.
AppError error_from_exception(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const OutputTooLarge& e) {
        // The one exception text passed on, since it is built from a fixed word and the limit.
        return AppError::transform(e.what());
    } catch (const std::bad_alloc&) {
        return AppError::transform("Not enough memory to finish");
    } catch (const std::length_error&) {
        // A container asked to grow past its largest size: an allocation that cannot be made.
        return AppError::transform("Not enough memory to finish");
    } catch (const std::exception& e) {
        log::debug(kLogTarget, "Escaped exception: {}", e.what());
    } catch (...) {
        log::debug(kLogTarget, "Escaped exception of an unknown type");
    }
    return AppError::transform("Unexpected internal error");
}

}  // namespace varnel::base
