/*
 * Resets the logger to the given filter with colours off, then has each captured record appended
 * to a vector until the object is destroyed. Readers work on a copy taken under the mutex, so a
 * test can look while other threads still log.
 */
#pragma once
// Collects the log records of one test (at info level and above unless told otherwise).
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/logging.h"

namespace varnel::testing {

class LogCapture {
public:
    explicit LogCapture(std::string_view filter = "info") {
        log::init(filter, log::ColorMode::Never);
        // The callback keeps `this`, so the object must not be copied, and the destructor takes
        // the callback out before the members go away.
        log::set_capture([this](const log::Record& r) {
            std::lock_guard guard(mutex_);
            records_.push_back(r);
        });
    }
    ~LogCapture() { log::set_capture(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<log::Record> records() const {
        std::lock_guard guard(mutex_);
        return records_;
    }
    // Messages of one target, in order.
    std::vector<std::string> messages(std::string_view target) const {
        std::vector<std::string> out;
        for (const auto& r : records()) {
            if (r.target == target) out.push_back(r.message);
        }
        return out;
    }
    bool contains(std::string_view text) const {
        for (const auto& r : records()) {
            if (r.message.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<log::Record> records_;
};

}  // namespace varnel::testing
