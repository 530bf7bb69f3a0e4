#pragma once
// A reader-writer lock that serves waiters strictly in arrival order: a writer
// waits only for those who came before it, and readers that arrive after a
// waiting writer queue behind it. glibc's std::shared_mutex prefers readers,
// which would let a stream of readers starve a settings change.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace varnel::base {

class FairRwLock {
public:
    FairRwLock() = default;
    FairRwLock(const FairRwLock&) = delete;
    FairRwLock& operator=(const FairRwLock&) = delete;

    void lock();
    bool try_lock();
    void unlock();
    void lock_shared();
    bool try_lock_shared();
    void unlock_shared();

    // Tasks queued and not yet served (for tests that order waiters).
    std::size_t waiting() const;

private:
    struct Waiter {
        std::uint64_t ticket;
        bool writer;
    };
    void acquire(bool writer);
    bool grantable(const Waiter& w) const;
    bool at_front_group(std::uint64_t ticket, bool writer) const;

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Waiter> queue_;
    std::uint64_t next_ticket_ = 0;
    int readers_ = 0;
    bool writer_ = false;
};

// A value that lives behind a FairRwLock.
template <typename T>
class FairRwLocked {
public:
    template <typename... Args>
    explicit FairRwLocked(Args&&... args) : value_(std::forward<Args>(args)...) {}

    class ReadGuard {
    public:
        explicit ReadGuard(const FairRwLocked& owner) : lock_(owner.lock_), value_(owner.value_) {}
        ReadGuard(const FairRwLocked& owner, std::try_to_lock_t)
            : lock_(owner.lock_, std::try_to_lock), value_(owner.value_) {}
        bool owns_lock() const { return lock_.owns_lock(); }
        const T& operator*() const { return value_; }
        const T* operator->() const { return &value_; }

    private:
        std::shared_lock<FairRwLock> lock_;
        const T& value_;
    };
    class WriteGuard {
    public:
        explicit WriteGuard(FairRwLocked& owner) : lock_(owner.lock_), value_(owner.value_) {}
        T& operator*() const { return value_; }
        T* operator->() const { return &value_; }

    private:
        std::unique_lock<FairRwLock> lock_;
        T& value_;
    };

    ReadGuard read() const { return ReadGuard(*this); }
    WriteGuard write() { return WriteGuard(*this); }
    // Read access only when it is free at once (debug forms must never wait).
    std::optional<ReadGuard> try_read() const {
        std::optional<ReadGuard> guard(std::in_place, *this, std::try_to_lock);
        if (!guard->owns_lock()) guard.reset();
        return guard;
    }
    // Tasks queued on the lock and not yet served (for tests that order waiters).
    std::size_t waiting() const { return lock_.waiting(); }

private:
    mutable FairRwLock lock_;
    T value_;
};

}  // namespace varnel::base
