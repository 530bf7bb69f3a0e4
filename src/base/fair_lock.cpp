#include "base/fair_lock.h"

#include <algorithm>

namespace varnel::base {

// A waiter may go when everyone ahead of it in the queue may go with it: a writer
// only from the very front, a reader when only readers stand before it.
bool FairRwLock::at_front_group(std::uint64_t ticket, bool writer) const {
    for (const Waiter& w : queue_) {
        if (w.ticket == ticket) return !writer || &w == &queue_.front();
        if (w.writer || writer) return false;
    }
    return false;
}

bool FairRwLock::grantable(const Waiter& w) const {
    if (writer_) return false;
    if (w.writer && readers_ > 0) return false;
    return at_front_group(w.ticket, w.writer);
}

void FairRwLock::acquire(bool writer) {
    std::unique_lock guard(mutex_);
    Waiter me{next_ticket_++, writer};
    queue_.push_back(me);
    cv_.wait(guard, [&] { return grantable(me); });
    queue_.erase(std::find_if(queue_.begin(), queue_.end(), [&](const Waiter& w) { return w.ticket == me.ticket; }));
    if (writer) {
        writer_ = true;
    } else {
        ++readers_;
    }
    // Readers queued right behind this one may now go as well.
    cv_.notify_all();
}

void FairRwLock::lock() { acquire(true); }

void FairRwLock::lock_shared() { acquire(false); }

bool FairRwLock::try_lock() {
    std::lock_guard guard(mutex_);
    if (writer_ || readers_ > 0 || !queue_.empty()) return false;
    writer_ = true;
    return true;
}

bool FairRwLock::try_lock_shared() {
    std::lock_guard guard(mutex_);
    if (writer_ || !queue_.empty()) return false;
    ++readers_;
    return true;
}

void FairRwLock::unlock() {
    {
        std::lock_guard guard(mutex_);
        writer_ = false;
    }
    cv_.notify_all();
}

std::size_t FairRwLock::waiting() const {
    std::lock_guard guard(mutex_);
    return queue_.size();
}

void FairRwLock::unlock_shared() {
    bool last;
    {
        std::lock_guard guard(mutex_);
        last = --readers_ == 0;
    }
    if (last) cv_.notify_all();
}

}  // namespace varnel::base
