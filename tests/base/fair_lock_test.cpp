/*
 * Checks that the lock serves waiters in the order they arrive, lets neighbouring readers in
 * together and protects a value against lost updates. The order tests hold the lock, start threads
 * one at a time and wait until each is queued, so that the arrival order is fixed before the
 * release.
 */
#include "base/fair_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

using varnel::base::FairRwLock;
using varnel::base::FairRwLocked;
using namespace std::chrono_literals;

namespace {

// Polls for about five seconds at least before giving up. A failed assertion here leaves this
// helper, not the calling test.
void wait_for_waiters(const FairRwLock& lock, std::size_t n) {
    for (int i = 0; i < 5000 && lock.waiting() < n; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(lock.waiting(), n);
}

}  // namespace

// A reader that arrives after a waiting writer is served after it, even though the
// lock is read-held the whole time the reader waits.
TEST(FairRwLock, ServesWaitersInArrivalOrder) {
    FairRwLock lock;
    std::mutex order_mutex;
    std::vector<std::string> order;
    auto record = [&](std::string what) {
        std::lock_guard g(order_mutex);
        order.push_back(std::move(what));
    };

    lock.lock_shared();  // the first reader holds the lock
    std::thread writer([&] {
        std::unique_lock g(lock);
        record("writer");
        std::this_thread::sleep_for(20ms);
    });
    wait_for_waiters(lock, 1);
    std::thread late_reader([&] {
        std::shared_lock g(lock);
        record("late reader");
    });
    wait_for_waiters(lock, 2);
    std::thread second_writer([&] {
        std::unique_lock g(lock);
        record("second writer");
    });
    wait_for_waiters(lock, 3);

    // Recorded while the lock is still held, so the writer cannot get its entry in first.
    record("first reader done");
    lock.unlock_shared();
    writer.join();
    late_reader.join();
    second_writer.join();
    EXPECT_EQ(order, (std::vector<std::string>{"first reader done", "writer", "late reader", "second writer"}));
}

TEST(FairRwLock, ConsecutiveReadersShareTheLock) {
    FairRwLock lock;
    lock.lock();
    std::atomic<int> inside{0}, peak{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            std::shared_lock g(lock);
            int now = ++inside;
            int seen = peak.load();
            // Raises `peak` to `now` unless it is already as high. A failed exchange reloads
            // `seen`, so the comparison uses the current value.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            // Keeps the readers inside long enough to overlap; otherwise the peak could stay below
            // 4.
            std::this_thread::sleep_for(30ms);
            --inside;
        });
    }
    wait_for_waiters(lock, 4);
    lock.unlock();
    for (auto& t : readers) t.join();
    EXPECT_EQ(peak.load(), 4);
}

TEST(FairRwLock, TryLockRespectsQueuedWaiters) {
    FairRwLock lock;
    lock.lock_shared();
    EXPECT_FALSE(lock.try_lock());
    // Succeeds because readers share and nobody is queued yet.
    EXPECT_TRUE(lock.try_lock_shared());
    lock.unlock_shared();
    std::thread writer([&] { std::unique_lock g(lock); });
    wait_for_waiters(lock, 1);
    EXPECT_FALSE(lock.try_lock_shared());  // a queued writer comes first
    lock.unlock_shared();
    writer.join();
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(FairRwLocked, ManyWritersLoseNoUpdate) {
    FairRwLocked<int> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                if (i % 3 == 0) {
                    (void)*counter.read();
                } else {
                    ++*counter.write();
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    // Of the 1000 values of `i`, 334 are multiples of 3 and read, so each thread adds 666, and
    // eight threads make 5328.
    EXPECT_EQ(*counter.read(), 8 * 666);
}
